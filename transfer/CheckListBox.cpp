#include "transfer/CheckListBox.h"

#include <oleacc.h>
#include <vssym32.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "controls/HighContrast.h"
#include "controls/ThemeFunctions.h"
#include "resources/resource.h"
#include "util/Handles.h"

namespace {

// Shared by all check lists. It goes up where SetCheck allocates a record and down at both places
// that delete one, so new code that creates or deletes records must keep it in step.
std::atomic<long> g_liveRecords{0};

// The three glyphs (unticked, ticked, and a spare) side by side, loaded on
// first use and kept for the process: every check list shares them.
struct Glyphs {
    HBITMAP bitmap = nullptr;
    // These sizes stay in force when the bitmap cannot be loaded, so hit testing and text
    // placement still work without it.
    int width = 13;
    int height = 13;
};

const Glyphs& SharedGlyphs() {
    static const Glyphs glyphs = [] {
        Glyphs g;
        g.bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_CHECK_GLYPHS));
        BITMAP info;
        if (g.bitmap && GetObjectW(g.bitmap, sizeof info, &info)) {
            // The strip holds three equal cells: a bitmap 39 pixels wide gives a glyph width of
            // 13, and state 1 is then copied from x = 13.
            g.width = info.bmWidth / 3;
            g.height = info.bmHeight;
        }
        return g;
    }();
    return glyphs;
}

const COLORREF kGreyText = RGB(128, 128, 128);

}  // namespace

CheckListBox::~CheckListBox() {
    // Called here, while this class's members and its HandleMessage override still exist; in a
    // base class destructor they would already be gone.
    Detach();
}

long CheckListBox::LiveRecords() {
    return g_liveRecords;
}

bool CheckListBox::Attach(int controlId, HWND dialog) {
    if (!dialog || !IsWindow(dialog)) return false;
    HWND list = GetDlgItem(dialog, controlId);
    if (!list) return false;
    if (!SubclassWindow(list) || GetPreviousProc() == nullptr) return false;
    SetAccessibleItems(list, this);
    return true;
}

void CheckListBox::Detach() {
    // The records are this object's: the items keep none after it let go.
    if (GetListBox() && IsWindow(GetListBox())) {
        SetAccessibleItems(GetListBox(), nullptr);
        FreeAllRecords();
    }
    UnsubclassWindow();
}

long CheckListBox::ItemCount(HWND control) const {
    const LRESULT count = SendMessageW(control, LB_GETCOUNT, 0, 0);
    return count == LB_ERR ? 0 : static_cast<long>(count);
}

std::wstring CheckListBox::ItemName(HWND control, long index) const {
    const LRESULT length = SendMessageW(control, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR || length <= 0) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(control, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(length));
    return text;
}

DWORD CheckListBox::ItemState(HWND control, long index) const {
    DWORD state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    if (GetCheck(static_cast<int>(index))) state |= STATE_SYSTEM_CHECKED;
    if (const ItemRecord* record = RecordOf(static_cast<int>(index)); record && !record->enabled)
        state |= STATE_SYSTEM_UNAVAILABLE;
    if (SendMessageW(control, LB_GETCURSEL, 0, 0) == index) state |= STATE_SYSTEM_SELECTED;
    if (GetFocus() == control && SendMessageW(control, LB_GETCARETINDEX, 0, 0) == index) state |= STATE_SYSTEM_FOCUSED;
    return state;
}

long CheckListBox::ItemRole() const {
    return ROLE_SYSTEM_LISTITEM;
}

// Null covers three cases alike: no list box, an index the list box rejects, and an item that has
// not been given a record yet.
CheckListBox::ItemRecord* CheckListBox::RecordOf(int index) const {
    HWND list = GetListBox();
    if (!list) return nullptr;
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR || data == 0) return nullptr;
    return reinterpret_cast<ItemRecord*>(data);
}

int CheckListBox::GetCheck(int index) const {
    const ItemRecord* record = RecordOf(index);
    return record ? record->state : 0;
}

uint32_t CheckListBox::GetValue(int index) const {
    const ItemRecord* record = RecordOf(index);
    return record ? record->userValue : 0;
}

void CheckListBox::SetValue(int index, uint32_t value) {
    if (ItemRecord* record = RecordOf(index)) record->userValue = value;
}

void CheckListBox::SetCheck(int index, int state) {
    HWND list = GetListBox();
    // Past this check the index names a real item. Without it, a record could be allocated that no
    // item holds and nothing would free.
    if (!list || index < 0 || index >= static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0))) return;
    ItemRecord* record = RecordOf(index);
    if (!record) {
        record = new ItemRecord;
        ++g_liveRecords;
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(record));
    }
    record->state = state;

    RECT cell;
    if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&cell)) != LB_ERR) {
        // Only the strip with the bitmap glyph is repainted, 15 pixels for a glyph width of 13;
        // the text does not depend on the state.
        cell.right = cell.left + SharedGlyphs().width + 2;
        InvalidateRect(list, &cell, FALSE);
    }
    // Accessibility child ids count from 1, because 0 stands for the control itself.
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, list, OBJID_CLIENT, index + 1);
}

