// The search patterns a search text gives: the one rule both the editor's
// search box and the command line's --search follow, so a pattern finds the
// same records in either.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace storagecore {

// The longest pattern the engine takes, in UTF-16 units (its buffer less the
// terminator).
constexpr size_t kMaxPatternUnits = 31;

// White space is trimmed from both ends; runs of blanks collapse to one and
// every blank becomes "*"; "*" is appended unless the text ends with one; the
// text is cut after every "*" and each piece other than a lone "*" becomes a
// pattern, cut to kMaxPatternUnits (so a longer piece loses its closing "*").
// An empty or blank text gives no pattern, which matches every record.
// Case is left as given: the engine matches without regard to case, and the
// editor lowers the text with the system's rules before it comes here.
std::vector<std::u16string> SearchPatternPieces(std::u16string_view text);

// White space as the search text is trimmed: the ASCII controls tab to
// carriage return, blank and the Unicode space separators.
bool IsSearchSpace(char16_t c);

}  // namespace storagecore
