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
enum TextField : unsigned { kName, kFax, kOrganisation, kUnusedField, kMailbox, kPhone, kEmail, kTextFieldCount };
constexpr unsigned kUserFieldCount = 5;

// Longest text of each field without its terminator: UTF-16 units in the
// current format, ANSI bytes in the old one. These are the caller's buffer
// sizes (32, 47, 60) less the terminator.
constexpr unsigned kTextLimit[kTextFieldCount] = {31, 46, 59, 59, 59, 59, 59};

constexpr unsigned kMaxRecords = 1000;
constexpr unsigned kMaxMembers = 1000;

// Ids 0, 255 and 0xFFFF mean "none" or "by name" to callers.
inline bool IsValidId(uint32_t id) {
    return id != 0 && id != 255 && id < 0xFFFF;
}

struct Record {
    uint16_t id = 0;
    uint8_t kind = kKindEntry;
    // Bytes this record's put takes in a frame; set when it is encoded or read.
    uint32_t storedBytes = 0;
    std::vector<uint16_t> members;  // groups only: member entry ids, in the order added

    std::u16string_view Text(unsigned field) const {
        size_t start = field == 0 ? 0 : end_[field - 1];
        return std::u16string_view(data_).substr(start, end_[field] - start);
    }
    void SetText(unsigned field, std::u16string_view text);
    // Sets all texts at once with one allocation.
    void SetTexts(const std::u16string_view (&texts)[kTextFieldCount]);

    // Folded name, organisation, fax number and e-mail address separated by
    // NUL units: what searches look at. Valid after Seal.
    std::u16string_view Haystack() const { return std::u16string_view(data_).substr(end_[kTextFieldCount - 1]); }
    // The folded name, which the duplicate test compares.
    std::u16string_view FoldedName() const { return Haystack().substr(0, end_[kName]); }
    // Builds the search text; call after the texts are final.
    void Seal();

private:
    // The texts one after another, then the search text: one allocation per
    // record keeps a book of 1000 records quick to read and small.
    std::u16string data_;
    uint16_t end_[kTextFieldCount] = {};
};

using RecordPtr = std::shared_ptr<const Record>;

}  // namespace pbcore
