#include "controls/HighContrast.h"

#include <atomic>
#include <vector>

#include "util/Handles.h"

namespace {

std::atomic<int> g_forced{-1};

// Target pixels where the mask is 0 take the brush, the others stay: with
// a monochrome source, 0 bits arrive as the text colour (black) and 1 bits
// as the background colour (white), so D = P ^ (S & (D ^ P)).
constexpr DWORD kBrushWhereMaskIsClear = 0x00B8074A;

// Pixels at least this light (0 to 255) are the picture's paper, not its ink.
constexpr int kPaperLuminance = 160;

// The picture with its light pixels turned into the key colour: what is
// left is its ink (outlines, lines, dark and strong colours).
UniqueBitmap InkOf(HDC reference, HBITMAP bitmap, COLORREF key, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<RGBQUAD> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!GetDIBits(reference, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS))
        return UniqueBitmap();
    const RGBQUAD keyPixel = {GetBValue(key), GetGValue(key), GetRValue(key), 0};
    for (RGBQUAD& p : pixels) {
        const bool isKey =
            p.rgbRed == keyPixel.rgbRed && p.rgbGreen == keyPixel.rgbGreen && p.rgbBlue == keyPixel.rgbBlue;
        const int luminance = (299 * p.rgbRed + 587 * p.rgbGreen + 114 * p.rgbBlue) / 1000;
        if (isKey || luminance >= kPaperLuminance) p = keyPixel;
    }
    UniqueBitmap ink(CreateCompatibleBitmap(reference, width, height));
    if (ink && !SetDIBits(reference, ink.get(), 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS))
        return UniqueBitmap();
    return ink;
}

}  // namespace

bool IsHighContrast() {
    const int forced = g_forced.load();
    if (forced >= 0) return forced != 0;
    HIGHCONTRASTW contrast = {};
    contrast.cbSize = sizeof(contrast);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

void SetHighContrastForTesting(int on) {
    g_forced = on < 0 ? -1 : (on ? 1 : 0);
}

void DrawShape(HDC target, int x, int y, int width, int height, HBITMAP bitmap, COLORREF key, COLORREF colour) {
    BITMAP info{};
    if (!bitmap || width <= 0 || height <= 0 || !GetObjectW(bitmap, sizeof(info), &info)) return;
    UniqueBitmap mask(CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr));
    UniqueBrush brush(CreateSolidBrush(colour));
    MemoryDc imageDc(target);
    MemoryDc maskDc(target);
    if (!mask || !brush || !imageDc || !maskDc) return;
    {
        DcSelection image(imageDc.get(), bitmap);
        DcSelection maskSelection(maskDc.get(), mask.get());
        // Key-coloured pixels become 1 in the mask, the shape 0.
        SetBkColor(imageDc.get(), key);
        BitBlt(maskDc.get(), 0, 0, info.bmWidth, info.bmHeight, imageDc.get(), 0, 0, SRCCOPY);
        const COLORREF previousBack = SetBkColor(target, RGB(255, 255, 255));
        const COLORREF previousText = SetTextColor(target, RGB(0, 0, 0));
        const int previousMode = SetStretchBltMode(target, COLORONCOLOR);
        DcSelection paint(target, brush.get());
        StretchBlt(target, x, y, width, height, maskDc.get(), 0, 0, info.bmWidth, info.bmHeight,
                   kBrushWhereMaskIsClear);
        SetStretchBltMode(target, previousMode);
        SetTextColor(target, previousText);
        SetBkColor(target, previousBack);
    }
}

void DrawInk(HDC target, int x, int y, int width, int height, HBITMAP bitmap, COLORREF key, COLORREF colour) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) return;
    UniqueBitmap ink = InkOf(target, bitmap, key, info.bmWidth, info.bmHeight);
    DrawShape(target, x, y, width, height, ink ? ink.get() : bitmap, key, colour);
}

void DrawOutlinedShape(HDC target, int x, int y, int width, int height, HBITMAP bitmap, COLORREF key, COLORREF line,
                       COLORREF fill) {
    // The shape moved one pixel each way in the line's colour, the shape
    // itself over it in the fill: what stays of the first is its outline.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy) DrawShape(target, x + dx, y + dy, width, height, bitmap, key, line);
    DrawShape(target, x, y, width, height, bitmap, key, fill);
}
