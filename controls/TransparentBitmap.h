#pragma once
#include <windows.h>

#include "util/Handles.h"

// The key colour of every picture of the program: pixels of this colour are
// left out when a picture is drawn.
constexpr COLORREF kTransparentKeyColor = RGB(0, 128, 0);

// A bitmap with a key colour, painted at the place of a hidden placeholder
// control of a dialog (the decorative pictures) or used as a button image.
class TransparentBitmap {
public:
    TransparentBitmap();

    TransparentBitmap(const TransparentBitmap&) = delete;
    TransparentBitmap& operator=(const TransparentBitmap&) = delete;

    // Replaces the held bitmap by bitmap `id` of `instance`; true when it loaded.
    bool Load(HINSTANCE instance, UINT id);
    void SetTransparentColor(COLORREF color) { m_transparentColor = color; }
    COLORREF GetTransparentColor() const { return m_transparentColor; }

    HBITMAP GetHandle() const { return m_bitmap.get(); }
    // Hands the bitmap over to the caller and leaves this object empty.
    HBITMAP Detach();

    // Paints the bitmap at its own size on `window`'s client area, at the top
    // left corner of `placeholder` shifted by the window's frame widths; in a
    // mirrored user interface measured from the right edges, 20 pixels further in.
    void DrawAtControl(HWND window, HWND placeholder) const;

private:
    UniqueBitmap m_bitmap;
    COLORREF m_transparentColor;
};
