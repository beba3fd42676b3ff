#include "OperatingSystem.h"

#include <shlwapi.h>

bool OperatingSystem::FileExists(const CNvString& path) {
    if (path.IsEmpty()) return false;
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HMODULE OperatingSystem::LoadModule(const CNvString& path, bool asDataFile) {
    if (path.IsEmpty()) return nullptr;
    DWORD flags = asDataFile ? LOAD_LIBRARY_AS_DATAFILE : 0;
    bool bareName = path.Find(L'\\') < 0 && path.Find(L'/') < 0;
    if (bareName) {
        HMODULE module = LoadLibraryExW(path, nullptr, flags | LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Systems without the safe search flags report a bad parameter.
        if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
        wchar_t system[MAX_PATH];
        UINT n = GetSystemDirectoryW(system, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return nullptr;
        CNvString full = CNvString(system) + L'\\' + path;
        return LoadLibraryExW(full, nullptr, flags);
    }
    if (!asDataFile) flags |= LOAD_WITH_ALTERED_SEARCH_PATH;
    return LoadLibraryExW(path, nullptr, flags);
}

void OperatingSystem::UnloadModule(HMODULE module) {
    if (module) FreeLibrary(module);
}

bool OperatingSystem::IsUiThemeEnabled() {
    // Asked through a run-time load so the program still starts where the
    // visual styles library is missing.
    HMODULE uxtheme = LoadModule(L"UxTheme.dll", false);
    if (!uxtheme) return false;
    using BoolFn = BOOL(WINAPI*)();
    auto isAppThemed = reinterpret_cast<BoolFn>(reinterpret_cast<void*>(GetProcAddress(uxtheme, "IsAppThemed")));
    auto isThemeActive = reinterpret_cast<BoolFn>(reinterpret_cast<void*>(GetProcAddress(uxtheme, "IsThemeActive")));
    bool themed = isAppThemed && isThemeActive && isAppThemed() && isThemeActive();
    UnloadModule(uxtheme);
    if (!themed) return false;
    // Themes are drawn only by version 6 of the common controls, which a
    // program gets through its manifest redirecting comctl32.dll. Asking the
    // activation context comes first: Wine's version 6 reports 5.81 from
    // DllGetVersion.
    ACTCTX_SECTION_KEYED_DATA redirection = {};
    redirection.cbSize = sizeof redirection;
    if (FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &redirection))
        return true;
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) return false;
    using GetVersionFn = HRESULT(CALLBACK*)(DLLVERSIONINFO*);
    auto getVersion = reinterpret_cast<GetVersionFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
    if (!getVersion) return false;
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof info;
    return SUCCEEDED(getVersion(&info)) && info.dwMajorVersion >= 6;
}
