// One entry or group as the storage core holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pbcore {

enum class Format : uint8_t { Narrow = 0, Wide = 1 };

enum : uint8_t { kKindEntry = 1, kKindGroup = 2 };

// Texts of a record: name, fax number and the five user fields.
enum TextField : unsigned {
    kName, kFax, kOrganisation, kUnusedField, kMailbox, kPhone, kEmail, kTextFieldCount
};
constexpr unsigned kUserFieldCount = 5;

// Longest text of each field without its terminator: UTF-16 units in the
// current format, ANSI bytes in the old one. These are the caller's buffer
// sizes (32, 47, 60) less the terminator.
constexpr unsigned kTextLimit[kTextFieldCount] = {31, 46, 59, 59, 59, 59, 59};

constexpr unsigned kMaxRecords = 1000;
constexpr unsigned kMaxMembers = 1000;

// Ids 0, 255 and 0xFFFF mean "none" or "by name" to callers.
inline bool IsValidId(uint32_t id) { return id != 0 && id != 255 && id < 0xFFFF; }

struct Record {
    uint16_t id = 0;
    uint8_t kind = kKindEntry;
    std::u16string text[kTextFieldCount];
    std::vector<uint16_t> members;  // groups only: member entry ids, in the order added

    // Folded name, organisation, fax number and e-mail address separated by
    // NUL units: what searches and the duplicate test look at. The folded
    // name comes first, nameLength units long. Set by Seal.
    std::u16string haystack;
    size_t nameLength = 0;
    // Bytes this record's put takes in a frame; set when it is encoded or read.
    uint32_t storedBytes = 0;

    std::u16string_view FoldedName() const { return std::u16string_view(haystack).substr(0, nameLength); }
    // Builds the derived search text; call after the texts are final.
    void Seal();
};

using RecordPtr = std::shared_ptr<const Record>;

}  // namespace pbcore
