#pragma once
#include <windows.h>
#include <uxtheme.h>

// Visual-style functions bound from "UxTheme.dll" on their first call, so the
// program runs where the library or a function is missing: a missing
// function is replaced by one that reports that there is no theme.
namespace ThemeFunctions {

BOOL IsAppThemed();
HTHEME OpenThemeData(HWND window, LPCWSTR classList);
HRESULT CloseThemeData(HTHEME theme);
HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip);
HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, const RECT* rect, THEMESIZE kind, SIZE* size);

}  // namespace ThemeFunctions
