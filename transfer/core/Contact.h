// One contact as the import hands it on: the six values of an entry and
// where its fax number came from.
#pragma once

#include <array>
#include <string>

#include "HeaderMapping.h"
#include "storage/core/EntryRules.h"

namespace textcore {

// The values of an entry, in the order the lists show them: the one shape of
// an entry's values, the entry rules' (and the book service's).
enum EntryValue : int {
    kValueName = entryrules::kName,
    kValueFax = entryrules::kFax,
    kValueOrganisation = entryrules::kOrganisation,
    kValuePhone = entryrules::kPhone,
    kValueEmail = entryrules::kEmail,
    kValueMailbox = entryrules::kMailbox
};
constexpr int kEntryValueCount = entryrules::kFieldCount;
using EntryValues = entryrules::Values;

struct Contact {
    EntryValues values;
    FaxSource faxSource = FaxSource::None;
};

}  // namespace textcore
