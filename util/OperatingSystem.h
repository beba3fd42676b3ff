// OperatingSystem: small system services. All members are static, so they
// can be called with or without an object.
#pragma once

#include <windows.h>

#include "CNvString.h"

class OperatingSystem {
public:
    // True when path names an existing file (not a folder).
    static bool FileExists(const CNvString& path);
    // Loads a module. A bare name ("UxTheme.dll") is taken from the system
    // folder only, so a planted copy beside a document is never loaded; a
    // full path loads that file with its own folder searched for its
    // dependencies. With asDataFile the module is mapped for its resources
    // only. Null on failure.
    static HMODULE LoadModule(const CNvString& path, bool asDataFile);
    // Releases a module from LoadModule; null is ignored.
    static void UnloadModule(HMODULE module);
    // True when visual styles are in force for this program (themes active
    // and the common controls version 6 in use).
    static bool IsUiThemeEnabled();
};
