// One contact as the import hands it on: the six values of an entry and
// where its fax number came from.
#pragma once

#include <array>
#include <string>

#include "HeaderMapping.h"

namespace textcore {

// The values of an entry, in the order the lists show them.
enum EntryValue : int { kValueName, kValueFax, kValueOrganisation, kValuePhone, kValueEmail, kValueMailbox };
constexpr int kEntryValueCount = 6;
using EntryValues = std::array<std::u16string, kEntryValueCount>;

struct Contact {
    EntryValues values;
    FaxSource faxSource = FaxSource::None;
};

}  // namespace textcore
