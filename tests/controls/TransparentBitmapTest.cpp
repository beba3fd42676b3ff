/*
 * Checks loading a picture from a resource and drawing it over a dialog with its key colour left
 * out. The drawing tests capture the client area before and after the call and reduce the
 * differing pixels to a count and a bounding box. What they expect comes from the picture itself,
 * scanned for pixels that can show, and from the screen position of a placeholder control. The
 * mirrored test measures horizontally from the right edge instead of the left.
 */
#include "controls/TransparentBitmap.h"
#include "util/MirroredLayout.h"

#include "HostDialog.h"
#include "PixelCapture.h"
#include "TestSupport.h"
#include "controls_test_resources.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(TransparentBitmap, LoadDetachAndReload) {
    TransparentBitmap picture;
    EXPECT_EQ(picture.GetTransparentColor(), RGB(0, 128, 0));
    // A failed load has to leave the object empty, not holding a stale handle.
    EXPECT_FALSE(picture.Load(GetModuleHandleW(nullptr), 9999));
    EXPECT_EQ(picture.GetHandle(), nullptr);
    ASSERT_TRUE(picture.Load(GetModuleHandleW(nullptr), IDB_ENTRY_PICTURE));
    // After Detach the bitmap belongs to the test, which deletes it at the end.
    HBITMAP handle = picture.Detach();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(picture.GetHandle(), nullptr);
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(handle, sizeof(info), &info));
    EXPECT_EQ(info.bmWidth, 38);
    EXPECT_EQ(info.bmHeight, 38);
    DeleteObject(handle);
}

// The client area as the screen shows it, left to right whatever the layout.
std::unique_ptr<PixelCapture> CaptureClient(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    auto capture = std::make_unique<PixelCapture>(client.right, client.bottom, RGB(0, 0, 0));
    HDC dc = GetDC(window);
    // The DC of a right-to-left window starts out mirrored; layout 0 makes x = 0 the left edge on
    // the screen.
    SetLayout(dc, 0);
    BitBlt(capture->Dc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    return capture;
}

struct Placement {
    // The bounds start inverted so that the first changed pixel sets all four; without a change
    // they stay so and count is 0.
    RECT changed{INT_MAX, INT_MAX, -1, -1};  // inclusive bounds of the changed pixels
    int count = 0;
    int clientWidth = 0;
};

Placement DrawAndCompare(HostDialog& host, TransparentBitmap& picture) {
    // Outstanding paints are finished first, or they would be counted as changes made by the
    // picture.
    UpdateWindow(host.Window());
    nvtest::PumpMessages();
    auto before = CaptureClient(host.Window());
    picture.DrawAtControl(host.Window(), host.Item(IDC_HOST_PLACE));
    GdiFlush();
    auto after = CaptureClient(host.Window());
    Placement result;
    result.clientWidth = before->Width();
    for (int y = 0; y < before->Height(); ++y)
        for (int x = 0; x < before->Width(); ++x)
            if (before->At(x, y) != after->At(x, y)) {
                ++result.count;
                result.changed.left = std::min<LONG>(result.changed.left, x);
                result.changed.top = std::min<LONG>(result.changed.top, y);
                result.changed.right = std::max<LONG>(result.changed.right, x);
                result.changed.bottom = std::max<LONG>(result.changed.bottom, y);
            }
    return result;
}

// Bounds of the picture's pixels that are neither key colour nor the
// dialog's face colour (those cannot show as a change).
RECT VisibleExtent(HBITMAP bitmap, int* count) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT extent{INT_MAX, INT_MAX, -1, -1};
    *count = 0;
    // The picture is 38 by 38 pixels, as the load test checks.
    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 38; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            if (c == kTransparentKeyColor || c == GetSysColor(COLOR_BTNFACE)) continue;
            ++*count;
            extent.left = std::min<LONG>(extent.left, x);
            extent.top = std::min<LONG>(extent.top, y);
            extent.right = std::max<LONG>(extent.right, x);
            extent.bottom = std::max<LONG>(extent.bottom, y);
        }
    // A bitmap can be selected into only one DC at a time, so it is released here for the drawing
    // that follows.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return extent;
}

TEST(TransparentBitmap, DrawAtControlPaintsOnlyThePictureAtThePlaceholdersCorner) {
    HostDialog host;
    TransparentBitmap picture;
    ASSERT_TRUE(picture.Load(GetModuleHandleW(nullptr), IDB_ENTRY_PICTURE));
    int opaque = 0;
    const RECT extent = VisibleExtent(picture.GetHandle(), &opaque);

    const Placement placed = DrawAndCompare(host, picture);
    RECT window{}, client{}, place{};
    GetWindowRect(host.Window(), &window);
    GetClientRect(host.Window(), &client);
    GetWindowRect(host.Item(IDC_HOST_PLACE), &place);
    const int left = place.left - window.left;
    // The client area is taken to end at the window's bottom edge. With window.bottom 500 and a
    // client height of 370 it starts at 130, so a placeholder at 150 gives top = 20.
    const int top = place.top - (window.bottom - client.bottom);

    // Key-coloured pixels are left alone: only the picture's own pixels change.
    EXPECT_EQ(placed.count, opaque);
    EXPECT_EQ(placed.changed.left, left + extent.left);
    EXPECT_EQ(placed.changed.right, left + extent.right);
    EXPECT_EQ(placed.changed.top, top + extent.top);
    EXPECT_EQ(placed.changed.bottom, top + extent.bottom);
}

TEST(TransparentBitmap, MirroredInterfacePlacesThePictureAsTheMirrorImageOfTheLeftToRightOne) {
    // Set before the dialog is created and kept for the whole test, as the drawing is to run under
    // the mirrored language.
    nvtest::ScopedLanguage hebrew(L"HEB");
    HostDialog host(true);
    // Without the mirrored style the positions below would be measured from the wrong edge.
    ASSERT_TRUE(GetWindowLongW(host.Window(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    TransparentBitmap picture;
    ASSERT_TRUE(picture.Load(GetModuleHandleW(nullptr), IDB_ENTRY_PICTURE));
    int opaque = 0;
    const RECT extent = VisibleExtent(picture.GetHandle(), &opaque);

    const Placement placed = DrawAndCompare(host, picture);
    RECT window{}, client{}, place{};
    GetWindowRect(host.Window(), &window);
    GetClientRect(host.Window(), &client);
    GetWindowRect(host.Item(IDC_HOST_PLACE), &place);
    // Mirrored client coordinates run leftwards from the right edge: the
    // picture's start is measured between the right edges, as the left to
    // right one's is between the left edges (20 pixels more put the dialogs'
    // pictures over the edit boxes beside them).
    const int left = window.right - place.right;
    ASSERT_GT(left, 0);
    const int top = place.top - (window.bottom - client.bottom);
    SCOPED_TRACE(::testing::Message() << "mirrored " << IsMirroredLayout() << " window " << window.left << ","
                                      << window.right << " place " << place.left << "," << place.right
                                      << " client width " << client.right << " target " << left << "," << top);

    EXPECT_EQ(placed.count, opaque);
    // Picture column c lands at clientWidth - 1 - left - c, so the first visible column gives the
    // right bound and the last one the left. With a client width of 300, left = 20 and visible
    // columns 2 to 35, the changes run from 244 to 277.
    EXPECT_EQ(placed.changed.right, placed.clientWidth - 1 - left - extent.left);
    EXPECT_EQ(placed.changed.left, placed.clientWidth - 1 - left - extent.right);
    // Mirroring swaps only left and right; rows count from the top as before.
    EXPECT_EQ(placed.changed.top, top + extent.top);
}

}  // namespace