void CheckListBox::Toggle(int index) {
    // The state changes before the owner is told, so a handler that calls GetCheck sees the new
    // value. SetCheck alone sends no kCheckChanged, so ticks set by code do not reach the owner as
    // user toggles.
    SetCheck(index, 1 - GetCheck(index));
    NotifyOwner();
}

void CheckListBox::NotifyOwner() {
    HWND list = GetListBox();
    const int id = GetDlgCtrlID(list);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(id, kCheckChanged), reinterpret_cast<LPARAM>(list));
}

void CheckListBox::OnLeftButtonDown(LPARAM lParam) {
    HWND list = GetListBox();
    SetFocus(list);
    // The coordinates are signed 16-bit values, so the cast through short keeps a negative
    // position negative.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    if (height <= 0 || y < 0 || y >= height * count) return;
    // With items 16 pixels high and item 3 at the top, a click at y = 40 gives 3 + 40 / 16 = 5.
    // The count is tested again below because the scroll offset can carry the result past the last
    // item.
    const int index = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)) + y / height;
    // The box is where the bitmap glyph would be, also when the theme draws it.
    if (index < count && x < SharedGlyphs().width + 2) Toggle(index);
}

bool CheckListBox::DrawThemedGlyph(HDC dc, const RECT& cell, int itemHeight, int state, int& glyphWidth) {
    // A visual style does not follow a high-contrast scheme.
    if (IsHighContrast() || !ThemeFunctions::IsAppThemed()) return false;
    HTHEME theme = ThemeFunctions::OpenThemeData(GetListBox(), L"Button");
    if (!theme) return false;
    const int part = BP_CHECKBOX;
    const int themeState = state ? CBS_CHECKEDNORMAL : CBS_UNCHECKEDNORMAL;
    SIZE size{};
    bool drawn = false;
    if (SUCCEEDED(ThemeFunctions::GetThemePartSize(theme, dc, part, themeState, nullptr, TS_DRAW, &size))) {
        RECT box;
        box.left = cell.left + 1;
        box.top = cell.top + std::max(0, (itemHeight - static_cast<int>(size.cy)) / 2) + 1;
        box.right = box.left + size.cx;
        box.bottom = box.top + size.cy;
        // The theme draws its tick from a bitmap too: keep it upright in a
        // mirrored list, as the bitmap glyph is kept.
        const DWORD layout = GetLayout(dc);
        if (layout & LAYOUT_RTL) SetLayout(dc, layout | LAYOUT_BITMAPORIENTATIONPRESERVED);
        drawn = SUCCEEDED(ThemeFunctions::DrawThemeBackground(theme, dc, part, themeState, &box, nullptr));
        if (layout & LAYOUT_RTL) SetLayout(dc, layout);
        glyphWidth = size.cx;
    }
    ThemeFunctions::CloseThemeData(theme);
    return drawn;
}

namespace {
// The box and its tick in the scheme's window and text colours: the glyph
// bitmap has colours of its own, and the system's drawn box blends its
// tick's edges into colours of no scheme.
void DrawSchemeGlyph(HDC dc, const RECT& cell, int itemHeight, int state) {
    const Glyphs& glyphs = SharedGlyphs();
    RECT box;
    box.left = cell.left + 1;
    box.top = cell.top + std::max(0, (itemHeight - glyphs.height) / 2) + 1;
    box.right = box.left + glyphs.width;
    box.bottom = box.top + glyphs.height;
    FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &box, GetSysColorBrush(COLOR_WINDOWTEXT));
    if (!state) return;
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT)));
    DcSelection selected(dc, pen.get());
    const int w = glyphs.width, h = glyphs.height;
    // A tick two pixels thick: down from the left third, then up to the right.
    for (int thick = 0; thick < 2; ++thick) {
        MoveToEx(dc, box.left + w / 4, box.top + h / 2 + thick - 1, nullptr);
        LineTo(dc, box.left + w / 2 - 1, box.top + h * 3 / 4 + thick - 1);
        LineTo(dc, box.right - w / 4, box.top + h / 4 + thick - 1);
    }
}
}  // namespace

