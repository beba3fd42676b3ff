// Process set-up of the dialog tests: the program's resources are linked into
// this executable, the language pack and the engine are the ones built beside
// it. A watchdog ends the process when one test runs too long, so a dialog
// that never closes fails the run instead of hanging it.
#include "app/AppState.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

// Under a loaded machine a dialog test takes seconds (every dialog that
// hides waits for the X server); this is far beyond any of them.
constexpr DWORD kLongestTestMs = 120 * 1000;

std::atomic<DWORD> g_testStarted{0};
std::string g_testName;

DWORD WINAPI Watchdog(void*) {
    for (;;) {
        Sleep(1000);
        const DWORD started = g_testStarted.load();
        if (started && GetTickCount() - started > kLongestTestMs) {
            fprintf(stderr, "watchdog: %s hung, terminating\n", g_testName.c_str());
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }
}

class TestClock : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        g_testName = std::string(info.test_suite_name()) + "." + info.name();
        g_testStarted = GetTickCount() | 1;
    }
    void OnTestEnd(const ::testing::TestInfo&) override { g_testStarted = 0; }
};

class DialogsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::testing::UnitTest::GetInstance()->listeners().Append(new TestClock);
        CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
        g_hInstance = GetModuleHandleW(nullptr);
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&init);
        TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
        g_appTitle = TextResourceLoader::LoadStringW(IDS_APP_TITLE);
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

}  // namespace
