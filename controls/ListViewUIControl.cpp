#include "controls/ListViewUIControl.h"

#include "util/CNvString.h"
#include "util/Dpi.h"
#include "util/Handles.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// The sort compares at most 49 characters of a cell: the text is read with
// room for 50, terminator included.
constexpr int kSortTextChars = 50;
// A copied cell keeps up to 260 characters.
constexpr int kCopyCellChars = 261;
constexpr int kColumnTitleChars = 256;

// Sort keys, read once before the sort. The list hands the comparison the
// item data of two rows; looking each row up in the list for every
// comparison would make a sort of n rows cost n * n * log n messages.
struct SortKeys {
    std::unordered_map<LPARAM, size_t> indexOfData;
    std::vector<CNvString> texts;
    bool descending = false;
};

int CALLBACK CompareRows(LPARAM data1, LPARAM data2, LPARAM sortParam) {
    const auto* keys = reinterpret_cast<const SortKeys*>(sortParam);
    auto first = keys->indexOfData.find(data1);
    auto second = keys->indexOfData.find(data2);
    if (first == keys->indexOfData.end() || second == keys->indexOfData.end()) return 0;
    const CNvString& a = keys->texts[first->second];
    const CNvString& b = keys->texts[second->second];
    return keys->descending ? b.CompareNoCase(a) : a.CompareNoCase(b);
}

// The sort text of a cell: at most 49 characters, without square brackets.
CNvString SortText(CNvString text) {
    if (text.GetLength() > kSortTextChars - 1) text = text.Left(kSortTextChars - 1);
    text.Remove(L'[');
    text.Remove(L']');
    return text;
}

void CopyCut(const CNvString& text, wchar_t* buffer, int size) {
    if (!buffer || size < 1) return;
    const int count = std::min(text.GetLength(), size - 1);
    std::copy(text.GetLpcwstr(), text.GetLpcwstr() + count, buffer);
    buffer[count] = L'\0';
}

// The room the list view leaves between a cell's text and each of the
// column's dividers, at 96 DPI.
constexpr int kCellTextPadding = 6;

// Shortens a cell's text in place to what the cell shows whole, ending in
// an ellipsis. A mirrored list view (Wine's) cuts a text that is too long
// without the padding on the column's left, so the text ran into the
// divider; a text that already fits is drawn with its padding on both sides.
void FitCellText(HWND list, int column, wchar_t* text) {
    const int length = text ? static_cast<int>(wcslen(text)) : 0;
    if (length == 0) return;
    const int room = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0)) -
                     2 * ScaleForDpi(kCellTextPadding, WindowDpi(list));
    WindowDc dc(list);
    if (!dc) return;
    DcSelection font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    SIZE size = {};
    if (!GetTextExtentPoint32W(dc.get(), text, length, &size) || size.cx <= room) return;
    const wchar_t ellipsis = L'\x2026';
    SIZE ellipsisSize = {};
    GetTextExtentPoint32W(dc.get(), &ellipsis, 1, &ellipsisSize);
    int fit = 0;
    if (room > ellipsisSize.cx)
        GetTextExtentExPointW(dc.get(), text, length, room - ellipsisSize.cx, &fit, nullptr, &size);
    // A character outside the basic plane is shown whole or not at all.
    if (fit > 0 && IS_HIGH_SURROGATE(text[fit - 1])) --fit;
    // fit < length, so the ellipsis takes the place of a character cut.
    text[fit] = ellipsis;
    text[fit + 1] = L'\0';
}

}  // namespace

ListViewUIControl::ListViewUIControl(WORD controlId, bool withTooltips)
    : m_controlId(controlId),
      m_withTooltips(withTooltips),
      m_hwndList(nullptr),
      m_hwndParent(nullptr),
      m_baseWidth(0),
      m_columnCount(0),
      m_doubleClicked(false),
      m_selectionChanged(false),
      m_columnClicked(false),
      m_clickedColumn(0) {}

ListViewUIControl::~ListViewUIControl() = default;

LRESULT ListViewUIControl::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_hwndList ? SendMessageW(m_hwndList, message, wParam, lParam) : 0;
}

