// Filling the engine's function tables (storage/core/EngineFunctionTable.h)
// from the engine library loaded at run time.
#pragma once

#include <windows.h>

#include <memory>

#include "storage/core/EngineFunctionTable.h"

// The engine's batch calls (begin, add and commit per set; membership and
// end shared): many adds committed as one change with one durable write.
struct EngineBatchFunctions {
#define NV_BATCH_SLOT(name, ret, args) PFN_##name name = nullptr;
    NVFPD02_BATCH_EXPORTS(NV_BATCH_SLOT)
#undef NV_BATCH_SLOT
};

// Resolves a whole set from a loaded engine; null when any of the eleven is
// missing, since a partial set could not serve a book.
std::unique_ptr<NarrowEngineFunctions> LoadNarrowEngineFunctions(HMODULE engine);
std::unique_ptr<WideEngineFunctions> LoadWideEngineFunctions(HMODULE engine);
// Null when the engine lacks any of the batch calls.
std::unique_ptr<EngineBatchFunctions> LoadEngineBatchFunctions(HMODULE engine);
