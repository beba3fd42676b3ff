// Filling the engine's function tables (storage/core/EngineFunctionTable.h)
// from the engine library loaded at run time.
#pragma once

#include <windows.h>

#include <memory>

#include "storage/core/EngineFunctionTable.h"

// Resolves a whole set from a loaded engine; null when any of the eleven is
// missing, since a partial set could not serve a book.
std::unique_ptr<NarrowEngineFunctions> LoadNarrowEngineFunctions(HMODULE engine);
std::unique_ptr<WideEngineFunctions> LoadWideEngineFunctions(HMODULE engine);
// Null when the engine lacks any of the batch calls.
std::unique_ptr<EngineBatchFunctions> LoadEngineBatchFunctions(HMODULE engine);
// Null when the engine lacks any of the upkeep calls.
std::unique_ptr<EngineMaintenanceFunctions> LoadEngineMaintenanceFunctions(HMODULE engine);
std::unique_ptr<EngineHistoryFunctions> LoadEngineHistoryFunctions(HMODULE engine);
