#pragma once
#include <windows.h>

// Instance of the program; every resource, icon and dialog template comes
// from it. Set by WinMain (tests set it to their own executable, into which
// the resources are linked).
extern HINSTANCE g_hInstance;

// The module the templates and pictures are loaded from: g_hInstance once it
// is set, else the executable itself.
inline HINSTANCE ProgramInstance() {
    return g_hInstance ? g_hInstance : GetModuleHandleW(nullptr);
}
