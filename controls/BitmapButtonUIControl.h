#pragma once
#include <windows.h>

#include "TransparentBitmap.h"
#include "controls/WindowSubclasser.h"
#include "util/OwnerDrawControl.h"

// An owner-drawn push button that shows a bitmap instead of a caption: with
// the visual style of the theme when themes are on (lit while the pointer is
// over it), with a drawn classic frame otherwise.
class BitmapButtonUIControl : public ImageButton, private WindowSubclasser {
public:
    BitmapButtonUIControl();
    ~BitmapButtonUIControl() override;

    BitmapButtonUIControl(const BitmapButtonUIControl&) = delete;
    BitmapButtonUIControl& operator=(const BitmapButtonUIControl&) = delete;

    // Loads the normal image and, when `disabledId` is not 0, the disabled
    // one. False when the normal image is missing (nothing more is loaded),
    // else whether the disabled image loaded.
    bool LoadBitmaps(HINSTANCE instance, UINT normalId, UINT disabledId) override;
    // Button size in pixels at 96 DPI; image box in dialog units plus 4 each
    // way.
    void SetSizes(int buttonWidth, int buttonHeight, int imageBoxWidth, int imageBoxHeight) override;
    // Subclasses `button` of `parent` and gives it its size at the parent's
    // DPI.
    void Attach(HWND parent, HWND button) override;
    // Resizes the button and its image area for `dpi`. The image area keeps
    // its share of the button: it was measured in dialog units when the
    // button was attached and grows with the DPI from there, whether or not
    // the system rescales the dialog's font.
    void SetDpi(UINT dpi) override;
    // Paints the button for the parent's WM_DRAWITEM.
    void DrawItem(const DRAWITEMSTRUCT* item) override;

    // In a right-to-left window the picture keeps its orientation (a
    // question mark, a folder, an up arrow mean the same both ways), unless
    // it points along the reading direction (previous, next) and is to turn
    // with it.
    void SetPictureFollowsReading(bool follows) { m_pictureFollowsReading = follows; }

    HWND GetWindow() const { return m_button; }
    bool IsThemed() const { return m_themed; }
    bool IsHovered() const { return m_hovered; }
    // Where the image goes inside the button, computed by Attach.
    RECT GetImageRect() const;

    // State of the themed push button for the item state bits and the
    // hover flag (1 normal, 2 hot, 3 pressed, 4 disabled, 5 default).
    static int ThemedState(UINT itemState, bool hovered);

private:
    // Messages of the button before its own procedure sees them.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void InvalidateGrown();
    bool DrawThemedBackground(HDC dc, const RECT& rect, int state);

    TransparentBitmap m_normal;
    TransparentBitmap m_disabled;
    HWND m_button;
    HWND m_parent;
    int m_buttonWidth;
    int m_buttonHeight;
    int m_imageBoxWidth;
    int m_imageBoxHeight;
    // The image area in pixels when attached, and the DPI it was measured at.
    int m_attachedImageWidth;
    int m_attachedImageHeight;
    UINT m_attachedDpi;
    int m_imageWidth;
    int m_imageHeight;
    int m_imageLeft;
    int m_imageTop;
    bool m_hovered;
    bool m_themed;
    bool m_pictureFollowsReading = false;
};

// Draws `bitmap` stretched to the area x, y, width × height of `target`,
// leaving out its key-coloured pixels: with white as `combine` they keep the
// background; another colour tints the background there.
void DrawMaskedBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, COLORREF combine);
