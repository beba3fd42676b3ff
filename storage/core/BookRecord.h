// One entry or group of a book, independent of the engine's two record
// formats: the record type of the book service, which the command line, the
// import and the editor's database all read and write. An entry's six values
// have one shape everywhere below the windows: entryrules::Values.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/core/EntryRules.h"

namespace storagecore {

struct BookRecord {
    int id = 0;  // the engine id, 1 to 0xFFFE
    bool isGroup = false;
    // A group has a name only, its bare name without brackets.
    entryrules::Values values;
    std::vector<uint16_t> members;  // a group's member ids, in order

    std::u16string& Value(entryrules::Field field) { return values[field]; }
    const std::u16string& Value(entryrules::Field field) const { return values[field]; }
};

}  // namespace storagecore
