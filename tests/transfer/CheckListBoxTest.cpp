// The check list over a real owner-drawn list box: ticks by space and by a
// click on the box, selection by a click on the text, the owner's
// notifications, item records, and the glyph drawn from the bitmap or the
// theme (unmirrored in a mirrored list).
#include "transfer/CheckListBox.h"

#include <gtest/gtest.h>

#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PixelCapture.h"
#include "resource.h"

namespace {

constexpr int kListId = 1219;

// A plain parent window that passes drawing and deletion on to the list box,
// as the dialogs do, and records the check list's notifications.
class Host {
public:
    // The class is registered once per process, by the first host. The object goes along as the
    // creation parameter, from which Proc learns it.
    explicit Host(DWORD exStyle = 0) {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &Host::Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"NvCheckListHost";
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            return RegisterClassW(&wc);
        }();
        (void)atom;
        m_window = CreateWindowExW(exStyle, L"NvCheckListHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), this);
        m_list = CreateWindowExW(
            0, L"LISTBOX", L"",
            WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
            10, 10, 200, 150, m_window, reinterpret_cast<HMENU>(kListId), GetModuleHandleW(nullptr), nullptr);
    }
    // Takes the list, its child, along. In the tests the check list is declared after the host and
    // so is destroyed before this runs.
    ~Host() { DestroyWindow(m_window); }

    HWND Window() const { return m_window; }
    HWND List() const { return m_list; }
    int notifications = 0;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // The first message that carries the creation parameter; until then `self` is null, which
        // the WM_COMMAND branch checks.
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
        // Windows sends an owner-drawn list's drawing and deletion messages to its parent. Handing
        // them back lets the attached check list draw the row and free its record.
        case WM_DRAWITEM:
        case WM_DELETEITEM:
            if (wParam == kListId) return SendMessageW(GetDlgItem(window, kListId), message, wParam, lParam);
            break;
        case WM_COMMAND:
            // Number, code and sending window must all fit, so selection changes from the same
            // list are not counted.
            if (self && LOWORD(wParam) == kListId && HIWORD(wParam) == CheckListBox::kCheckChanged &&
                reinterpret_cast<HWND>(lParam) == GetDlgItem(window, kListId))
                ++self->notifications;
            break;
        default: break;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_window = nullptr;
    HWND m_list = nullptr;
};

// The list has no sorting style, so item numbers follow the order given.
void Fill(HWND list, std::initializer_list<const wchar_t*> items) {
    for (const wchar_t* text : items) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Takes client coordinates of the list. The button is released as well, so the list box does not
// stay in its mouse tracking between steps.
void ClickAt(HWND list, int x, int y) {
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

std::vector<int> Ticks(const CheckListBox& checks, int count) {
    std::vector<int> ticks;
    for (int i = 0; i < count; ++i) ticks.push_back(checks.GetCheck(i));
    return ticks;
}

// The bitmap holds three glyphs side by side: one 39 pixels wide would give 13.
int GlyphWidth() {
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_CHECK_GLYPHS));
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    return info.bmWidth / 3;
}

}  // namespace

