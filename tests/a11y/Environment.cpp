// Process set-up of the accessibility tests: the program's resources are linked
// into this executable, the language pack is the one built beside it, and a
// watchdog bounds the whole run.
#include "TestSupport.h"
#include "app/AppState.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

namespace {

class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        nvtest::GuiSetup setup;
        setup.watchdogMilliseconds = 150 * 1000;
        nvtest::SetUpGuiProcess(setup);
        g_appTitle = TextResourceLoader::LoadStringW(IDS_APP_TITLE);
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace
