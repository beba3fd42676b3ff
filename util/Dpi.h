// The window's DPI and the scaling of layout pixels by it. The program
// declares itself per-monitor aware, so the system no longer stretches its
// windows: every pixel constant of a layout is given for 96 DPI and scaled
// here.
#pragma once

#include <windows.h>

constexpr UINT kDefaultDpi = 96;

// The DPI of the monitor the window is on; 96 where the system has no
// per-window DPI (GetDpiForWindow is bound at its first use, since older
// systems lack it) or the window is not known.
UINT WindowDpi(HWND window);

// `value`, given for 96 DPI, at `dpi`.
inline int ScaleForDpi(int value, UINT dpi) {
    return MulDiv(value, static_cast<int>(dpi), static_cast<int>(kDefaultDpi));
}
