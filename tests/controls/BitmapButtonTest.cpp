/*
 * Exercises the picture button, masked bitmap drawing, button tooltips and the visual style
 * functions on real Win32 windows and bitmaps, and compares sizes, states and single pixels.
 * Button tests that need a window create a HostDialog first and attach the button to one of its
 * controls, so the button object is destroyed before the window under it. Drawing tests then hand
 * the button to RenderButton, which makes it paint into a PixelCapture whose pixels can be read
 * back. Mouse and focus behaviour is driven by messages sent straight to the control, so the
 * result can be read as soon as SendMessageW returns.
 */
#include "controls/BitmapButtonUIControl.h"
#include "controls/ThemeFunctions.h"
#include "controls/Tooltip.h"

#include "HostDialog.h"
#include "PixelCapture.h"
#include "TestSupport.h"
#include "controls_test_resources.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <vssym32.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Outline colour of the tool button pictures.
constexpr COLORREF kOutline = RGB(0x14, 0x30, 0x5f);
// Fill of the captures, so that a pixel nothing has drawn on can be recognised afterwards.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

struct StateCase {
    UINT itemState;
    bool hovered;
    int expected;
};

// Hover outranks everything, even the disabled flag; then come focus, pressed and disabled.
// Focused and pressed without hover gives 5, not 3, and pressed and disabled gives 3, not 4.
TEST(BitmapButtonUIControl, ThemedStateFollowsFocusHoverPressedDisabledInThatOrder) {
    const StateCase cases[] = {
        {ODS_FOCUS, true, 2},
        {ODS_FOCUS | ODS_SELECTED, true, 2},  // hovered wins even while pressed
        {ODS_FOCUS, false, 5},
        {ODS_FOCUS | ODS_SELECTED, false, 5},
        {0, true, 2},
        {ODS_SELECTED, true, 2},
        {ODS_DISABLED, true, 2},
        {ODS_SELECTED, false, 3},
        {ODS_SELECTED | ODS_DISABLED, false, 3},
        {ODS_DISABLED, false, 4},
        {0, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BitmapButtonUIControl::ThemedState(c.itemState, c.hovered), c.expected)
            << "state " << c.itemState << " hovered " << c.hovered;
}

TEST(BitmapButtonUIControl, LoadBitmapsReportsWhatLoaded) {
    BitmapButtonUIControl button;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // An id of 0 stands for no disabled picture and does not count as a failure.
    EXPECT_TRUE(button.LoadBitmaps(instance, IDB_BTN_HELP, 0));
    EXPECT_TRUE(button.LoadBitmaps(instance, IDB_BTN_PROPERTIES, IDB_BTN_PROPERTIES_DISABLED));
    // One id that cannot be loaded fails the call, whichever of the two places it is in, although
    // the other picture exists.
    EXPECT_FALSE(button.LoadBitmaps(instance, IDB_BTN_PROPERTIES, 9999));
    EXPECT_FALSE(button.LoadBitmaps(instance, 9999, IDB_BTN_PROPERTIES_DISABLED));
}

TEST(BitmapButtonUIControl, AttachSizesTheButtonAndCentresTheImageArea) {
    HostDialog host;
    // Width and height are pixels; the box is in dialog units, as the conversion below shows.
    struct {
        int width, height, boxWidth, boxHeight;
    } sizes[] = {{21, 22, 14, 13}, {24, 23, 14, 11}, {24, 25, 14, 13}};
    // The cases use this control and the two ids that follow it, so the three ids must stay
    // consecutive in the dialog template.
    int id = IDC_HOST_BUTTON_1;
    for (const auto& s : sizes) {
        BitmapButtonUIControl button;
        // The sizes have to be set before Attach, because the window is measured right after it.
        button.SetSizes(s.width, s.height, s.boxWidth, s.boxHeight);
        button.Attach(host.Window(), host.Item(id));
        RECT window{};
        GetWindowRect(host.Item(id), &window);
        EXPECT_EQ(window.right - window.left, s.width);
        EXPECT_EQ(window.bottom - window.top, s.height);

        // The image area is the box less 4 dialog units each way: a 14 by 13 box leaves 10 by 9
        // units, which MapDialogRect turns into pixels using the dialog's font.
        RECT area{0, 0, s.boxWidth - 4, s.boxHeight - 4};
        MapDialogRect(host.Window(), &area);
        const RECT image = button.GetImageRect();
        EXPECT_EQ(image.right - image.left, area.right);
        EXPECT_EQ(image.bottom - image.top, area.bottom);
        // The division rounds down, so an odd spare pixel ends up at the right or bottom: an area
        // 15 wide in a 24 wide button would start at 4 and leave 5 on the right.
        EXPECT_EQ(image.left, (s.width - area.right) / 2);
        EXPECT_EQ(image.top, (s.height - area.bottom) / 2);
        ++id;
    }
}

TEST(BitmapButtonUIControl, PressedImageIsOnePixelLower) {
    HostDialog host;
    BitmapButtonUIControl button;
    ASSERT_TRUE(button.LoadBitmaps(GetModuleHandleW(nullptr), IDB_BTN_HELP, 0));
    button.Attach(host.Window(), host.Item(IDC_HOST_BUTTON_1));
    const RECT image = button.GetImageRect();

    PixelCapture released(21, 22, kMagenta), pressed(21, 22, kMagenta);
    RenderButton(button, host.Item(IDC_HOST_BUTTON_1), 0, released);
    RenderButton(button, host.Item(IDC_HOST_BUTTON_1), ODS_SELECTED, pressed);

    // First and last outline rows are both compared, because a picture that was stretched or cut
    // off instead of moved would shift just one of them.
    const int top = released.FirstRowWith(kOutline, image.left, image.right);
    const int bottom = released.LastRowWith(kOutline, image.left, image.right);
    // A search that finds nothing gives -1, which must not pass as a valid row in the comparisons
    // below.
    ASSERT_GE(top, image.top);
    EXPECT_EQ(pressed.FirstRowWith(kOutline, image.left, image.right), top + 1);
    EXPECT_EQ(pressed.LastRowWith(kOutline, image.left, image.right), bottom + 1);
}

TEST(BitmapButtonUIControl, DisabledButtonShowsItsDisabledPicture) {
    HostDialog host;
    BitmapButtonUIControl button;
    ASSERT_TRUE(button.LoadBitmaps(GetModuleHandleW(nullptr), IDB_BTN_PROPERTIES, IDB_BTN_PROPERTIES_DISABLED));
    button.Attach(host.Window(), host.Item(IDC_HOST_BUTTON_1));
    const RECT image = button.GetImageRect();
    PixelCapture enabled(21, 22, kMagenta), disabled(21, 22, kMagenta);
    RenderButton(button, host.Item(IDC_HOST_BUTTON_1), 0, enabled);
    RenderButton(button, host.Item(IDC_HOST_BUTTON_1), ODS_DISABLED, disabled);
    // The last check is needed because a button that painted no picture at all would also lack the
    // normal outline colour.
    EXPECT_NE(enabled.FirstRowWith(kOutline, image.left, image.right), -1);
    EXPECT_EQ(disabled.FirstRowWith(kOutline, image.left, image.right), -1);
    EXPECT_NE(disabled.FirstRowWith(RGB(0x70, 0x70, 0x70), image.left, image.right), -1);
}

// In a right-to-left window a picture keeps its orientation (the help
// button's question mark must not turn into a backwards one), unless it is
// told to follow the reading direction, as the previous and next arrows are.
TEST(BitmapButtonUIControl, InAMirroredWindowOnlyReadingArrowsTurn) {
    struct Case {
        UINT bitmap;
        bool followsReading;
    };
    for (const Case& c : {Case{IDB_BTN_HELP, false}, Case{IDB_BTN_NEXT, true}}) {
        SCOPED_TRACE(c.bitmap);
        HostDialog host;
        // The second button gets no bitmaps, so its rendering supplies the background that the
        // picture is told apart from.
        BitmapButtonUIControl button, empty;
        ASSERT_TRUE(button.LoadBitmaps(GetModuleHandleW(nullptr), c.bitmap, 0));
        button.SetPictureFollowsReading(c.followsReading);
        button.Attach(host.Window(), host.Item(IDC_HOST_BUTTON_1));
        empty.Attach(host.Window(), host.Item(IDC_HOST_BUTTON_2));
        const RECT image = button.GetImageRect();
        PixelCapture plain(21, 22, kMagenta), mirrored(21, 22, kMagenta), background(21, 22, kMagenta);
        // Mirrors this capture's DC alone, so the same button in the same window can be drawn both
        // ways and compared.
        SetLayout(mirrored.Dc(), LAYOUT_RTL);
        RenderButton(button, host.Item(IDC_HOST_BUTTON_1), 0, plain);
        RenderButton(button, host.Item(IDC_HOST_BUTTON_1), 0, mirrored);
        RenderButton(empty, host.Item(IDC_HOST_BUTTON_2), 0, background);
        // The picture's pixels: those the picture changed. In the mirrored
        // DC the image area lies at the mirror of its place (give or take the
        // pixel by which mirrored blits are known to differ); its columns run
        // left to right when the picture keeps its orientation, right to
        // left when it turns.
        const int width = image.right - image.left;
        // Column x lands on 20 - x in a 21 wide mirrored DC. An image area from 3 up to but
        // excluding 17 therefore covers columns 4 to 17, and 21 - 17 gives that left edge of 4.
        const int mirroredLeft = 21 - image.right;
        int picture = 0, best[2] = {0, 0};  // kept, turned
        for (int y = image.top; y < image.bottom; ++y)
            for (int i = 0; i < width; ++i) picture += plain.At(image.left + i, y) != background.At(image.left + i, y);
        // Each shift is scored on its own and the best one kept, so matches found at different
        // offsets can't add up to a full picture.
        for (int shift = -1; shift <= 1; ++shift) {
            int kept = 0, turned = 0;
            for (int y = image.top; y < image.bottom; ++y)
                for (int i = 0; i < width; ++i) {
                    const COLORREF original = plain.At(image.left + i, y);
                    // Pixels equal to the background would match in either orientation and say
                    // nothing about the picture.
                    if (original == background.At(image.left + i, y)) continue;
                    // With a width of 14 and a mirrored left edge of 4, the picture's first column
                    // is looked for at column 4 if kept and at column 17 if turned, before the
                    // shift.
                    kept += mirrored.At(mirroredLeft + i + shift, y) == original;
                    turned += mirrored.At(mirroredLeft + width - 1 - i + shift, y) == original;
                }
            best[0] = std::max(best[0], kept);
            best[1] = std::max(best[1], turned);
        }
        ASSERT_GT(picture, 0) << "no picture drawn";
        EXPECT_EQ(picture, best[c.followsReading ? 1 : 0]) << "kept " << best[0] << " turned " << best[1];
        EXPECT_LT(best[c.followsReading ? 0 : 1], picture) << "a picture that looks the same both ways shows nothing";
    }
}

TEST(DrawMaskedBitmap, KeyColouredPixelsKeepTheBackground) {
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_BTN_HELP));
    ASSERT_NE(bitmap, nullptr);
    // The capture is as large as the area drawn, so target and source pixels can be compared at
    // the same coordinates.
    PixelCapture target(16, 16, kMagenta);
    DrawMaskedBitmap(target.Dc(), 0, 0, 16, 16, bitmap, RGB(255, 255, 255));

    HDC source = CreateCompatibleDC(nullptr);
    // A bitmap can be selected into just one DC at a time, so the source is opened only after the
    // drawing is finished.
    HGDIOBJ previous = SelectObject(source, bitmap);
    int keyPixels = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const COLORREF original = GetPixel(source, x, y);
            if (original == kTransparentKeyColor) {
                ++keyPixels;
                EXPECT_EQ(target.At(x, y), kMagenta) << x << "," << y;
            } else {
                EXPECT_EQ(target.At(x, y), original) << x << "," << y;
            }
        }
    // The bitmap must leave the DC before it is deleted, since GDI does not delete a bitmap that
    // is still selected.
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(bitmap);
    // Without a key-coloured pixel in the picture, the background check above would never have
    // run.
    EXPECT_GT(keyPixels, 0);
}

