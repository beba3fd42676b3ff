// Draws into a 32-bit memory bitmap and reads the pixels back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

class PixelCapture {
public:
    PixelCapture(int width, int height, COLORREF fill);
    ~PixelCapture();
    HDC Dc() const { return m_dc; }
    COLORREF At(int x, int y) const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // First and last row holding `color` inside columns [left, right); -1 when none.
    int FirstRowWith(COLORREF color, int left, int right) const;
    int LastRowWith(COLORREF color, int left, int right) const;

private:
    int m_width, m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;
    uint32_t* m_bits = nullptr;
};
