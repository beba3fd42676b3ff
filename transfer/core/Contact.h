// One contact as the import hands it on: the six values of an entry and
// where its fax number came from.
#pragma once

#include <array>
#include <string>

#include "HeaderMapping.h"
#include "storage/core/EntryRules.h"

namespace textcore {

// The values of an entry, in the order the lists show them.
enum EntryValue : int { kValueName, kValueFax, kValueOrganisation, kValuePhone, kValueEmail, kValueMailbox };
constexpr int kEntryValueCount = 6;
// The one shape of an entry's values: the entry rules' (and the book
// service's), so an imported row goes to the book as it stands.
using EntryValues = entryrules::Values;
static_assert(int{kValueMailbox} == int{entryrules::kMailbox} && kEntryValueCount == entryrules::kFieldCount,
              "the entry rules' order of the values");

struct Contact {
    EntryValues values;
    FaxSource faxSource = FaxSource::None;
};

}  // namespace textcore
