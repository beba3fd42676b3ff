/*
 * Keeps a memory device context with a 32-bit DIB section selected into it, so that GDI calls on
 * Dc() land in memory that At reads directly; the row searches go through At.
 */
#include "PixelCapture.h"

PixelCapture::PixelCapture(int width, int height, COLORREF fill) : m_width(width), m_height(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    m_dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<uint32_t*>(bits);
    m_previous = SelectObject(m_dc, m_bitmap);
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(m_dc, &all, brush);
    DeleteObject(brush);
}

PixelCapture::~PixelCapture() {
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(m_dc, m_previous);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

COLORREF PixelCapture::At(int x, int y) const {
    // GDI batches drawing calls; pending ones must reach the bitmap before its memory is read.
    GdiFlush();
    const uint32_t p = m_bits[y * m_width + x];
    // Memory holds 0x00RRGGBB, COLORREF 0x00BBGGRR: 0x00FF0000 comes back as RGB(255, 0, 0).
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int PixelCapture::FirstRowWith(COLORREF color, int left, int right) const {
    for (int y = 0; y < m_height; ++y)
        for (int x = left; x < right; ++x)
            if (At(x, y) == color) return y;
    return -1;
}

int PixelCapture::LastRowWith(COLORREF color, int left, int right) const {
    for (int y = m_height - 1; y >= 0; --y)
        for (int x = left; x < right; ++x)
            if (At(x, y) == color) return y;
    return -1;
}
