// Functions of system libraries that only some commands need, found when
// first called. Under Wine the printer spooler, the common dialogs and OLE
// each take tens of milliseconds to load with what they import; imported by
// the program they would be paid at every start, before the first window.
#pragma once

#include <windows.h>

// The function's address in the system library, or null when either is
// missing. The library stays loaded for the life of the process.
FARPROC FindSystemFunction(const wchar_t* library, const char* name);

// The same, typed: SystemFunction<decltype(&OpenPrinterW)>(L"winspool.drv",
// "OpenPrinterW").
template <class Function>
Function SystemFunction(const wchar_t* library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(FindSystemFunction(library, name)));
}
