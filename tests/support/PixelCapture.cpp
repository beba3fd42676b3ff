/*
 * Finds the first or last row with a pixel of exactly the given colour, from column left up to but
 * excluding right.
 */
#include "PixelCapture.h"

int PixelCapture::FirstRowWith(COLORREF color, int left, int right) const {
    for (int y = 0; y < Height(); ++y)
        for (int x = left; x < right; ++x)
            if (At(x, y) == color) return y;
    return -1;
}

int PixelCapture::LastRowWith(COLORREF color, int left, int right) const {
    for (int y = Height() - 1; y >= 0; --y)
        for (int x = left; x < right; ++x)
            if (At(x, y) == color) return y;
    return -1;
}