bool ListViewUIControl::Attach(HWND parent) {
    m_hwndParent = parent;
    m_hwndList = parent ? GetDlgItem(parent, m_controlId) : nullptr;
    if (!m_hwndList) return false;
    Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_ownerData = (GetWindowLongPtrW(m_hwndList, GWL_STYLE) & LVS_OWNERDATA) != 0;
    m_mirrored = (GetWindowLongPtrW(m_hwndList, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    // The control asked its dialog for the notification format while the
    // dialog was being made, before the dialog's object answered; asked
    // again, a Unicode dialog answers Unicode, so texts come as UTF-16.
    if (m_ownerData) Send(WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(parent), NF_REQUERY);
    DeleteAllItems();
    LRESULT rect = Send(LVM_APPROXIMATEVIEWRECT, 1, MAKELPARAM(0xFFFF, 0xFFFF));
    m_baseWidth = LOWORD(rect);
    if (m_withTooltips) SubclassWindow(m_hwndList);
    return true;
}

void ListViewUIControl::SyncCount() const {
    if (!m_ownerData || !m_hwndList || m_shownCount == static_cast<int>(m_rows.size())) return;
    m_shownCount = static_cast<int>(m_rows.size());
    // Only the rows that came or went are invalidated: whoever changed the
    // texts of the others invalidates them (a fill all at once, an edit its
    // row).
    Send(LVM_SETITEMCOUNT, static_cast<WPARAM>(m_shownCount), LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    RefitColumns();
}

void ListViewUIControl::InvalidateRows() {
    const int top = static_cast<int>(Send(LVM_GETTOPINDEX));
    RECT row = {};
    row.left = LVIR_BOUNDS;
    if (!Send(LVM_GETITEMRECT, static_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&row))) return;
    RECT rows = {};
    GetClientRect(m_hwndList, &rows);
    rows.top = std::max(rows.top, row.top);
    InvalidateRect(m_hwndList, &rows, TRUE);
}

std::vector<LPARAM> ListViewUIControl::SelectedData() const {
    std::vector<LPARAM> data;
    for (int row = GetNextSelected(0); row >= 0; row = GetNextSelected(row + 1)) data.push_back(GetItemData(row));
    return data;
}

void ListViewUIControl::SelectData(const std::vector<LPARAM>& data) {
    for (LPARAM value : data) {
        int row = FindItemByData(value);
        if (row >= 0) SelectItem(row);
    }
}

void ListViewUIControl::SetRedraw(bool on) {
    if (!m_hwndList) return;
    m_redrawOff = !on;
    if (m_ownerData) {
        // Redrawing goes off so that a fill row by row does not make the
        // control lay out and invalidate after every row. An owner-data
        // control learns of a fill once, from its count, and nothing
        // paints before the message loop runs again; switching its redraw
        // back on costs more than the whole fill of a small search (the
        // control lays itself out anew), so only the count and the repaint
        // are kept.
        if (on) {
            SyncCount();
            ShowFirstRowsIfRefilled();
            InvalidateRect(m_hwndList, nullptr, TRUE);
        }
        return;
    }
    Send(WM_SETREDRAW, on ? TRUE : FALSE);
    if (on) {
        ShowFirstRowsIfRefilled();
        InvalidateRect(m_hwndList, nullptr, TRUE);
    }
}

void ListViewUIControl::BeginColumnChanges() {
    if (m_hwndList) Send(WM_SETREDRAW, FALSE);
}

void ListViewUIControl::EndColumnChanges() {
    if (!m_hwndList) return;
    // A list holding its own rows whose redrawing is off for a fill keeps it
    // off; an owner-data list's control never has it off otherwise.
    if (m_ownerData || !m_redrawOff) {
        Send(WM_SETREDRAW, TRUE);
        InvalidateRect(m_hwndList, nullptr, TRUE);
    }
}

void ListViewUIControl::ShowFirstRowsIfRefilled() {
    // A list filled anew shows its first rows, wherever the old ones were
    // scrolled to (a control emptied while it does not redraw keeps its
    // scroll position).
    if (m_refilled && Send(LVM_GETTOPINDEX) > 0) Send(LVM_ENSUREVISIBLE, 0, FALSE);
    m_refilled = false;
}

void ListViewUIControl::Enable(bool on) {
    if (m_hwndList) EnableWindow(m_hwndList, on ? TRUE : FALSE);
}

void ListViewUIControl::UpdateItem(int row) {
    SyncCount();
    Send(LVM_UPDATE, row);
}

void ListViewUIControl::Repaint() {
    if (m_hwndList) UpdateWindow(m_hwndList);
}

bool ListViewUIControl::HandleNotify(UINT message, WPARAM /*controlId*/, const NMHDR* header) {
    if (message != WM_NOTIFY) return false;
    if (m_ownerData && header && header->hwndFrom == m_hwndList) {
        // Requests for texts come for every painted cell: answered without
        // touching the event flags.
        if (header->code == LVN_GETDISPINFOA) {
            LVITEMA& item = const_cast<NMLVDISPINFOA*>(reinterpret_cast<const NMLVDISPINFOA*>(header))->item;
            if (IsRow(item.iItem) && (item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
                const std::vector<CNvString>& texts = m_rows[static_cast<size_t>(item.iItem)].texts;
                const size_t column = static_cast<size_t>(std::max(item.iSubItem, 0));
                item.pszText[0] = '\0';
                if (column < texts.size()) texts[column].GetAsMultiByte(item.pszText, item.cchTextMax);
            }
            return false;
        }
        if (header->code == LVN_GETDISPINFOW) {
            LVITEMW& item = const_cast<NMLVDISPINFOW*>(reinterpret_cast<const NMLVDISPINFOW*>(header))->item;
            if (IsRow(item.iItem)) {
                const Row& row = m_rows[static_cast<size_t>(item.iItem)];
                if (item.mask & LVIF_TEXT) {
                    const size_t column = static_cast<size_t>(std::max(item.iSubItem, 0));
                    CopyCut(column < row.texts.size() ? row.texts[column] : CNvString(), item.pszText, item.cchTextMax);
                    if (m_mirrored && item.cchTextMax > 1) FitCellText(m_hwndList, item.iSubItem, item.pszText);
                }
                if (item.mask & LVIF_PARAM) item.lParam = row.data;
            }
            return false;
        }
        if (header->code == LVN_ODFINDITEMW) {
            m_notifyResult = FindTypedText(*reinterpret_cast<const NMLVFINDITEMW*>(header));
            return false;
        }
        if (header->code == LVN_ODCACHEHINT) return false;
        // Emptying clears the selection without telling the observers, as
        // the control's own emptying does.
        if (m_emptying && header->code == LVN_ITEMCHANGED) return false;
    }
    m_doubleClicked = false;
    m_selectionChanged = false;
    m_columnClicked = false;
    if (!header) return false;

    if (header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if (change->uChanged == LVIF_STATE && ((change->uOldState ^ change->uNewState) & LVIS_SELECTED)) {
            m_selectionChanged = true;
            NotifyObservers();
            return true;
        }
    }
    if (header->code == static_cast<UINT>(NM_DBLCLK)) {
        m_doubleClicked = true;
        NotifyObservers();
        return true;
    }
    if (header->code == static_cast<UINT>(LVN_COLUMNCLICK)) {
        const auto* click = reinterpret_cast<const NMLISTVIEW*>(header);
        if (click->iItem == -1) {
            m_columnClicked = true;
            m_clickedColumn = click->iSubItem;
            NotifyObservers();
        }
    }
    return false;
}

bool ListViewUIControl::SetItemText(int row, int column, const wchar_t* text, bool update) {
    if (!m_hwndList) return false;
    if (m_ownerData) {
        if (!IsRow(row) || column < 0) return false;
        std::vector<CNvString>& texts = m_rows[static_cast<size_t>(row)].texts;
        if (texts.size() <= static_cast<size_t>(column)) texts.resize(static_cast<size_t>(column) + 1);
        texts[static_cast<size_t>(column)] = text ? text : L"";
        if (update)
            UpdateItem(row);
        else if (!m_redrawOff && m_shownCount > row)
            Send(LVM_REDRAWITEMS, static_cast<WPARAM>(row), row);
        return true;
    }
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text ? text : L"");
    bool done = Send(LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)) != 0;
    if (update) UpdateItem(row);
    return done;
}

bool ListViewUIControl::GetItemText(int row, int column, CNvString& text, int maxChars) const {
    text = L"";
    if (!m_hwndList || maxChars < 1) return false;
    if (m_ownerData) {
        if (!IsRow(row) || column < 0) return false;
        const std::vector<CNvString>& texts = m_rows[static_cast<size_t>(row)].texts;
        if (static_cast<size_t>(column) < texts.size()) text = texts[static_cast<size_t>(column)].Left(maxChars - 1);
        return true;
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(maxChars) + 1, L'\0');
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = maxChars;
    if (!Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return false;
    // The list may answer with a pointer to its own copy of the text; it is
    // not cut to our limit then.
    if (item.pszText && item.pszText != buffer.data()) {
        lstrcpynW(buffer.data(), item.pszText, maxChars);
    }
    buffer[static_cast<size_t>(maxChars) - 1] = L'\0';
    text = buffer.data();
    return true;
}

int ListViewUIControl::GetNextSelected(int startRow) const {
    if (!m_hwndList) return -1;
    if (startRow < 0) startRow = 0;
    if (startRow >= GetItemCount()) return -1;
    // An owner-data control that has not yet been told of new rows has none
    // of them selected: asking needs no count.
    // The list finds the next selected row itself, without a message per row.
    return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(startRow - 1), LVNI_SELECTED));
}

