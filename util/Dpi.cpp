/*
 * Reads a window's DPI through a function looked up once at run time.
 */
#include "util/Dpi.h"

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

GetDpiForWindowFn BindGetDpiForWindow() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC proc = user32 ? GetProcAddress(user32, "GetDpiForWindow") : nullptr;
    return reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(proc));
}

}  // namespace

UINT WindowDpi(HWND window) {
    static const GetDpiForWindowFn getDpiForWindow = BindGetDpiForWindow();
    if (!window || !getDpiForWindow) return kDefaultDpi;
    // GetDpiForWindow gives 0 for an invalid window; passed on, it would scale every size to 0.
    const UINT dpi = getDpiForWindow(window);
    return dpi ? dpi : kDefaultDpi;
}