void CheckListBox::DrawBitmapGlyph(HDC dc, const RECT& cell, int itemHeight, int state) {
    const Glyphs& glyphs = SharedGlyphs();
    RECT fill = cell;
    fill.right = cell.left + glyphs.width + 2;
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &fill, nullptr, 0, nullptr);  // in the background colour
    if (IsHighContrast()) {
        DrawSchemeGlyph(dc, cell, itemHeight, state);
        return;
    }
    if (!glyphs.bitmap) return;
    MemoryDc source(dc);
    if (!source) return;
    DcSelection picked(source.get(), glyphs.bitmap);
    // In a mirrored dialog the box stands on the right, but the tick must
    // not turn into its mirror image.
    const DWORD layout = GetLayout(dc);
    if (layout & LAYOUT_RTL) SetLayout(dc, layout | LAYOUT_BITMAPORIENTATIONPRESERVED);
    BitBlt(dc, cell.left + 1, cell.top + std::max(0, (itemHeight - glyphs.height) / 2) + 1, glyphs.width, glyphs.height,
           source.get(), state * glyphs.width, 0, SRCCOPY);
    if (layout & LAYOUT_RTL) SetLayout(dc, layout);
}

void CheckListBox::DrawItem(const DRAWITEMSTRUCT& original) {
    DRAWITEMSTRUCT item = original;
    HWND list = GetListBox();
    HDC dc = item.hDC;
    const bool draw = static_cast<int>(item.itemID) >= 0 && (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT));
    const bool listEnabled = IsWindowEnabled(list) != FALSE;
    const bool selected = (item.itemState & ODS_SELECTED) && listEnabled;
    // The text's place, also for a redraw of the focus alone, which draws
    // nothing else: the focus rectangle never covers the tick box.
    RECT textRect = item.rcItem;
    textRect.left = item.rcItem.left + TextIndent(dc);

    if (draw) {
        const int index = static_cast<int>(item.itemID);
        const ItemRecord* record = RecordOf(index);
        const int state = record ? record->state : 0;
        const int itemHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0));
        const COLORREF background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        const COLORREF oldBackground = SetBkColor(dc, background);

        int glyphWidth = 0;
        if (!DrawThemedGlyph(dc, item.rcItem, itemHeight, state, glyphWidth))
            DrawBitmapGlyph(dc, item.rcItem, itemHeight, state);

        item.itemData = record ? record->userValue : 0;
        const bool enabled = listEnabled && (!record || record->enabled);
        const COLORREF oldText =
            SetTextColor(dc, !enabled ? (IsHighContrast() ? GetSysColor(COLOR_GRAYTEXT) : kGreyText)
                                      : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        SetBkColor(dc, background);
        if (m_textHeight == 0) {
            TEXTMETRICW metrics;
            if (GetTextMetricsW(dc, &metrics)) m_textHeight = metrics.tmHeight;
        }
        const int length = static_cast<int>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
        std::wstring text(length > 0 ? length : 0, L'\0');
        if (length > 0) SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
        const int y = item.rcItem.top + std::max(0, (itemHeight - m_textHeight) / 2);
        ExtTextOutW(dc, textRect.left, y, ETO_OPAQUE, &textRect, text.c_str(), static_cast<UINT>(text.size()), nullptr);
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBackground);
    }
    if (item.itemAction & ODA_FOCUS) DrawFocusRect(dc, &textRect);
}

int CheckListBox::TextIndent(HDC dc) const {
    if (!IsHighContrast() && ThemeFunctions::IsAppThemed()) {
        if (HTHEME theme = ThemeFunctions::OpenThemeData(GetListBox(), L"Button")) {
            SIZE size{};
            const bool sized = SUCCEEDED(
                ThemeFunctions::GetThemePartSize(theme, dc, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, nullptr, TS_DRAW, &size));
            ThemeFunctions::CloseThemeData(theme);
            if (sized) return size.cx + 3;
        }
    }
    return SharedGlyphs().width + 2;
}

void CheckListBox::FreeAllRecords() {
    HWND list = GetListBox();
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (ItemRecord* record = RecordOf(i)) {
            // The item data is zeroed before the record goes, so a later WM_DELETEITEM for the
            // same item finds nothing to free, and a second call of this method is harmless.
            SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
            delete record;
            --g_liveRecords;
        }
    }
}

LRESULT CheckListBox::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DRAWITEM: DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); break;
    case WM_DELETEITEM: {
        const auto* deleted = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam);
        if (deleted->itemData) {
            delete reinterpret_cast<ItemRecord*>(deleted->itemData);
            --g_liveRecords;
        }
        break;
    }
    case WM_DESTROY:
        // The list box tells its owner of its items only after this object
        // has let go of it, so the records go now.
        FreeAllRecords();
        break;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            const int selected = static_cast<int>(SendMessageW(hwnd, LB_GETCURSEL, 0, 0));
            // With no item selected, space does nothing.
            if (selected != LB_ERR) Toggle(selected);
        }
        break;
    case WM_LBUTTONDOWN: OnLeftButtonDown(lParam); break;
    default: break;
    }
    return 0;
}
