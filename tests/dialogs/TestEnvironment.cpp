// Process set-up of the dialog tests: the program's resources are linked into
// this executable, the language pack and the engine are the ones built beside
// it. A watchdog ends the process when one test runs too long, so a dialog
// that never closes fails the run instead of hanging it.
#include "TestSupport.h"
#include "app/AppState.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Under a loaded machine a dialog test takes seconds (every dialog that
// hides waits for the X server); this is far beyond any of them.
constexpr DWORD kLongestTestMs = 120 * 1000;

// A watchdog for each test, so the one that hangs is the one that fails.
class TestWatchdog : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        m_watchdog = std::make_unique<nvtest::Watchdog>(kLongestTestMs);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_watchdog.reset(); }
    std::unique_ptr<nvtest::Watchdog> m_watchdog;
};

class DialogsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::testing::UnitTest::GetInstance()->listeners().Append(new TestWatchdog);
        nvtest::GuiSetup setup;
        setup.watchdogMilliseconds = 0;
        nvtest::SetUpGuiProcess(setup);
        g_appTitle = TextResourceLoader::LoadStringW(IDS_APP_TITLE);
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

}  // namespace
