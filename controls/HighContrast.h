// High contrast: the system's colour scheme for users who need strong
// contrast. While it is on, the program's own drawing (the tool buttons,
// the pictures, the field check list) uses the system colours only: the
// visual style is left out, and pictures are drawn as their shapes in the
// scheme's colours, so nothing is invisible or in a fixed colour.
#pragma once

#include <windows.h>

// Whether high contrast is on (SPI_GETHIGHCONTRAST), asked at every
// drawing, so a change while the program runs shows at the next paint.
bool IsHighContrast();

// Wine neither keeps nor reports the high-contrast switch, so tests and the
// screenshots of a high-contrast scheme set it here: 1 on, 0 off, -1 the
// system's answer again.
void SetHighContrastForTesting(int on);

// Paints every pixel of `bitmap` that is not `key` (stretched to width by
// height at x, y) in `colour`: the picture's shape.
void DrawShape(HDC target, int x, int y, int width, int height, HBITMAP bitmap, COLORREF key, COLORREF colour);

// The picture's ink (its pixels that are neither the key nor light paper)
// in `colour`: a drawing's lines and dark parts, so a picture that is
// mostly paper keeps what it shows.
void DrawInk(HDC target, int x, int y, int width, int height, HBITMAP bitmap, COLORREF key, COLORREF colour);

// The picture's shape as a line one pixel wide in `line` around its edge,
// filled with `fill`: a picture drawn in the scheme's colours.
void DrawOutlinedShape(HDC target, int x, int y, int width, int height, HBITMAP bitmap, COLORREF key, COLORREF line,
                       COLORREF fill);
