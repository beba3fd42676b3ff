// What the book access needs from the platform besides the engine's two
// function tables: closing a book's file (the engine has no close call) and
// the system's ANSI code page, in which the old format's texts and file names
// travel. The editor's build fills it from the engine library it loads, the
// native build from the export layer it is linked with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/core/EngineFunctionTable.h"

namespace storagecore {

struct EngineAccess {
    const NarrowEngineFunctions* narrow = nullptr;  // null: old-format books cannot be served
    const WideEngineFunctions* wide = nullptr;
    const EngineBatchFunctions* batch = nullptr;              // null: no batches (each add its own change)
    const EngineMaintenanceFunctions* maintenance = nullptr;  // null: no compaction
    const EngineHistoryFunctions* history = nullptr;          // null: no history kept, no undo
    void (*closeNarrow)(int32_t file) = nullptr;
    void (*closeWide)(int32_t file) = nullptr;
    // Text in the ANSI code page and back; toAnsi drops whole characters
    // from the end until the text fits in maxBytes.
    std::string (*toAnsi)(std::u16string_view text, size_t maxBytes) = nullptr;
    std::u16string (*fromAnsi)(std::string_view bytes) = nullptr;
    // The file name as the narrow set takes it; false when the code page
    // cannot name that file exactly.
    bool (*ansiPath)(std::u16string_view path, std::string* out) = nullptr;
};

}  // namespace storagecore
