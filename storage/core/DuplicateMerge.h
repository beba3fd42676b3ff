// The book's side of finding and merging duplicates: the entries and groups
// as the duplicate rules read them, and a merge carried out as one change
// of the book. The editor's Find duplicates dialog and nvpb's merge command
// both come here. Win32-free.
#pragma once

#include <optional>
#include <vector>

#include "storage/core/BookService.h"
#include "storage/core/MergePlan.h"

namespace storagecore {

struct BookContents {
    std::vector<entryrules::BookEntry> entries;  // in the engine's order
    std::vector<entryrules::BookGroup> groups;
};

// Every entry and group of the open book (its search patterns stay).
// Returns the status that ended the reading, 0 when it read them all.
int ReadBookContents(BookService& book, BookContents* contents);

// The entry of the open book that is the same contact as these values
// (other than `except`, the entry being changed), for the question asked
// before an entry is saved. Nothing when there is none, and nothing when the
// book's own rule (the same name with the same fax number as stored)
// refuses the values already: the engine tells that itself, as it always
// has. *status: 0, or why the book could not be read.
std::optional<entryrules::BookEntry> FindOtherSameContact(BookService& book, const entryrules::Values& values,
                                                          std::optional<int32_t> except,
                                                          const entryrules::DialingLocation& location, int* status);

// Carries out a ready plan in one batch of the engine: the other records
// removed (which drops their memberships), the kept record given the merged
// values, and the kept record added to the groups that held one of the
// others. All of it is written with one commit, or nothing is: the status
// is the first that failed (87 for a plan that is not ready or a batch open
// already; 2 when a record of the plan is gone meanwhile).
int ApplyMerge(BookService& book, const entryrules::MergePlan& plan);

}  // namespace storagecore
