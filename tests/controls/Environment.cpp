// Process set-up of the controls' test programs (watchdog, resources of this
// executable, common controls, the default language pack).
#include "TestSupport.h"

namespace {
const bool g_environment = nvtest::RegisterGuiEnvironment();
}  // namespace
