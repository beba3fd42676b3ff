// Copying a book of the old format into a new book of the current format:
// the new book's name and the rules of a whole copy, one set for the
// editor's database and the command-line program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace storagecore {

// The path of the current-format copy: the old path up to and including the
// dot of its extension, then "xpb"; a name without an extension (a dot in a
// folder's name is none) gets ".xpb".
std::u16string CurrentFormatPath(std::u16string_view oldPath);

// The old book is read to its end, not only as far as one search goes: the
// new book must hold everything the old one held. Ids are 16 bits, so no
// book can hold more records than this; the bound only stops an engine that
// never reports the end.
constexpr std::size_t kMaxConvertedRecords = 0x10000;

// One record of the old book as the copy needs it: its id there, its kind
// and, for a group, the old ids of its members.
struct ConversionItem {
    int oldId = 0;
    bool isGroup = false;
    std::vector<int> members;
};

// Where the copy goes: the new book, inside one batch, so that the copy is
// one change (all of it or nothing).
class ConversionTarget {
public:
    virtual ~ConversionTarget() = default;
    // Adds the record of items[index] (entry or group, as the item says) and
    // gives its id in the new book; false stops the copy.
    virtual bool AddRecord(std::size_t index, int* newId) = 0;
    virtual bool AddMember(int groupId, int memberId) = 0;
};

// Copies every item: the entries first, so that every member exists when its
// group is made, then each group with its members following their entries to
// the new ids. False at the first add that fails, and for a member that is
// no entry of the old book: a copy without it would not be whole.
bool CarryOverRecords(const std::vector<ConversionItem>& items, ConversionTarget& target);

}  // namespace storagecore
