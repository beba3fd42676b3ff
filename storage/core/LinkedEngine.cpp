/*
 * Gathers the engine functions linked into the program into one table of pointers, so that callers
 * reach them through EngineAccess. LinkedEngine fills the five function tables first and then an
 * access record that points at them and at the local helpers for closing files and converting
 * text. All of it is built on the first call and kept in static storage, so the returned reference
 * stays valid.
 */
#include "storage/core/LinkedEngine.h"

#include <unistd.h>

#include "engine/dll/AcpCodec.h"

namespace storagecore {

namespace {

// Drops the result of close, so a failed close goes unreported.
void CloseDescriptor(int32_t file) {
    close(file);
}

std::string ToAnsi(std::u16string_view text, size_t maxBytes) {
    return SystemAnsiCodec().Encode(text, maxBytes);
}

std::u16string FromAnsi(std::string_view bytes) {
    return SystemAnsiCodec().Decode(bytes);
}

// A name the code page holds exactly, or none: a lossy name would open
// another file.
bool AnsiPath(std::u16string_view path, std::string* out) {
    *out = ToAnsi(path, path.size() * 4);
    // Decoding the bytes again shows whether the encoding lost anything. *out is overwritten even
    // when the answer is false, so use it only after true.
    return !path.empty() && FromAnsi(*out) == path;
}

}  // namespace

const EngineAccess& LinkedEngine() {
    // These lists are filled by position: their order must follow the members of the function
    // structs.
    static const WideEngineFunctions wide = {
        WPbCreatePhonebook, WPbOpenPhonebook, WPbFreePBE,     WPbFindFirstOrNext, WPbFindFirstOrNext2, WPbAddEntry,
        WPbGetEntry,        WPbAddToGroup,    WPbModifyEntry, WPbRemoveEntry,     WPbRemoveFromGroup};
    static const NarrowEngineFunctions narrow = {
        PbCreatePhonebook, PbOpenPhonebook, PbFreePBE,     PbFindFirstOrNext, PbFindFirstOrNext2, PbAddEntry,
        PbGetEntry,        PbAddToGroup,    PbModifyEntry, PbRemoveEntry,     PbRemoveFromGroup};
    static const EngineBatchFunctions batch = [] {
        EngineBatchFunctions b;
// The export list expands this once per function, so each member is bound to the function of the
// same name.
#define NV_BATCH_LINK(name, ret, args) b.name = name;
        NVFPD02_BATCH_EXPORTS(NV_BATCH_LINK)
#undef NV_BATCH_LINK
        return b;
    }();
    static const EngineMaintenanceFunctions maintenance = [] {
        EngineMaintenanceFunctions m;
#define NV_MAINTENANCE_LINK(name, ret, args) m.name = name;
        NVFPD02_MAINTENANCE_EXPORTS(NV_MAINTENANCE_LINK)
#undef NV_MAINTENANCE_LINK
        return m;
    }();
    static const EngineHistoryFunctions history = [] {
        EngineHistoryFunctions h;
#define NV_HISTORY_LINK(name, ret, args) h.name = name;
        NVFPD02_HISTORY_EXPORTS(NV_HISTORY_LINK)
#undef NV_HISTORY_LINK
        return h;
    }();
    static const EngineAccess access = [] {
        EngineAccess a;
        a.wide = &wide;
        a.narrow = &narrow;
        a.batch = &batch;
        a.maintenance = &maintenance;
        a.history = &history;
        a.closeWide = CloseDescriptor;
        a.closeNarrow = CloseDescriptor;
        a.toAnsi = ToAnsi;
        a.fromAnsi = FromAnsi;
        a.ansiPath = AnsiPath;
        return a;
    }();
    return access;
}

}  // namespace storagecore