// Plays a chain of clicks and keys on three items and compares ticks, selection and notification
// count after each. The counts are running totals, and every step starts from the state the one
// before left.
TEST(CheckListBox, ClicksAndSpaceToggleOnlyTheBox) {
    Host host;
    CheckListBox checks;
    ASSERT_TRUE(checks.Attach(kListId, host.Window()));
    Fill(host.List(), {L"Name", L"Fax number", L"Organisation"});
    // The first step expects no notification, so a tick set from code must not send one.
    checks.SetCheck(1, 1);
    const int h = static_cast<int>(SendMessageW(host.List(), LB_GETITEMHEIGHT, 0, 0));
    const int box = 3;
    // Differs from -1, which LB_GETCURSEL returns when nothing is selected, so that answer could
    // still be expected in a step.
    const int kAny = -2;
    // Far enough right to miss the glyph, while `box` at 3 falls inside it.
    const int text = GlyphWidth() + 20;

    // Clicks aim at the middle of a row: with a row height of 16, h + h / 2 is 24, in the second
    // row, and 3 * h + 2 is 50, below the three rows that end at 47.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int> ticks;
        int selected;
        int notifications;
    } steps[] = {
        // (the list box itself may then select the item with the caret)
        {"space without a selection", [&] { SendMessageW(host.List(), WM_KEYDOWN, VK_SPACE, 0); }, {0, 1, 0}, kAny, 0},
        {"click on the text selects only", [&] { ClickAt(host.List(), text, h / 2); }, {0, 1, 0}, 0, 0},
        {"click on the box ticks and selects", [&] { ClickAt(host.List(), box, h + h / 2); }, {0, 0, 0}, 1, 1},
        {"second click gives the first state back", [&] { ClickAt(host.List(), box, h + h / 2); }, {0, 1, 0}, 1, 2},
        {"click below the last item", [&] { ClickAt(host.List(), box, 3 * h + 2); }, {0, 1, 0}, 1, 2},
        {"space toggles the selected item",
         [&] { SendMessageW(host.List(), WM_KEYDOWN, VK_SPACE, 0); },
         {0, 0, 0},
         1,
         3},
        {"another key",
         [&] {
             // The selection moves to the last item from code; the letter key must then leave
             // ticks and count alone.
             SendMessageW(host.List(), LB_SETCURSEL, 2, 0);
             SendMessageW(host.List(), WM_KEYDOWN, 'A', 0);
         },
         {0, 0, 0},
         2,
         3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(step.ticks, Ticks(checks, 3));
        if (step.selected != kAny) {
            EXPECT_EQ(step.selected, static_cast<int>(SendMessageW(host.List(), LB_GETCURSEL, 0, 0)));
        }
        EXPECT_EQ(step.notifications, host.notifications);
    }
}

