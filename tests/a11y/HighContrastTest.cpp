// The program's own drawing under a high-contrast scheme: the tool buttons,
// the transfer dialog's picture and the field check list show nothing but
// the scheme's colours, and their shapes stay visible. Wine neither keeps
// nor reports the high-contrast switch, so the test sets it through the
// program's seam; the colours are the scheme's, set as the system sets
// them, and the windows are told as the system tells them.
#include "Harness.h"
#include "WindowPicture.h"

#include "controls/HighContrast.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);
constexpr COLORREF kGreen = RGB(63, 242, 0), kCyan = RGB(26, 235, 255), kSilver = RGB(192, 192, 192);

// "High Contrast Black", with a face that no picture of the program uses.
class HighContrastScheme {
public:
    HighContrastScheme() {
        for (int element : kElements) m_saved.push_back(GetSysColor(element));
        const COLORREF scheme[] = {kBlack, kWhite, kBlack,  kWhite, kGreen, kCyan,
                                   kBlack, kWhite, kSilver, kWhite, kSilver};
        SetSysColors(static_cast<int>(std::size(kElements)), kElements, scheme);
        SetHighContrastForTesting(1);
    }
    ~HighContrastScheme() {
        SetHighContrastForTesting(-1);
        SetSysColors(static_cast<int>(std::size(kElements)), kElements, m_saved.data());
    }
    HighContrastScheme(const HighContrastScheme&) = delete;
    HighContrastScheme& operator=(const HighContrastScheme&) = delete;

    // What the system tells every top-level window when a scheme changes.
    static void Tell(HWND window) {
        SendMessageW(window, WM_SYSCOLORCHANGE, 0, 0);
        SendMessageW(window, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
        nvtest::PumpMessages();
        UpdateWindow(window);
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }

private:
    static constexpr int kElements[] = {COLOR_BTNFACE,  COLOR_BTNTEXT,    COLOR_WINDOW,        COLOR_WINDOWTEXT,
                                        COLOR_GRAYTEXT, COLOR_HIGHLIGHT,  COLOR_HIGHLIGHTTEXT, COLOR_3DHILIGHT,
                                        COLOR_3DSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT};
    std::vector<COLORREF> m_saved;
};

std::set<COLORREF> SystemColours() {
    std::set<COLORREF> colours;
    for (int element = 0; element <= COLOR_MENUBAR; ++element) colours.insert(GetSysColor(element));
    return colours;
}

// The colours of a rectangle (screen coordinates) of the window as drawn.
struct Area {
    std::vector<COLORREF> pixels;
    int Count(COLORREF colour) const { return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour)); }
};

Area AreaOf(HWND window, const RECT& screen) {
    POINT origin{};
    auto picture = nvtest::PictureOfWindows({window}, 0, &origin);
    Area area;
    if (!picture) return area;
    for (int y = screen.top; y < screen.bottom; ++y)
        for (int x = screen.left; x < screen.right; ++x) area.pixels.push_back(picture->At(x - origin.x, y - origin.y));
    return area;
}

RECT ScreenRect(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    return r;
}

std::string Hex(COLORREF colour) {
    char text[16];
    snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(colour));
    return text;
}

void ExpectOnlySchemeColours(const Area& area, const std::string& what) {
    const std::set<COLORREF> allowed = SystemColours();
    ASSERT_FALSE(area.pixels.empty()) << what << ": nothing drawn";
    std::set<COLORREF> foreign;
    for (COLORREF pixel : area.pixels)
        if (!allowed.count(pixel)) foreign.insert(pixel);
    std::string list;
    for (COLORREF c : foreign) list += Hex(c) + " ";
    EXPECT_TRUE(foreign.empty()) << what << " has colours of no scheme: " << list;
}

