#include "SystemFunction.h"

#include "OperatingSystem.h"

FARPROC FindSystemFunction(const wchar_t* library, const char* name) {
    // Loaded from the system folder only, never beside the program; kept,
    // since the function is kept by the caller.
    HMODULE module = OperatingSystem::LoadModule(library, false);
    return module ? GetProcAddress(module, name) : nullptr;
}
