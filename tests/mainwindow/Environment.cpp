// Process set-up of the main window tests: the program's resources are linked
// into this executable, the language pack is the one built beside it.
#include "app/AppState.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <cstdio>
#include <string>

namespace {

// A window that never closes would hang the whole run; this ends the
// process instead.
DWORD WINAPI Watchdog(void*) {
    Sleep(400 * 1000);
    fprintf(stderr, "watchdog: the main window tests hung, terminating\n");
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

// Under Xvfb there is no window manager, and Wine waits about two seconds
// for one each time a managed window is hidden, which makes every dialog a
// test opens cost that long. Wine's per-program setting "Managed"="N" makes
// this executable's windows unmanaged; Wine reads it when the process
// starts, so the first run writes it and starts itself once more.
class UnmanagedWindows {
public:
    UnmanagedWindows() {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        const wchar_t* name = wcsrchr(path, L'\\');
        name = name ? name + 1 : path;
        const std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\X11 Driver";
        wchar_t value[8] = {};
        DWORD size = sizeof(value);
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", RRF_RT_REG_SZ, nullptr, value, &size) ==
            ERROR_SUCCESS)
            return;
        HKEY handle;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                            nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExW(handle, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"), 2 * sizeof(wchar_t));
        RegCloseKey(handle);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        std::wstring line = GetCommandLineW();
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
            return;
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        ExitProcess(code);
    }
};
const UnmanagedWindows g_unmanaged;

class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
        g_hInstance = GetModuleHandleW(nullptr);
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&init);
        TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
        g_appTitle = TextResourceLoader::LoadStringW(1287);
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace
