// Pictures of windows for the screenshots: each window is read from its own
// DC and laid at its place on the screen.
#include "WindowPicture.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

// Red, with a blue band along its (logical) left edge; green when its
// user data says so.
LRESULT CALLBACK PaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    const bool green = GetWindowLongPtrW(window, GWLP_USERDATA) != 0;
    HBRUSH fill = CreateSolidBrush(green ? kGreen : kRed);
    FillRect(dc, &client, fill);
    DeleteObject(fill);
    if (!green) {
        RECT band{0, 0, 10, client.bottom};
        HBRUSH blue = CreateSolidBrush(kBlue);
        FillRect(dc, &band, blue);
        DeleteObject(blue);
    }
    EndPaint(window, &paint);
    return 0;
}

struct PlainWindow {
    PlainWindow(DWORD exStyle, int x, int y, bool green) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = PaintProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"WindowPictureTest";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(exStyle, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, x, y, 60, 40, nullptr, nullptr,
                               wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, green);
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
    ~PlainWindow() { DestroyWindow(hwnd); }
    HWND hwnd;
};

// A window partly under another keeps what it drew, the upper one lies over
// it at its place, and a right-to-left window comes out as it lies on the
// screen (its left band on the right), not mirrored back.
TEST(WindowPicture, WindowsLieAtTheirPlacesAsOnTheScreen) {
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        PlainWindow lower(rightToLeft ? WS_EX_LAYOUTRTL : 0, 100, 100, false);
        PlainWindow upper(0, 130, 120, true);
        nvtest::PumpMessages();
        POINT origin{};
        const std::unique_ptr<nvtest::Picture> picture = nvtest::PictureOfWindows({lower.hwnd, upper.hwnd}, 5, &origin);
        ASSERT_TRUE(picture);
        EXPECT_EQ(100 - 5, origin.x);
        EXPECT_EQ(100 - 5, origin.y);
        EXPECT_EQ(60 + 30 + 10, picture->Width());
        const auto at = [&](int screenX, int screenY) { return picture->At(screenX - origin.x, screenY - origin.y); };
        EXPECT_EQ(rightToLeft ? kRed : kBlue, at(102, 105));
        EXPECT_EQ(rightToLeft ? kBlue : kRed, at(157, 105));
        EXPECT_EQ(kGreen, at(140, 130));  // the upper window over the lower one
        EXPECT_EQ(kRed, at(120, 135));
        EXPECT_EQ(GetSysColor(COLOR_DESKTOP), at(97, 97));
    }
}

}  // namespace
