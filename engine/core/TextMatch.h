// Case folding and search pattern matching. Folding maps one UTF-16 unit to
// one unit (simple case folding of the scripts phone books hold: Latin, Greek,
// Cyrillic, Armenian, full-width Latin), so a folded text keeps its length and
// the positions of its words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pbcore {

char16_t FoldUnit(char16_t c);
std::u16string Fold(std::u16string_view text);

// True when c belongs to a word (letters and digits of any script).
bool IsWordUnit(char16_t c);

// A search pattern: folded text where a "*" stands for any continuation.
// It matches a text when it matches from the beginning of one of its words;
// without a trailing "*" the match must end at the end of a word.
bool PatternMatches(std::u16string_view foldedPattern, std::u16string_view foldedText);

// All patterns must match (each anywhere in the haystack, in any order). The
// haystack holds several folded fields separated by NUL units, which no
// pattern contains, so no match runs from one field into the next.
bool AllPatternsMatch(const std::vector<std::u16string>& foldedPatterns, std::u16string_view haystack);

}  // namespace pbcore