// The import's list scrolls: a click on a box ticks the item under the
// pointer, not the item that row would show unscrolled.
TEST(CheckListBox, ClickOnAScrolledListTicksTheItemUnderThePointer) {
    Host host;
    CheckListBox checks;
    ASSERT_TRUE(checks.Attach(kListId, host.Window()));
    constexpr int kCount = 20;
    for (int i = 0; i < kCount; ++i) {
        const std::wstring text = L"Field " + std::to_wstring(i);
        SendMessageW(host.List(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    const int h = static_cast<int>(SendMessageW(host.List(), LB_GETITEMHEIGHT, 0, 0));
    SendMessageW(host.List(), LB_SETTOPINDEX, 5, 0);
    ASSERT_EQ(5, SendMessageW(host.List(), LB_GETTOPINDEX, 0, 0));
    ClickAt(host.List(), 3, h + h / 2);
    std::vector<int> expected(kCount, 0);
    expected[6] = 1;
    EXPECT_EQ(expected, Ticks(checks, kCount));
    EXPECT_EQ(1, host.notifications);
}

TEST(CheckListBox, RecordsAreMadeOnDemandAndFreed) {
    // The count covers the whole process, so the test compares with its value at the start instead
    // of with 0.
    const long before = CheckListBox::LiveRecords();
    {
        Host host;
        // Kept to show that Attach replaces the list's window procedure and Detach puts this one
        // back.
        const auto ownProc = GetWindowLongPtrW(host.List(), GWLP_WNDPROC);
        CheckListBox checks;
        ASSERT_TRUE(checks.Attach(kListId, host.Window()));
        EXPECT_NE(ownProc, GetWindowLongPtrW(host.List(), GWLP_WNDPROC));
        Fill(host.List(), {L"a", L"b", L"c"});

        EXPECT_EQ(0, checks.GetCheck(0));  // no record yet
        EXPECT_EQ(before, CheckListBox::LiveRecords());
        checks.SetCheck(0, 1);
        // Setting a state makes a record even when the state is 0, hence two records for items 0
        // and 2 and none for item 1.
        checks.SetCheck(2, 0);
        EXPECT_EQ(1, checks.GetCheck(0));
        EXPECT_EQ(before + 2, CheckListBox::LiveRecords());
        // The items are 0 to 2, so index 3 must be ignored: no record, and the state reads as 0.
        checks.SetCheck(3, 1);  // beyond the last item
        EXPECT_EQ(0, checks.GetCheck(3));
        EXPECT_EQ(before + 2, CheckListBox::LiveRecords());

        // The list reports the deletion to the host, which sends it back, and the item's record is
        // freed: two become one.
        SendMessageW(host.List(), LB_DELETESTRING, 0, 0);
        EXPECT_EQ(before + 1, CheckListBox::LiveRecords());

        checks.Detach();
        EXPECT_EQ(ownProc, GetWindowLongPtrW(host.List(), GWLP_WNDPROC));
        // One record, that of "c", is still live. The list is attached again before the scope
        // ends, and the count must then be back at its start.
        ASSERT_TRUE(checks.Attach(kListId, host.Window()));
    }  // the window goes with its last record
    EXPECT_EQ(before, CheckListBox::LiveRecords());
}

// The glyph comes from the bitmap when visual styles are off, and a mirrored
// list shows it as it is in the bitmap, not as its mirror image.
TEST(CheckListBox, BitmapGlyphUnmirroredInAMirroredList) {
    // The ticked glyph, column by column, from the bitmap itself.
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_CHECK_GLYPHS));
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    // A third of the width is one glyph; the height is shared.
    const int gw = info.bmWidth / 3, gh = info.bmHeight;
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    std::vector<std::vector<COLORREF>> glyph(gw, std::vector<COLORREF>(gh));
    // Starting at `gw` reads the second glyph, the ticked one: with a width of 13, columns 13 to
    // 25.
    for (int x = 0; x < gw; ++x)
        for (int y = 0; y < gh; ++y) glyph[x][y] = GetPixel(source, gw + x, y);
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);

    Host host;
    CheckListBox checks;
    ASSERT_TRUE(checks.Attach(kListId, host.Window()));
    Fill(host.List(), {L"Name"});
    checks.SetCheck(0, 1);
    // Visual styles off for this list: the theme gives it nothing to draw.
    SetWindowTheme(host.List(), L" ", L" ");
    const int h = static_cast<int>(SendMessageW(host.List(), LB_GETITEMHEIGHT, 0, 0));
    // The glyph is centred in the row and set one pixel down: a row of 16 and a glyph of 13 give 3
    // / 2 + 1 = 2. One taller than the row starts at 1.
    const int top = std::max(0, (h - gh) / 2) + 1;

    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "left to right");
        const int width = 100;
        PixelCapture capture(width, h + 2, RGB(1, 2, 3));
        // Mirrors drawing as a right-to-left window's device context does. At reads the memory
        // itself, so its columns still count from the left.
        if (mirrored) SetLayout(capture.Dc(), LAYOUT_RTL);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = kListId;
        item.itemID = 0;
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = host.List();
        item.hDC = capture.Dc();
        item.rcItem = {0, 0, width, h};
        // Sent straight to the list, the way the host passes it on, so no repaint is needed.
        SendMessageW(host.List(), WM_DRAWITEM, kListId, reinterpret_cast<LPARAM>(&item));

        // Where the glyph's columns stand, in device pixels, near its place.
        const int expectedLeft = mirrored ? width - 1 - gw : 1;
        // Compares the whole glyph at one offset; `flipped` reads its columns from the right, so 0
        // is held against gw - 1. Places outside the picture give CLR_INVALID and do not match.
        const auto matches = [&](int left, bool flipped) {
            for (int x = 0; x < gw; ++x)
                for (int y = 0; y < gh; ++y)
                    if (capture.At(left + x, top + y) != glyph[flipped ? gw - 1 - x : x][y]) return false;
            return true;
        };
        bool upright = false, flipped = false;
        // Allows two pixels either way: with a width of 100 and a glyph of 13, the mirrored list
        // expects 86 and tries 84 to 88. The upright glyph must be found at one of them and its
        // mirror image at none, which works because a tick is not symmetrical.
        for (int left = expectedLeft - 2; left <= expectedLeft + 2; ++left) {
            upright |= matches(left, false);
            flipped |= matches(left, true);
        }
        EXPECT_TRUE(upright);
        EXPECT_FALSE(flipped);
    }
}

