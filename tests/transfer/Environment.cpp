// Process set-up of the transfer test programs. The HTML Help viewer trips
// over windows no window manager handles (an X error ends the process), so
// the program that opens real help keeps its windows managed.
#include "TestSupport.h"

namespace {
nvtest::GuiSetup Setup() {
    nvtest::GuiSetup setup;
#ifdef NV_TEST_MANAGED_WINDOWS
    setup.managedWindows = true;
#endif
    return setup;
}
const bool g_environment = nvtest::RegisterGuiEnvironment(Setup());
}  // namespace
