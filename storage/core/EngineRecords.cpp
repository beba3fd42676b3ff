/*
 * Allocates each engine record as the head of a larger block that also keeps its sizes, its member
 * buffer and the pointers to its field buffers. Callers hold only the record's address; clearing,
 * deleting and the size queries cast it back to the block, so they work only on records made here.
 * One set of templates serves both formats, and the plain functions at the end bind it to a record
 * and character type.
 */
#include "storage/core/EngineRecords.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

// One allocation per record; the record comes first so that the block can be
// found again from the record's address.
template <class Record, class Char>
struct EntryBlock {
    Record record;
    unsigned madeFor;
    unsigned capacity;
    Char** fieldPointers;
    Char* fieldData;
    uint16_t members[PB_MAX_MEMBERS];
};

template <class Record, class Char>
EntryBlock<Record, Char>* BlockOf(const Record* entry) {
    // A standard-layout object shares its address with its first member, which is what makes the
    // cast valid. A virtual function in the block would end that, and record has to stay ahead of
    // the other members.
    static_assert(std::is_standard_layout<EntryBlock<Record, Char>>::value,
                  "the record must be the block's first member");
    return reinterpret_cast<EntryBlock<Record, Char>*>(const_cast<Record*>(entry));
}

template <class Record, class Char>
void Clear(Record* entry) {
    EntryBlock<Record, Char>* block = BlockOf<Record, Char>(entry);
    entry->id = 0;
    entry->memberCount = 0;
    entry->kind = PB_KIND_ENTRY;
    std::memset(entry->name, 0, sizeof(entry->name));
    std::memset(entry->fax, 0, sizeof(entry->fax));
    // The field buffers are one allocation, so a single call clears them all. The pointers stay,
    // which lets the record be used again; old member ids stay too, but the count of 0 puts them
    // out of use.
    std::memset(block->fieldData, 0, sizeof(Char) * PB_FIELD_UNITS * block->capacity);
}

template <class Record, class Char>
Record* New(unsigned fieldCount) {
    auto* block = new EntryBlock<Record, Char>();
    block->madeFor = fieldCount;
    // A count of 2 still gets five buffers while madeFor keeps the 2; a count of 8 gets eight.
    block->capacity = std::max<unsigned>(fieldCount, PB_USER_FIELDS);
    block->fieldPointers = new Char*[block->capacity];
    block->fieldData = new Char[static_cast<size_t>(block->capacity) * PB_FIELD_UNITS]();
    for (unsigned i = 0; i < block->capacity; ++i)
        block->fieldPointers[i] = block->fieldData + static_cast<size_t>(i) * PB_FIELD_UNITS;
    block->record.fields = block->fieldPointers;
    block->record.members = block->members;
    Clear<Record, Char>(&block->record);
    return &block->record;
}

template <class Record, class Char>
void Delete(Record* entry) {
    if (!entry) return;
    EntryBlock<Record, Char>* block = BlockOf<Record, Char>(entry);
    // The arrays are freed before the block because the block holds their addresses. Its own
    // copies are used, so a changed record.fields does not matter here.
    delete[] block->fieldData;
    delete[] block->fieldPointers;
    delete block;
}

}  // namespace

PBE* NewPBE(unsigned fieldCount) {
    return New<PBE, char>(fieldCount);
}
WPBE* NewWPBE(unsigned fieldCount) {
    return New<WPBE, PbWChar>(fieldCount);
}
void DeletePBE(PBE* entry) {
    Delete<PBE, char>(entry);
}
void DeleteWPBE(WPBE* entry) {
    Delete<WPBE, PbWChar>(entry);
}
unsigned MadeForFieldCount(const PBE* entry) {
    return BlockOf<PBE, char>(entry)->madeFor;
}
unsigned MadeForFieldCount(const WPBE* entry) {
    return BlockOf<WPBE, PbWChar>(entry)->madeFor;
}
unsigned FieldCapacity(const PBE* entry) {
    return BlockOf<PBE, char>(entry)->capacity;
}
unsigned FieldCapacity(const WPBE* entry) {
    return BlockOf<WPBE, PbWChar>(entry)->capacity;
}
void ClearPBE(PBE* entry) {
    Clear<PBE, char>(entry);
}
void ClearWPBE(WPBE* entry) {
    Clear<WPBE, PbWChar>(entry);
}
