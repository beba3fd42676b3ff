// EngineFunctions: the eleven entry points of one function set of the phone
// book engine, in the engine's slot order. The wide set serves the current
// format (".xpb"), the narrow set the old format (".pb"). No Win32 here: the
// editor fills the tables from the engine library it loads, the native
// command-line program from the export layer it is linked with.
#pragma once

#include "engine/include/nvfpd02.h"

template <class Header, class Entry, class Char>
struct EngineFunctions {
    int(NVFPD02_CALL* CreatePhonebook)(Header*, const Char*, int*);
    int(NVFPD02_CALL* OpenPhonebook)(Header*, const Char*, int, int*);
    int(NVFPD02_CALL* FreePBE)(Header*, Entry*);
    int(NVFPD02_CALL* FindFirstOrNext)(Header*, Entry*, PbSearchPatternList, int*);
    int(NVFPD02_CALL* FindFirstOrNext2)(Header*, Entry*, PbSearchPatternList, int*, int*);
    int(NVFPD02_CALL* AddEntry)(Header*, Entry*, int*);
    int(NVFPD02_CALL* GetEntry)(Header*, Entry*, const Char*, const Char*, int, int*);
    int(NVFPD02_CALL* AddToGroup)(Header*, int, int, int*);
    int(NVFPD02_CALL* ModifyEntry)(Header*, int, Entry*, int*);
    int(NVFPD02_CALL* RemoveEntry)(Header*, int, int*);
    int(NVFPD02_CALL* RemoveFromGroup)(Header*, int, int, int*);
};

using NarrowEngineFunctions = EngineFunctions<PB, PBE, char>;
using WideEngineFunctions = EngineFunctions<WPB, WPBE, PbWChar>;

// The engine's batch calls (begin, add and commit per set; membership and
// end shared): many adds committed as one change with one durable write.
struct EngineBatchFunctions {
#define NV_BATCH_SLOT(name, ret, args) PFN_##name name = nullptr;
    NVFPD02_BATCH_EXPORTS(NV_BATCH_SLOT)
#undef NV_BATCH_SLOT
};

// The engine's upkeep of a book file: compaction, one call per set.
struct EngineMaintenanceFunctions {
#define NV_MAINTENANCE_SLOT(name, ret, args) PFN_##name name = nullptr;
    NVFPD02_MAINTENANCE_EXPORTS(NV_MAINTENANCE_SLOT)
#undef NV_MAINTENANCE_SLOT
};

// The book's history of changes and the batch calls an undo needs.
struct EngineHistoryFunctions {
#define NV_HISTORY_SLOT(name, ret, args) PFN_##name name = nullptr;
    NVFPD02_HISTORY_EXPORTS(NV_HISTORY_SLOT)
#undef NV_HISTORY_SLOT
};
