#pragma once
#include <windows.h>

#include <cstdint>

#include "controls/WindowSubclasser.h"
#include "util/Accessibility.h"

// Turns an owner-drawn list box (styles notify, owner-drawn fixed, has
// strings, no integral height) into a list with a check box in front of
// every item. Space and a click on the box toggle the item; the owner then
// gets WM_COMMAND with notification kCheckChanged. The owner passes
// WM_DRAWITEM and WM_DELETEITEM of the list box on to the list box window,
// where this object draws the item or frees its record. Knows nothing of
// what the items mean. An owner-drawn list box shows assistive software no
// ticks, so the check list tells them itself (its items, checked or not).
class CheckListBox : public WindowSubclasser, private AccessibleItems {
public:
    // The notification code of a toggle by the user.
    static constexpr WORD kCheckChanged = 40;

    CheckListBox() = default;
    ~CheckListBox() override;

    // Takes list box `controlId` of `dialog`. False when either is missing
    // or the list box cannot be taken over.
    bool Attach(int controlId, HWND dialog);
    // Gives the list box its own procedure back and frees the item records
    // (the ticks are gone afterwards).
    void Detach();

    // 0 unticked, 1 ticked; 0 for an index that is not valid or an item
    // without a record.
    int GetCheck(int index) const;
    // Does nothing for an index that is not valid.
    void SetCheck(int index, int state);
    // The item's own value (what it stands for, beside its text): its
    // record's user value, set after its tick; 0 for an index that is not
    // valid or an item without a record.
    uint32_t GetValue(int index) const;
    void SetValue(int index, uint32_t value);

    HWND GetListBox() const { return GetSubclassedWindow(); }

    // Item records alive in the process, for the tests that check they are freed.
    static long LiveRecords();

    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    long ItemCount(HWND control) const override;
    std::wstring ItemName(HWND control, long index) const override;
    DWORD ItemState(HWND control, long index) const override;
    long ItemRole() const override;

    struct ItemRecord {
        int32_t state = 0;
        int32_t enabled = 1;
        uint32_t userValue = 0;
    };

    ItemRecord* RecordOf(int index) const;
    void Toggle(int index);
    void NotifyOwner();
    void OnLeftButtonDown(LPARAM lParam);
    void DrawItem(const DRAWITEMSTRUCT& item);
    bool DrawThemedGlyph(HDC dc, const RECT& cell, int itemHeight, int state, int& glyphWidth);
    void DrawBitmapGlyph(HDC dc, const RECT& cell, int itemHeight, int state);
    // Where an item's text starts: beside the theme's box or the bitmap's.
    int TextIndent(HDC dc) const;
    void FreeAllRecords();

    int m_textHeight = 0;
};
