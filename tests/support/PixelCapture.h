// Draws into a 32-bit memory bitmap and reads the pixels back.
#pragma once

#include <windows.h>

#include "WindowPicture.h"

class PixelCapture : public nvtest::Picture {
public:
    using Picture::Picture;
    // First and last row holding `color` inside columns [left, right); -1 when none.
    int FirstRowWith(COLORREF color, int left, int right) const;
    int LastRowWith(COLORREF color, int left, int right) const;
};