TEST(BitmapButtonUIControl, HoverLightsOnlyWithoutTheLeftButtonAndEndsOnLeaveOrFocusLoss) {
    HostDialog host;
    SetForegroundWindow(host.Window());
    SetActiveWindow(host.Window());
    ASSERT_NE(GetActiveWindow(), nullptr);
    BitmapButtonUIControl button;
    // The classic look does not track hover, so without themes the checks below would have nothing
    // to observe.
    ASSERT_TRUE(button.IsThemed());
    button.Attach(host.Window(), host.Item(IDC_HOST_BUTTON_1));
    HWND window = host.Item(IDC_HOST_BUTTON_1);

    // Moving in with the left button held, as in a drag, must not light the button.
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_FALSE(button.IsHovered());
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(button.IsHovered());
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(button.IsHovered());
    // Hover is switched on again so that the focus loss has something to end.
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(button.IsHovered());
    SendMessageW(window, WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(button.IsHovered());
}

TEST(Tooltip, ButtonTooltipCutsLongTextsAt259Characters) {
    HostDialog host;
    struct {
        std::wstring text, shown;
    } cases[] = {
        {L"Properties", L"Properties"},
        {std::wstring(259, L'x'), std::wstring(259, L'x')},
        {std::wstring(259, L'y') + L"zzzz", std::wstring(259, L'y')},
    };
    // The cases share one button window, so each tool needs its own id.
    UINT toolId = 1;
    for (const auto& c : cases) {
        HWND buttonWindow = host.Item(IDC_HOST_BUTTON_1);
        HWND tooltip = AddButtonTooltip(buttonWindow, toolId, c.text.c_str());
        ASSERT_NE(tooltip, nullptr);
        EXPECT_EQ(nvtest::ClassName(tooltip), L"tooltips_class32");
        EXPECT_TRUE(GetWindowLongW(tooltip, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_EQ(GetWindowLongW(tooltip, GWL_STYLE) & (TTS_NOPREFIX | TTS_ALWAYSTIP), TTS_NOPREFIX | TTS_ALWAYSTIP);

        // Much larger than 259 characters, so a text that was not cut would show up in full and
        // fail the comparison.
        wchar_t shown[1024] = {};
        TOOLINFOW info{};
        info.cbSize = kToolInfoSize;
        // The tooltip control finds a tool by window and id together, so both must be those given
        // to AddButtonTooltip.
        info.hwnd = buttonWindow;
        info.uId = toolId;
        info.lpszText = shown;
        SendMessageW(tooltip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(std::wstring(shown), c.shown);
        ASSERT_TRUE(SendMessageW(tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)));
        EXPECT_EQ(info.rect.left, 1);
        EXPECT_EQ(info.rect.bottom, 25);
        // With this flag the tooltip subclasses the button to see its mouse messages, so nobody
        // has to relay them.
        EXPECT_TRUE(info.uFlags & TTF_SUBCLASS);
        ++toolId;
    }
}

TEST(ThemeFunctions, BindToTheVisualStylesLibrary) {
    HostDialog host;
    ASSERT_TRUE(ThemeFunctions::IsAppThemed());
    HTHEME theme = ThemeFunctions::OpenThemeData(host.Window(), L"Button");
    ASSERT_NE(theme, nullptr);
    HDC dc = GetDC(host.Window());
    SIZE size{};
    EXPECT_EQ(ThemeFunctions::GetThemePartSize(theme, dc, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, nullptr, TS_DRAW, &size),
              S_OK);
    // The measured size becomes the rectangle drawn into below, so it must not be empty.
    EXPECT_GT(size.cx, 0);
    RECT box{0, 0, size.cx, size.cy};
    EXPECT_EQ(ThemeFunctions::DrawThemeBackground(theme, dc, BP_CHECKBOX, CBS_CHECKEDNORMAL, &box, nullptr), S_OK);
    ReleaseDC(host.Window(), dc);
    EXPECT_EQ(ThemeFunctions::CloseThemeData(theme), S_OK);
}

}  // namespace