int ListViewUIControl::FindItemByData(LPARAM data) const {
    if (!m_hwndList) return -1;
    if (m_ownerData) {
        auto found = std::find_if(m_rows.begin(), m_rows.end(), [data](const Row& row) { return row.data == data; });
        return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
    }
    LVFINDINFOW find = {};
    find.flags = LVFI_PARAM;
    find.lParam = data;
    return static_cast<int>(Send(LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

void ListViewUIControl::ClearSelection() {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    // Only selected rows and the focused one have anything to clear; they
    // are cleared from the first to the last, each with its own change
    // notification.
    std::vector<int> rows;
    for (int row = GetNextSelected(0); row >= 0; row = GetNextSelected(row + 1)) rows.push_back(row);
    int focused = static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (focused >= 0 && std::find(rows.begin(), rows.end(), focused) == rows.end())
        rows.insert(std::upper_bound(rows.begin(), rows.end(), focused), focused);
    for (int row : rows) Send(LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void ListViewUIControl::SelectItem(int row) {
    SyncCount();
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    Send(LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void ListViewUIControl::DeselectItem(int row) {
    SyncCount();
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = 0;
    Send(LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

int ListViewUIControl::InsertColumn(int index, int width, const wchar_t* title, int percent) {
    if (!m_hwndList) return -1;
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.cx = 1;
    column.pszText = const_cast<wchar_t*>(title ? title : L"");
    column.iSubItem = index;
    int inserted = static_cast<int>(Send(LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)));
    if (inserted < 0) return -1;
    ++m_columnCount;

    Send(LVM_SETCOLUMNWIDTH, inserted, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    // A list attached before it had a size takes its base width from the
    // first column sized to its header.
    if (m_baseWidth == 0) m_baseWidth = static_cast<int>(Send(LVM_GETCOLUMNWIDTH, inserted));

    int finalWidth;
    if (width != -1)
        finalWidth = width;
    else if (percent != 0)
        finalWidth = percent * m_baseWidth / 100;
    else
        finalWidth = LVSCW_AUTOSIZE_USEHEADER;
    Send(LVM_SETCOLUMNWIDTH, inserted, MAKELPARAM(finalWidth & 0xFFFF, 0));
    return inserted;
}

bool ListViewUIControl::DeleteColumn(int column) {
    // Column 0 of a list view cannot be deleted.
    if (!m_hwndList || column <= 0) return false;
    if (!Send(LVM_DELETECOLUMN, column)) return false;
    if (m_columnCount > 0) --m_columnCount;
    return true;
}

int ListViewUIControl::GetColumnCount() const {
    if (!m_hwndList) return -1;
    wchar_t title[kColumnTitleChars];
    int count = 0;
    for (;;) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = kColumnTitleChars;
        if (!Send(LVM_GETCOLUMNW, count, reinterpret_cast<LPARAM>(&column))) return count;
        ++count;
    }
}

void ListViewUIControl::SetEqualColumnWidths(int totalWidth) {
    int count = GetColumnCount();
    if (count <= 0) return;
    int width = (totalWidth & 0xFFFF) / count;
    for (int column = 0; column < count; ++column) Send(LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width & 0xFFFF, 0));
}

void ListViewUIControl::FitColumnsToClient() {
    m_fitColumns = true;
    RefitColumns();
}

void ListViewUIControl::RefitColumns() const {
    if (!m_fitColumns || !m_hwndList) return;
    HWND header = reinterpret_cast<HWND>(Send(LVM_GETHEADER));
    const int count = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    if (count <= 0) return;
    // Hiding the horizontal scroll bar gives the rows its height, which can
    // hide the vertical one and widen the client again: a few rounds settle.
    for (int round = 0; round < 3; ++round) {
        RECT client{};
        GetClientRect(m_hwndList, &client);
        const int width = client.right;
        int total = 0;
        for (int column = 0; column < count; ++column) total += static_cast<int>(Send(LVM_GETCOLUMNWIDTH, column));
        if (total == width || width <= 0) return;
        const int share = width / count;
        for (int column = 0; column < count; ++column) {
            const int columnWidth = column == count - 1 ? width - share * (count - 1) : share;
            Send(LVM_SETCOLUMNWIDTH, column, MAKELPARAM(columnWidth & 0xFFFF, 0));
        }
    }
}

void ListViewUIControl::ReserveItems(int count) {
    if (m_ownerData) {
        m_rows.reserve(static_cast<size_t>(std::max(count, 0)));
        return;
    }
    if (count > 0) Send(LVM_SETITEMCOUNT, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

int ListViewUIControl::InsertItemWithData(int row, LPARAM data) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = data;
    return InsertItem(&item);
}

int ListViewUIControl::AppendItem(LPARAM data, bool update) {
    int row = InsertItemWithData(GetItemCount(), data);
    if (update && row >= 0) UpdateItem(row);
    return row;
}

bool ListViewUIControl::DeleteItem(int row) {
    if (!m_ownerData) return Send(LVM_DELETEITEM, row) != 0;
    if (!m_hwndList || !IsRow(row)) return false;
    // The control moves the selection of the rows below up by one and
    // counts one row less; the row's texts go once it has told the window.
    SyncCount();
    const bool done = Send(LVM_DELETEITEM, row) != 0;
    m_rows.erase(m_rows.begin() + row);
    if (done) m_shownCount = static_cast<int>(m_rows.size());
    SyncCount();
    return true;
}

void ListViewUIControl::DeleteAllItems() {
    if (!m_hwndList) return;
    if (m_ownerData && m_redrawOff) {
        EmptyForFill();
        return;
    }
    m_refilled = m_redrawOff;
    EnableWindow(m_hwndList, FALSE);
    m_rows.clear();
    m_shownCount = 0;
    Send(LVM_DELETEALLITEMS);
    EnableWindow(m_hwndList, TRUE);
    RefitColumns();
}

void ListViewUIControl::EmptyForFill() {
    // The rows go, the control's count stays until the fill is over: told
    // "none", then "n", the control lays itself out twice (scroll bars
    // hidden and shown again), which costs more than a whole small fill.
    // Nothing of it is seen, since nothing paints before redrawing is back.
    // What the control would forget with its rows goes now: selection,
    // focus and the anchor of a range selection, without a word per row.
    // One message for all rows walks every row in the control; one per
    // row is cheaper for the usual one selected row.
    m_emptying = true;
    if (GetSelectedCount() > 1) {
        LVITEMW none = {};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        Send(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    } else {
        ClearSelection();
    }
    m_emptying = false;
    Send(LVM_SETSELECTIONMARK, 0, -1);
    m_rows.clear();
    m_refilled = true;
    // The notice the control sends when it is emptied, for the window that
    // keeps state per selection.
    NMLISTVIEW notice = {};
    notice.hdr.hwndFrom = m_hwndList;
    notice.hdr.idFrom = m_controlId;
    notice.hdr.code = LVN_DELETEALLITEMS;
    notice.iItem = -1;
    SendMessageW(m_hwndParent, WM_NOTIFY, m_controlId, reinterpret_cast<LPARAM>(&notice));
}

void ListViewUIControl::DeleteSelectedItems() {
    SyncCount();
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        if (Send(LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) DeleteItem(row);
    }
}

int ListViewUIControl::GetItemCount() const {
    if (m_ownerData) return m_hwndList ? static_cast<int>(m_rows.size()) : 0;
    return static_cast<int>(Send(LVM_GETITEMCOUNT));
}

int ListViewUIControl::GetSelectedCount() const {
    return static_cast<int>(Send(LVM_GETSELECTEDCOUNT));
}

LPARAM ListViewUIControl::GetItemData(int row) const {
    if (m_ownerData) return m_hwndList && IsRow(row) ? m_rows[static_cast<size_t>(row)].data : 0xFFFF;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!GetItem(&item)) return 0xFFFF;
    return item.lParam;
}

bool ListViewUIControl::EnsureVisible(int row, bool partialOk) {
    SyncCount();
    return Send(LVM_ENSUREVISIBLE, row, partialOk ? TRUE : FALSE) != 0;
}

bool ListViewUIControl::SetItem(LVITEMW* item) {
    if (!m_hwndList || !item) return false;
    if (m_ownerData) {
        if (!IsRow(item->iItem)) return false;
        if ((item->mask & LVIF_TEXT) && item->pszText != LPSTR_TEXTCALLBACKW)
            SetItemText(item->iItem, item->iSubItem, item->pszText, false);
        if (item->mask & LVIF_PARAM) m_rows[static_cast<size_t>(item->iItem)].data = item->lParam;
        if (item->mask & LVIF_STATE) {
            SyncCount();
            Send(LVM_SETITEMSTATE, static_cast<WPARAM>(item->iItem), reinterpret_cast<LPARAM>(item));
        }
        return true;
    }
    return Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

bool ListViewUIControl::GetItem(LVITEMW* item) const {
    if (!m_hwndList || !item) return false;
    if (m_ownerData) {
        if (!IsRow(item->iItem)) return false;
        const Row& row = m_rows[static_cast<size_t>(item->iItem)];
        if (item->mask & LVIF_TEXT) {
            const size_t column = static_cast<size_t>(std::max(item->iSubItem, 0));
            CopyCut(column < row.texts.size() ? row.texts[column] : CNvString(), item->pszText, item->cchTextMax);
        }
        if (item->mask & LVIF_PARAM) item->lParam = row.data;
        if (item->mask & LVIF_STATE) {
            SyncCount();
            item->state = static_cast<UINT>(Send(LVM_GETITEMSTATE, static_cast<WPARAM>(item->iItem), item->stateMask));
        }
        return true;
    }
    return Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

int ListViewUIControl::InsertItem(const LVITEMW* item) {
    if (!m_hwndList || !item) return -1;
    if (m_ownerData) {
        const int row = std::min(std::max(item->iItem, 0), static_cast<int>(m_rows.size()));
        // The control keeps the selection by row number: rows that move
        // down keep theirs by their item data.
        const bool moves = row < static_cast<int>(m_rows.size());
        std::vector<LPARAM> selected;
        if (moves) {
            selected = SelectedData();
            ClearSelection();
        }
        Row added;
        if (item->mask & LVIF_PARAM) added.data = item->lParam;
        if ((item->mask & LVIF_TEXT) && item->pszText && item->pszText != LPSTR_TEXTCALLBACKW)
            added.texts.emplace_back(item->pszText);
        m_rows.insert(m_rows.begin() + row, std::move(added));
        // While redrawing is off (a fill) the control learns the count once
        // at the end, or when a row of it is asked for.
        if (!m_redrawOff) SyncCount();
        if (moves) {
            SelectData(selected);
            if (!m_redrawOff) InvalidateRows();
        }
        return row;
    }
    return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
}

int ListViewUIControl::CopyItemTo(int row, int columnCount, ListViewUIControl& target) const {
    if (columnCount == -1) columnCount = GetColumnCount();
    if (columnCount < 1) return -1;

    CNvString text;
    GetItemText(row, 0, text, kCopyCellChars);
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 0;
    item.pszText = const_cast<wchar_t*>(static_cast<const wchar_t*>(text));
    item.lParam = GetItemData(row);
    int newRow = target.InsertItem(&item);
    if (newRow < 0) return -1;

    for (int column = 1; column < columnCount; ++column) {
        GetItemText(row, column, text, kCopyCellChars);
        target.SetItemText(newRow, column, text, false);
    }
    return newRow;
}

bool ListViewUIControl::SortByColumn(int column, bool descending) {
    if (!m_hwndList) return false;
    if (m_ownerData) {
        // The rows are ours: sorted here, stable like the control's own
        // sort, the selection following its rows.
        std::vector<std::pair<CNvString, size_t>> keys;
        keys.reserve(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const std::vector<CNvString>& texts = m_rows[i].texts;
            keys.emplace_back(
                SortText(static_cast<size_t>(column) < texts.size() && column >= 0 ? texts[static_cast<size_t>(column)]
                                                                                   : CNvString()),
                i);
        }
        // Case folded once per row instead of twice per comparison; the
        // order is CompareNoCase's.
        for (auto& key : keys) key.first.MakeLower();
        const auto before = [descending](const auto& a, const auto& b) {
            return (descending ? b.first.Compare(a.first) : a.first.Compare(b.first)) < 0;
        };
        // Rows already in this order stay as they are, and so do their
        // selection and what is painted (a stable sort would move nothing).
        if (std::is_sorted(keys.begin(), keys.end(), before)) return true;
        std::vector<LPARAM> selected = SelectedData();
        if (!selected.empty()) ClearSelection();
        std::stable_sort(keys.begin(), keys.end(), before);
        std::vector<Row> sorted;
        sorted.reserve(m_rows.size());
        for (const auto& key : keys) sorted.push_back(std::move(m_rows[key.second]));
        m_rows.swap(sorted);
        SelectData(selected);
        // Only the rows on view show the new order; a fill being made shows
        // it when redrawing comes back.
        if (!m_redrawOff) InvalidateRows();
        return true;
    }
    SortKeys keys;
    keys.descending = descending;
    int count = GetItemCount();
    keys.texts.reserve(static_cast<size_t>(count));
    keys.indexOfData.reserve(static_cast<size_t>(count));
    CNvString text;
    for (int row = 0; row < count; ++row) {
        LPARAM data = GetItemData(row);
        // Item data is unique in the phone book's lists; should two rows
        // share it, both sort by the first one's text.
        if (keys.indexOfData.count(data)) continue;
        GetItemText(row, column, text, kSortTextChars);
        keys.indexOfData.emplace(data, keys.texts.size());
        keys.texts.push_back(SortText(text));
    }
    return Send(LVM_SORTITEMS, reinterpret_cast<WPARAM>(&keys), reinterpret_cast<LPARAM>(&CompareRows)) != 0;
}

int ListViewUIControl::FindTypedText(const NMLVFINDITEMW& find) const {
    // Typing in the list moves to the next row whose name starts with the
    // typed text, as a list holding its own rows does.
    if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.lvfi.psz || m_rows.empty()) return -1;
    const CNvString typed(find.lvfi.psz);
    const int count = static_cast<int>(m_rows.size());
    const int start = find.iStart >= 0 && find.iStart < count ? find.iStart : 0;
    for (int i = 0; i < count; ++i) {
        const int row = (start + i) % count;
        const std::vector<CNvString>& texts = m_rows[static_cast<size_t>(row)].texts;
        if (texts.empty() || texts[0].GetLength() < typed.GetLength()) continue;
        if (typed.CompareNoCase(texts[0].Left(typed.GetLength())) == 0) return row;
    }
    return -1;
}
