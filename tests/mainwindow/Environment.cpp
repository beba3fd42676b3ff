// Process set-up of the main window tests: the program's resources are linked
// into this executable, the language pack is the one built beside it.
#include "app/AppState.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <cstdio>

namespace {

// A window that never closes would hang the whole run; this ends the
// process instead.
DWORD WINAPI Watchdog(void*) {
    Sleep(150 * 1000);
    fprintf(stderr, "watchdog: the main window tests hung, terminating\n");
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
        g_hInstance = GetModuleHandleW(nullptr);
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&init);
        TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
        g_appTitle = TextResourceLoader::LoadStringW(IDS_APP_TITLE);
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace
