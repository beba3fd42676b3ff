// How many columns of a terminal a text takes, so the table's columns line
// up whatever script a name is in: East Asian wide and fullwidth characters
// and emoji take two, combining marks and other zero-width characters none,
// everything else one. A terminal's own table may differ in a rare case; the
// common scripts agree.
#pragma once

#include <cstddef>
#include <string_view>

namespace nvpb {

// The columns of one character (a code point, not a UTF-16 unit).
int CharacterWidth(char32_t c);
// The columns of a text; a lone surrogate counts as one (a terminal shows a
// replacement character for it).
std::size_t DisplayWidth(std::u16string_view text);

}  // namespace nvpb
