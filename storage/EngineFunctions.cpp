/*
 * Fills tables of typed function pointers from the exports of a loaded engine module, looked up by
 * name. The two older sets run through one template that pairs eleven names with eleven table
 * members by position; the batch, maintenance and history sets expand an export list, so that one
 * macro entry gives both the name and the member. A set is handed out whole or as null, and the
 * caller owns the table. The pointers lead into the module, so it must stay loaded for as long as
 * a table is used.
 */
#include "storage/EngineFunctions.h"

namespace {

// Leaves slot untouched when the export is missing, so a caller has to look at the result before
// using the pointer. Nothing checks that F matches the export's real signature.
template <class F>
bool Resolve(HMODULE engine, const char* name, F& slot) {
    FARPROC proc = GetProcAddress(engine, name);
    if (!proc) return false;
    // Through a plain function pointer type: the engine's exports have their
    // own signatures, which FARPROC does not describe.
    slot = reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
    return true;
}

// The order of names is the contract here: names[4] must be the export meant for FindFirstOrNext2.
// Two names swapped in an array would still compile and resolve, and calls would then go through a
// pointer of the wrong type.
template <class Table>
std::unique_ptr<Table> LoadTable(HMODULE engine, const char* const (&names)[11]) {
    if (!engine) return nullptr;
    auto table = std::make_unique<Table>();
    // The chain stops at the first missing export; the partly filled table is then freed on
    // return.
    bool complete = Resolve(engine, names[0], table->CreatePhonebook) &&
                    Resolve(engine, names[1], table->OpenPhonebook) && Resolve(engine, names[2], table->FreePBE) &&
                    Resolve(engine, names[3], table->FindFirstOrNext) &&
                    Resolve(engine, names[4], table->FindFirstOrNext2) && Resolve(engine, names[5], table->AddEntry) &&
                    Resolve(engine, names[6], table->GetEntry) && Resolve(engine, names[7], table->AddToGroup) &&
                    Resolve(engine, names[8], table->ModifyEntry) && Resolve(engine, names[9], table->RemoveEntry) &&
                    Resolve(engine, names[10], table->RemoveFromGroup);
    if (!complete) return nullptr;
    return table;
}

const char* const kNarrowNames[11] = {
    "PbCreatePhonebook", "PbOpenPhonebook", "PbFreePBE",     "PbFindFirstOrNext", "PbFindFirstOrNext2", "PbAddEntry",
    "PbGetEntry",        "PbAddToGroup",    "PbModifyEntry", "PbRemoveEntry",     "PbRemoveFromGroup",
};

const char* const kWideNames[11] = {
    "WPbCreatePhonebook",  "WPbOpenPhonebook", "WPbFreePBE",         "WPbFindFirstOrNext",
    "WPbFindFirstOrNext2", "WPbAddEntry",      "WPbGetEntry",        "WPbAddToGroup",
    "WPbModifyEntry",      "WPbRemoveEntry",   "WPbRemoveFromGroup",
};

}  // namespace

std::unique_ptr<NarrowEngineFunctions> LoadNarrowEngineFunctions(HMODULE engine) {
    return LoadTable<NarrowEngineFunctions>(engine, kNarrowNames);
}

std::unique_ptr<WideEngineFunctions> LoadWideEngineFunctions(HMODULE engine) {
    return LoadTable<WideEngineFunctions>(engine, kWideNames);
}

std::unique_ptr<EngineBatchFunctions> LoadEngineBatchFunctions(HMODULE engine) {
    if (!engine) return nullptr;
    auto table = std::make_unique<EngineBatchFunctions>();
    bool complete = true;
// Resolve stands left of && so that it runs for every entry, even after one has failed; a single
// miss keeps complete false to the end. #name is the export looked up, table->name the member that
// takes it.
#define NV_BATCH_RESOLVE(name, ret, args) complete = Resolve(engine, #name, table->name) && complete;
    NVFPD02_BATCH_EXPORTS(NV_BATCH_RESOLVE)
#undef NV_BATCH_RESOLVE
    if (!complete) return nullptr;
    return table;
}

std::unique_ptr<EngineMaintenanceFunctions> LoadEngineMaintenanceFunctions(HMODULE engine) {
    if (!engine) return nullptr;
    auto table = std::make_unique<EngineMaintenanceFunctions>();
    bool complete = true;
#define NV_MAINTENANCE_RESOLVE(name, ret, args) complete = Resolve(engine, #name, table->name) && complete;
    NVFPD02_MAINTENANCE_EXPORTS(NV_MAINTENANCE_RESOLVE)
#undef NV_MAINTENANCE_RESOLVE
    if (!complete) return nullptr;
    return table;
}

std::unique_ptr<EngineHistoryFunctions> LoadEngineHistoryFunctions(HMODULE engine) {
    if (!engine) return nullptr;
    auto table = std::make_unique<EngineHistoryFunctions>();
    bool complete = true;
#define NV_HISTORY_RESOLVE(name, ret, args) complete = Resolve(engine, #name, table->name) && complete;
    NVFPD02_HISTORY_EXPORTS(NV_HISTORY_RESOLVE)
#undef NV_HISTORY_RESOLVE
    if (!complete) return nullptr;
    return table;
}
