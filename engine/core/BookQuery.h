// Read-only questions about a book state.
#pragma once

#include <string>
#include <vector>

#include "BookFormat.h"

namespace pbcore {

// The record with this name (compared folded) and fax number (compared
// exactly), entries before groups; -1 when there is none.
int FindByNameAndFax(const Book& book, std::u16string_view name, std::u16string_view fax);

// The first record at or after index `from` that every pattern matches
// (patterns already folded); -1 when there is none. No pattern matches all.
int NextMatch(const Book& book, const std::vector<std::u16string>& foldedPatterns, size_t from);

}  // namespace pbcore
