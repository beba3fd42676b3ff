/*
 * Forwards each theme call to UxTheme.dll through a pointer that is looked up on the first call
 * and kept in a function-local static. If the library or the export is missing, the pointer goes
 * to a local substitute with the same signature, so later calls take the same path either way.
 */
#include "ThemeFunctions.h"

namespace ThemeFunctions {
namespace {

// Loaded once, by whichever function is called first, and kept for the
// life of the process.
HMODULE ThemeLibrary() {
    static HMODULE module = LoadLibraryW(L"UxTheme.dll");
    return module;
}

template <typename Fn>
Fn Resolve(const char* name, Fn substitute) {
    FARPROC proc = ThemeLibrary() ? GetProcAddress(ThemeLibrary(), name) : nullptr;
    // The compiler cannot check this cast: Fn must match the export's parameters and calling
    // convention exactly.
    return proc ? reinterpret_cast<Fn>(reinterpret_cast<void*>(proc)) : substitute;
}

BOOL WINAPI NoIsAppThemed() {
    return FALSE;
}
HTHEME WINAPI NoOpenThemeData(HWND, LPCWSTR) {
    // The real function also returns null when no class matches, so one null check in the caller
    // covers both cases.
    return nullptr;
}
HRESULT WINAPI NoCloseThemeData(HTHEME) {
    return E_FAIL;
}
HRESULT WINAPI NoDrawThemeBackground(HTHEME, HDC, int, int, const RECT*, const RECT*) {
    return E_FAIL;
}
HRESULT WINAPI NoGetThemePartSize(HTHEME, HDC, int, int, const RECT*, THEMESIZE, SIZE*) {
    // The SIZE stays unwritten, so a caller must test the result before reading it.
    return E_FAIL;
}

}  // namespace

BOOL IsAppThemed() {
    static const auto fn = Resolve<BOOL(WINAPI*)()>("IsAppThemed", &NoIsAppThemed);
    return fn();
}

HTHEME OpenThemeData(HWND window, LPCWSTR classList) {
    static const auto fn = Resolve<HTHEME(WINAPI*)(HWND, LPCWSTR)>("OpenThemeData", &NoOpenThemeData);
    return fn(window, classList);
}

HRESULT CloseThemeData(HTHEME theme) {
    static const auto fn = Resolve<HRESULT(WINAPI*)(HTHEME)>("CloseThemeData", &NoCloseThemeData);
    return fn(theme);
}

HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip) {
    static const auto fn = Resolve<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*)>(
        "DrawThemeBackground", &NoDrawThemeBackground);
    return fn(theme, dc, part, state, rect, clip);
}

HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, const RECT* rect, THEMESIZE kind, SIZE* size) {
    static const auto fn = Resolve<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, THEMESIZE, SIZE*)>(
        "GetThemePartSize", &NoGetThemePartSize);
    return fn(theme, dc, part, state, rect, kind, size);
}

}  // namespace ThemeFunctions
