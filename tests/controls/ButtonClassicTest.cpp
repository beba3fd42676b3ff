// Without visual styles (this program has no manifest, so common controls 5
// are in use) the buttons draw their classic frames.
#include "controls/BitmapButtonUIControl.h"

#include "HostDialog.h"
#include "PixelCapture.h"
#include "controls_test_resources.h"
#include "resource.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0x2f, 0x6f, 0xc8);      // body of the normal pictures
constexpr COLORREF kGreyLine = RGB(0x70, 0x70, 0x70);  // outline of the disabled pictures

// Members are initialised in the order declared: window asks host for its control, so host has to
// come first. The button is also destroyed before the dialog that holds its window.
class ClassicButton : public ::testing::Test {
protected:
    HostDialog host;
    BitmapButtonUIControl button;
    HWND window = host.Item(IDC_HOST_BUTTON_1);

    void SetUp() override {
        ASSERT_TRUE(button.LoadBitmaps(GetModuleHandleW(nullptr), IDB_BTN_PROPERTIES, IDB_BTN_PROPERTIES_DISABLED));
        button.Attach(host.Window(), window);
    }

    void Render(UINT state, PixelCapture& capture) { RenderButton(button, window, state, capture); }

    bool ImageHolds(const PixelCapture& capture, COLORREF color) {
        const RECT image = button.GetImageRect();
        // The row at image.bottom is included, unlike the column at image.right, so a picture
        // moved down by one pixel is still searched completely.
        for (int y = image.top; y <= image.bottom; ++y)
            for (int x = image.left; x < image.right; ++x)
                if (capture.At(x, y) == color) return true;
        return false;
    }
};

// Guards the other tests here, whose expected colours hold only for the classic frames.
TEST_F(ClassicButton, ThemesAreOffWithoutTheManifest) {
    EXPECT_FALSE(button.IsThemed());
}

TEST_F(ClassicButton, ReleasedButtonHasARaisedFrame) {
    PixelCapture capture(21, 22, RGB(255, 0, 255));
    Render(0, capture);
    // The samples lie near the middle of each side, clear of the corners. In a 21 by 22 button the
    // outline takes row 0, so the inner edges are at row and column 1, row 20 and column 19.
    EXPECT_EQ(capture.At(10, 0), kBlack);                           // outline
    EXPECT_EQ(capture.At(10, 1), GetSysColor(COLOR_BTNHIGHLIGHT));  // light top
    EXPECT_EQ(capture.At(1, 10), GetSysColor(COLOR_BTNHIGHLIGHT));  // light left
    EXPECT_EQ(capture.At(10, 20), GetSysColor(COLOR_BTNSHADOW));    // dark bottom
    EXPECT_EQ(capture.At(19, 10), GetSysColor(COLOR_BTNSHADOW));    // dark right
    EXPECT_TRUE(ImageHolds(capture, kBlue));
}

TEST_F(ClassicButton, PressedButtonHasAShadowAlongTopAndLeft) {
    PixelCapture capture(21, 22, RGB(255, 0, 255));
    Render(ODS_SELECTED, capture);
    EXPECT_EQ(capture.At(10, 0), kBlack);
    EXPECT_EQ(capture.At(10, 1), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(capture.At(1, 10), GetSysColor(COLOR_BTNSHADOW));
    // The bottom keeps the plain face colour, where the released button has its shadow.
    EXPECT_EQ(capture.At(10, 20), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ClassicButton, DisabledButtonHasARaisedEdgeAndItsDisabledPicture) {
    PixelCapture capture(21, 22, RGB(255, 0, 255));
    Render(ODS_DISABLED, capture);

    // Windows draws the reference edge itself, on a face-coloured ground, so the test needs no
    // colours of its own for it.
    PixelCapture expected(21, 22, GetSysColor(COLOR_BTNFACE));
    RECT edge{0, 0, 21, 22};
    DrawEdge(expected.Dc(), &edge, EDGE_RAISED, BF_RECT);
    // The raised edge is two pixels thick: ring 0 compares rows 0 and 21, ring 1 rows 1 and 20
    // without their outermost columns.
    for (int ring = 0; ring < 2; ++ring)
        for (int x = ring; x < 21 - ring; ++x) {
            EXPECT_EQ(capture.At(x, ring), expected.At(x, ring)) << x;
            EXPECT_EQ(capture.At(x, 21 - ring), expected.At(x, 21 - ring)) << x;
        }
    EXPECT_TRUE(ImageHolds(capture, kGreyLine));
    // Finding the grey alone would not rule out that the normal picture was painted as well.
    EXPECT_FALSE(ImageHolds(capture, kBlue));
}

TEST_F(ClassicButton, HoverIsNotTrackedInTheClassicLook) {
    SetForegroundWindow(host.Window());
    // The same message lights the button when themes are on.
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(button.IsHovered());
}

}  // namespace
