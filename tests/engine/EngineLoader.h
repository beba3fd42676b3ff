// Loads nvfpd02.dll from the test's own folder and resolves all 22 exports,
// as the phone book database does.
#pragma once

#include <windows.h>

#include "nvfpd02.h"

struct EngineApi {
#define NV_ENGINE_SLOT(name, ret, args) PFN_##name name = nullptr;
    NVFPD02_EXPORTS(NV_ENGINE_SLOT)
    NVFPD02_BATCH_EXPORTS(NV_ENGINE_SLOT)
    NVFPD02_MAINTENANCE_EXPORTS(NV_ENGINE_SLOT)
#undef NV_ENGINE_SLOT
    HMODULE module = nullptr;
    int resolved = 0;             // of the 22
    int batchResolved = 0;        // of the batch calls
    int maintenanceResolved = 0;  // of the upkeep calls
};

// The process-wide engine; module stays null when the DLL is missing.
const EngineApi& Engine();