// With visual styles the theme draws the tick; in a mirrored list it still
// leans the way it does left to right.
TEST(CheckListBox, ThemedGlyphUnmirroredInAMirroredList) {
    // Without visual styles there is no themed glyph to compare, so the test is skipped rather
    // than failed.
    if (!IsAppThemed()) GTEST_SKIP() << "no visual styles in this process";
    Host host;
    CheckListBox checks;
    ASSERT_TRUE(checks.Attach(kListId, host.Window()));
    Fill(host.List(), {L"Name"});
    checks.SetCheck(0, 1);
    const int h = static_cast<int>(SendMessageW(host.List(), LB_GETITEMHEIGHT, 0, 0));
    const int width = 100;

    // Draws the ticked row into a picture, left to right or mirrored.
    const auto draw = [&](bool mirrored) {
        // Each call gets its own picture, since the left-to-right one serves as the pattern for
        // the mirrored one.
        auto capture = std::make_unique<PixelCapture>(width, h + 2, RGB(1, 2, 3));
        if (mirrored) SetLayout(capture->Dc(), LAYOUT_RTL);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = kListId;
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = host.List();
        item.hDC = capture->Dc();
        item.rcItem = {0, 0, width, h};
        SendMessageW(host.List(), WM_DRAWITEM, kListId, reinterpret_cast<LPARAM>(&item));
        return capture;
    };
    const auto plain = draw(false);
    const auto mirrored = draw(true);

    // The tick's box stands one pixel inside the row's reading start.
    HTHEME theme = OpenThemeData(host.List(), L"Button");
    ASSERT_NE(nullptr, theme);
    SIZE size{};
    HDC screen = GetDC(nullptr);
    const HRESULT sized = GetThemePartSize(theme, screen, BP_CHECKBOX, CBS_CHECKEDNORMAL, nullptr, TS_DRAW, &size);
    ReleaseDC(nullptr, screen);
    // Closed before the result is asserted, because a failed ASSERT leaves the test at once.
    CloseThemeData(theme);
    ASSERT_TRUE(SUCCEEDED(sized));
    const int box = size.cx;
    ASSERT_GT(box, 4);
    // Compares the full row height, so the vertical place of the box need not be known. Across,
    // the plain picture's box starts at 1: with a box of 13, its columns 1 to 13 are looked for in
    // the mirrored picture.
    const auto matches = [&](int left, bool flipped) {
        for (int x = 0; x < box; ++x)
            for (int y = 0; y < h; ++y) {
                const COLORREF expected = plain->At(1 + (flipped ? box - 1 - x : x), y);
                if (mirrored->At(left + x, y) != expected) return false;
            }
        return true;
    };
    bool upright = false, flipped = false;
    for (int left = width - 1 - box - 2; left <= width - 1 - box + 2; ++left) {
        // Offsets that would run past the picture are left out: with a box of 13, 88 ends at 101
        // and is skipped, while 87 ends at 100 and is tried.
        if (left < 0 || left + box > width) continue;
        upright |= matches(left, false);
        flipped |= matches(left, true);
    }
    EXPECT_TRUE(upright);
    EXPECT_FALSE(flipped);
}

// The focus rectangle stands around the text only: a redraw for the focus
// alone (the list box sends one when the focus moves) leaves the tick box as
// it was, with visual styles and without.
TEST(CheckListBox, FocusRectangleLeavesTheBoxAlone) {
    for (bool themed : {true, false}) {
        if (themed && !IsAppThemed()) continue;
        SCOPED_TRACE(themed ? "themed" : "bitmap");
        Host host;
        CheckListBox checks;
        ASSERT_TRUE(checks.Attach(kListId, host.Window()));
        Fill(host.List(), {L"Name"});
        checks.SetCheck(0, 1);
        if (!themed) SetWindowTheme(host.List(), L" ", L" ");
        const int h = static_cast<int>(SendMessageW(host.List(), LB_GETITEMHEIGHT, 0, 0));
        const int width = 100;
        PixelCapture capture(width, h, RGB(1, 2, 3));
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = kListId;
        item.hwndItem = host.List();
        item.hDC = capture.Dc();
        item.rcItem = {0, 0, width, h};
        item.itemAction = ODA_DRAWENTIRE;
        SendMessageW(host.List(), WM_DRAWITEM, kListId, reinterpret_cast<LPARAM>(&item));
        std::vector<COLORREF> before;
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < h; ++y) before.push_back(capture.At(x, y));

        item.itemAction = ODA_FOCUS;
        item.itemState = ODS_FOCUS;
        SendMessageW(host.List(), WM_DRAWITEM, kListId, reinterpret_cast<LPARAM>(&item));
        int firstChanged = -1;
        for (int x = 0; x < width && firstChanged < 0; ++x)
            for (int y = 0; y < h; ++y)
                if (capture.At(x, y) != before[static_cast<std::size_t>(x * h + y)]) {
                    firstChanged = x;
                    break;
                }
        // The box is at least the bitmap glyph wide, one pixel in.
        EXPECT_GT(firstChanged, GlyphWidth()) << "the focus rectangle was not drawn or covers the box";
    }
}
