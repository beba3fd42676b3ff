// A set of UTF-16 values, judged by the whole value: the characters a field
// accepts. A set is written the way the language texts 1618 and 1619 list
// the characters of a fax number and a mailbox: "\" takes the next character
// literally, "a-z" names a range, and a hyphen at either end names itself.
// Win32-free; the entry dialog's filters, the list, the import and the
// command line all judge characters with it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace entryrules {

class CharacterSet {
public:
    // Empty.
    CharacterSet();
    // Every UTF-16 value (surrogate halves included, so that a character
    // beyond the basic plane arrives whole).
    static CharacterSet All();
    // The characters that the list names.
    static CharacterSet Listed(std::u16string_view list);

    // Adds (allowed true) or removes (allowed false) the characters the
    // list names.
    void Change(std::u16string_view list, bool allowed);

    bool Contains(char16_t c) const { return (m_bits[c / 64] >> (c % 64)) & 1u; }
    bool ContainsAll(std::u16string_view text) const;

private:
    void Set(char16_t c, bool allowed);

    std::vector<uint64_t> m_bits;  // one bit per UTF-16 value
};

}  // namespace entryrules
