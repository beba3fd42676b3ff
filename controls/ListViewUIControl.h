// One report-view list view control of a dialog, holding phone book rows: the
// item data of a row is the 16-bit id of its entry or group, its columns the
// entry's texts. The phone book model fills and reads the list through this
// object; the owning window learns what the user did by observing it.
//
// A control made with LVS_OWNERDATA (the main window's list) keeps no rows
// of its own: this object holds them and the control asks for the texts of
// the rows it paints (LVN_GETDISPINFO, which the owning window passes to
// HandleNotify like every other notification of the list). A refill then
// costs one count instead of a message per cell, and only the visible rows
// are ever read. Both kinds behave the same through this interface; the
// control keeps the selection and focus in either.
#pragma once

#include "controls/WindowSubclasser.h"
#include "model/ObserverSubject.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#include "util/CNvString.h"

class ListViewUIControl : public ObserverSubject, public WindowSubclasser {
public:
    // withTooltips subclasses the list window at Attach; the phone book's
    // lists all pass false.
    explicit ListViewUIControl(WORD controlId, bool withTooltips = false);
    ~ListViewUIControl() override;

    // Finds the control in the dialog, sets full-row selection and grid
    // lines, empties it and takes the base width for percentage columns.
    // False when the dialog has no such control.
    bool Attach(HWND parent);

    // Expires when this object is destroyed, so that whoever borrowed the
    // list can tell that it is gone.
    std::weak_ptr<void> GetLifetime() const { return m_lifetime; }

    HWND GetWindow() const { return m_hwndList; }
    HWND GetParentWindow() const { return m_hwndParent; }
    WORD GetControlId() const { return m_controlId; }
    int GetBaseWidth() const { return m_baseWidth; }

    void SetRedraw(bool on);
    // Column changes made between the two lay the control out once, at the
    // end, instead of after every column inserted, sized or deleted.
    void BeginColumnChanges();
    void EndColumnChanges();
    void Enable(bool on);
    void UpdateItem(int row);
    void Repaint();

    // Takes every WM_NOTIFY the list sends its dialog. Clears the three event
    // flags, then sets at most one and tells the observers. True for a
    // selection change or a double click. Answers an owner-data list's
    // requests for texts; its answer to a type-ahead search (LVN_ODFINDITEM)
    // is then GetNotifyResult, for the dialog's DWLP_MSGRESULT.
    bool HandleNotify(UINT message, WPARAM controlId, const NMHDR* header);
    LRESULT GetNotifyResult() const { return m_notifyResult; }
    // True when the rows live in this object (LVS_OWNERDATA).
    bool HoldsRows() const { return m_ownerData; }

    bool WasDoubleClicked() const { return m_doubleClicked; }
    bool SelectionChanged() const { return m_selectionChanged; }
    bool ColumnClicked() const { return m_columnClicked; }
    int GetClickedColumn() const { return m_clickedColumn; }

    bool SetItemText(int row, int column, const wchar_t* text, bool update);
    // The cell's text, at most maxChars - 1 characters; empty and false when
    // the cell does not exist.
    bool GetItemText(int row, int column, CNvString& text, int maxChars) const;

    int GetNextSelected(int startRow) const;
    int FindItemByData(LPARAM data) const;
    void ClearSelection();
    void SelectItem(int row);
    void DeselectItem(int row);

    // Width in pixels, or -1 to take the percentage of the base width (or
    // the header's width when the percentage is 0). Returns the new column's
    // index, -1 on failure.
    int InsertColumn(int index, int width, const wchar_t* title, int percent);
    bool DeleteColumn(int column);
    // Columns present, -1 without a list window.
    int GetColumnCount() const;
    void SetEqualColumnWidths(int totalWidth);
    // Shares the list's client width among its columns, now and whenever
    // the number of rows shows or hides the vertical scroll bar: equal
    // widths, the last column taking what the division leaves. The columns
    // end exactly at the client's right edge, so there is nothing to
    // scroll sideways and no empty header piece after the last column.
    void FitColumnsToClient();

    // Tells the list how many rows a bulk fill will bring, so it allocates
    // once instead of growing row by row.
    void ReserveItems(int count);
    int InsertItemWithData(int row, LPARAM data);
    int AppendItem(LPARAM data, bool update);
    bool DeleteItem(int row);
    void DeleteAllItems();
    void DeleteSelectedItems();

    int GetItemCount() const;
    int GetSelectedCount() const;
    // The row's item data; 0xFFFF when the row cannot be read.
    LPARAM GetItemData(int row) const;
    bool EnsureVisible(int row, bool partialOk);

    bool SetItem(LVITEMW* item);
    bool GetItem(LVITEMW* item) const;
    int InsertItem(const LVITEMW* item);

    // Copies a row (item data and the first columnCount columns, -1 for all)
    // to the top of the target list. Returns the target row or -1.
    int CopyItemTo(int row, int columnCount, ListViewUIControl& target) const;

    // Sorts by the column's text: at most 49 characters, square brackets
    // ignored (groups sort by their bare names), case ignored.
    bool SortByColumn(int column, bool descending);

private:
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    struct Row {
        LPARAM data = 0;
        std::vector<CNvString> texts;
    };
    // Owner data: gives the control the number of rows held, when it
    // differs; before any message that names a row.
    void SyncCount() const;
    // Refits the columns after a change that may have shown or hidden the
    // vertical scroll bar (FitColumnsToClient).
    void RefitColumns() const;
    // Owner data: invalidates the rows on view (their texts changed, not
    // their number).
    void InvalidateRows();
    // Owner data, redrawing off: empties the rows for a fill.
    void EmptyForFill();
    void ShowFirstRowsIfRefilled();
    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }
    std::vector<LPARAM> SelectedData() const;
    void SelectData(const std::vector<LPARAM>& data);
    int FindTypedText(const NMLVFINDITEMW& find) const;

    WORD m_controlId;
    bool m_withTooltips;
    HWND m_hwndList;
    HWND m_hwndParent;
    int m_baseWidth;
    int m_columnCount;
    bool m_doubleClicked;
    bool m_selectionChanged;
    bool m_columnClicked;
    int m_clickedColumn;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    bool m_ownerData = false;
    // Right to left: the cells' texts are handed out already cut to fit.
    bool m_mirrored = false;
    std::vector<Row> m_rows;
    mutable int m_shownCount = 0;
    bool m_redrawOff = false;
    bool m_fitColumns = false;
    bool m_emptying = false;
    // Emptied for a fill since redrawing went off.
    bool m_refilled = false;
    LRESULT m_notifyResult = 0;
};
