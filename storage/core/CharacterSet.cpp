/*
 * Keeps a set of UTF-16 values as a bitmap, so testing a character costs one shift however many
 * are allowed. All and Listed build on the empty set, and Change reads a list and sets or clears
 * bits through Set, so successive calls refine the same set.
 */
#include "storage/core/CharacterSet.h"

namespace entryrules {

namespace {
constexpr std::size_t kWords = 0x10000 / 64;
}

CharacterSet::CharacterSet() : m_bits(kWords, 0) {}

CharacterSet CharacterSet::All() {
    CharacterSet set;
    for (uint64_t& word : set.m_bits) word = ~uint64_t{0};
    return set;
}

CharacterSet CharacterSet::Listed(std::u16string_view list) {
    CharacterSet set;
    set.Change(list, true);
    return set;
}

void CharacterSet::Set(char16_t c, bool allowed) {
    const uint64_t bit = uint64_t{1} << (c % 64);
    if (allowed)
        m_bits[c / 64] |= bit;
    else
        m_bits[c / 64] &= ~bit;
}

void CharacterSet::Change(std::u16string_view list, bool allowed) {
    const std::size_t length = list.size();
    char16_t previous = 0;  // the character named last: where a range starts
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = list[i];
        // A backslash at the very end has nothing to escape and falls through to name itself.
        if (c == u'\\' && i + 1 < length) {
            previous = list[++i];
            Set(previous, allowed);
        } else if (c == u'-' && i > 0 && i + 1 < length) {
            // The range's first character was named by itself already; a
            // range written backwards names only its last character.
            const char16_t last = list[++i];
            // For a-d, a is set already, the loop sets b and c, and d follows. The unsigned
            // counter cannot wrap at 0xFFFF as a char16_t would.
            for (unsigned code = previous + 1u; code < last; ++code) Set(static_cast<char16_t>(code), allowed);
            Set(last, allowed);
            previous = last;
        } else {
            previous = c;
            Set(previous, allowed);
        }
    }
}

bool CharacterSet::ContainsAll(std::u16string_view text) const {
    for (char16_t c : text) {
        if (!Contains(c)) return false;
    }
    return true;
}

}  // namespace entryrules