TEST(HighContrast, ToolButtonsShowTheirShapesInTheSchemesTextColours) {
    TempFolder folder;
    const std::wstring book = folder.File(L"book.xpb");
    MakeBook(book, true, {{L"Ann Lee", L"555 1234"}});
    DialogAnswerer answerer;
    MainWindow w({book});
    HighContrastScheme scheme;
    HighContrastScheme::Tell(w.hwnd());
    // With no row selected Properties and Delete are disabled.
    const struct {
        int control;
        bool enabled;
    } buttons[] = {
        {IDC_BTN_PROPERTIES, false}, {IDC_BTN_NEW_ENTRY, true}, {IDC_BTN_NEW_GROUP, true}, {IDC_BTN_DELETE, false}};
    for (const auto& b : buttons) {
        SCOPED_TRACE("button " + std::to_string(b.control));
        ASSERT_EQ(b.enabled, IsWindowEnabled(w.item(b.control)) != FALSE);
        const Area area = AreaOf(w.hwnd(), ScreenRect(w.item(b.control)));
        ExpectOnlySchemeColours(area, "tool button");
        EXPECT_GT(area.Count(GetSysColor(b.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT)), 10) << "no shape to see";
        EXPECT_GT(area.Count(GetSysColor(COLOR_BTNFACE)), static_cast<int>(area.pixels.size()) / 4) << "the face";
    }
}

TEST(HighContrast, ThePictureAndTheFieldTicksOfTheTransferDialogUseTheSchemesColours) {
    TempFolder folder;
    const std::wstring book = folder.File(L"book.xpb");
    MakeBook(book, true, {{L"Ann Lee", L"555 1234"}});
    DialogAnswerer answerer;
    MainWindow w({book});
    HighContrastScheme scheme;
    bool looked = false;
    answerer.Queue([&](HWND transfer) {
        looked = true;
        HighContrastScheme::Tell(transfer);
        // The picture at its placeholder's corner, a frame width in, in the
        // bitmap's size.
        HWND placeholder = GetDlgItem(transfer, IDC_TRANSFER_PICTURE);
        HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_EXPORT_PICTURE));
        BITMAP info{};
        GetObjectW(bitmap, sizeof info, &info);
        DeleteObject(bitmap);
        RECT frame{}, client{};
        GetWindowRect(transfer, &frame);
        GetClientRect(transfer, &client);
        POINT corner{};
        ClientToScreen(transfer, &corner);
        const RECT place = ScreenRect(placeholder);
        const int left = corner.x + place.left - frame.left;
        const int top = corner.y + place.top - (frame.bottom - client.bottom);
        const Area picture = AreaOf(transfer, RECT{left, top, left + info.bmWidth, top + info.bmHeight});
        ExpectOnlySchemeColours(picture, "the picture");
        EXPECT_GT(picture.Count(GetSysColor(COLOR_BTNTEXT)), 20) << "no outline to see";

        // The tick box of every field, ticked and not.
        HWND fields = GetDlgItem(transfer, IDC_TRANSFER_FIELDS);
        const int count = static_cast<int>(SendMessageW(fields, LB_GETCOUNT, 0, 0));
        ASSERT_GT(count, 1);
        // The first field unticked (Space on it), the others as they are.
        SendMessageW(fields, LB_SETCURSEL, 0, 0);
        SendMessageW(fields, WM_KEYDOWN, VK_SPACE, 0);
        SendMessageW(fields, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        UpdateWindow(fields);
        BITMAP glyphs{};
        HBITMAP glyphBitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_CHECK_GLYPHS));
        GetObjectW(glyphBitmap, sizeof glyphs, &glyphs);
        DeleteObject(glyphBitmap);
        std::set<std::vector<COLORREF>> looks;
        for (int i = 0; i < count; ++i) {
            RECT item{};
            SendMessageW(fields, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            MapWindowPoints(fields, nullptr, reinterpret_cast<POINT*>(&item), 2);
            item.right = item.left + glyphs.bmWidth / 3 + 2;  // the box's cell, before the text
            const Area box = AreaOf(transfer, item);
            ExpectOnlySchemeColours(box, "tick box " + std::to_string(i));
            looks.insert(box.pixels);
        }
        EXPECT_GE(looks.size(), 2u) << "ticked and unticked boxes look the same";
        PostMessageW(transfer, WM_COMMAND, IDCANCEL, 0);
    });
    w.Command(IDM_FILE_EXPORT);
    EXPECT_TRUE(looked);
}

}  // namespace
