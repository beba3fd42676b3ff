// When two entries are one contact, and the sets of likely duplicates in a
// book. Two entries are the same contact when their names fold alike
// (NameFold.h) and their fax numbers are one number (FaxNumber.h). A shared
// fax number alone is never a duplicate: one office fax serves many names.
// The book's engine keeps its own, narrower rule (same name and same fax
// number as stored); this one finds what that rule lets through.
// Win32-free; the entry dialog, the import and the command line call it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/core/EntryRules.h"
#include "storage/core/FaxNumber.h"

namespace entryrules {

// One entry of the book (groups are not contacts).
struct BookEntry {
    int32_t id = 0;
    Values values;
};

// One group of the book with the ids of its members.
struct BookGroup {
    int32_t id = 0;
    std::vector<int32_t> members;
};

// What an entry is compared by, made once per entry.
struct ContactKey {
    std::u32string name;  // the folded name, or the name as written when it folds to nothing
    std::u16string fax;   // FaxKey of the fax number
};
ContactKey KeyOf(const Values& values, const DialingLocation& location);
std::u32string NameKey(std::u16string_view name);

bool IsSameContact(const Values& a, const Values& b, const DialingLocation& location);

// Why a set is offered; the front ends show the texts.
enum class DuplicateReason {
    kSameNameAndFax,        // "same name and fax number, written differently"
    kSameNameDifferentFax,  // "same name, different fax numbers"
};

struct DuplicateSet {
    DuplicateReason reason;
    std::vector<int32_t> ids;  // ascending, at least two
};

// Every set of likely duplicates: for each name held by more than one
// entry, one set per fax number that those entries share, and, when they
// have more than one fax number between them, one set of all of them with
// the reason kSameNameDifferentFax (so an entry may be in two sets). In the
// order of their names, then their fax numbers.
std::vector<DuplicateSet> FindDuplicateSets(const std::vector<BookEntry>& entries, const DialingLocation& location);

}  // namespace entryrules
