/*
 * Matches folded patterns against folded text in two stages: PatternMatches walks the text for
 * places where a word starts, and MatchAt tries the whole pattern from each of them. The matcher
 * does no folding itself, so both sides must already have gone through FoldUnit. A NUL unit counts
 * as no part of a word, which ends the last word of a field and lets a match start afresh after
 * it.
 */
#include "TextMatch.h"

namespace pbcore {

// Ranges are tested from low to high, so ASCII leaves at once. Units without a mapping come back
// unchanged, surrogates among them, so characters stored as pairs keep their case.
char16_t FoldUnit(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // 0xD7 is the multiplication sign in the middle of the capitals; adding 32 would turn it into
    // the division sign.
    if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<char16_t>(c + 32) : c;
    // In many runs capital and small letter are neighbours, the capital on the even number in some
    // and on the odd in others. The parity test leaves small letters alone: 0x100 becomes 0x101,
    // and 0x101 stays.
    auto evenUp = [c](char16_t lo, char16_t hi) { return c >= lo && c <= hi && (c & 1) == 0; };
    auto oddUp = [c](char16_t lo, char16_t hi) { return c >= lo && c <= hi && (c & 1) == 1; };
    if (c < 0x180) {  // Latin Extended-A
        // These three fold to letters outside the block, so the neighbour rule cannot serve them.
        if (c == 0x130) return u'i';
        if (c == 0x178) return 0xFF;
        if (c == 0x17F) return u's';
        if (evenUp(0x100, 0x12F) || evenUp(0x132, 0x137) || oddUp(0x139, 0x148) || evenUp(0x14A, 0x177) ||
            oddUp(0x179, 0x17E))
            return static_cast<char16_t>(c + 1);
        return c;
    }
    if (c < 0x250) {  // Latin Extended-B: the letters of European languages
        // Each of these digraphs has a capital, a title-case and a small form in a row; the first
        // two both go to the third.
        if (c == 0x1C4 || c == 0x1C5) return 0x1C6;
        if (c == 0x1C7 || c == 0x1C8) return 0x1C9;
        if (c == 0x1CA || c == 0x1CB) return 0x1CC;
        if (c == 0x1F1 || c == 0x1F2) return 0x1F3;
        if (oddUp(0x1CD, 0x1DC) || evenUp(0x1DE, 0x1EF) || evenUp(0x1F8, 0x21F) || evenUp(0x222, 0x233))
            return static_cast<char16_t>(c + 1);
        return c;
    }
    if (c >= 0x370 && c < 0x400) {  // Greek
        if (c == 0x386) return 0x3AC;
        // The accented capitals lie apart from the main alphabet and need their own distances:
        // 0x388 becomes 0x3AD, and 0x38E below becomes 0x3CD.
        if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 37);
        if (c == 0x38C) return 0x3CC;
        if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 63);
        if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return static_cast<char16_t>(c + 32);
        // A small letter changes here too, so both small sigmas and the capital 0x3A3 all end as
        // 0x3C3 and match each other.
        if (c == 0x3C2) return 0x3C3;  // final sigma
        return c;
    }
    if (c >= 0x400 && c < 0x530) {  // Cyrillic
        if (c <= 0x40F) return static_cast<char16_t>(c + 80);
        if (c <= 0x42F) return static_cast<char16_t>(c + 32);
        if (c == 0x4C0) return 0x4CF;
        if (evenUp(0x460, 0x481) || evenUp(0x48A, 0x4BF) || oddUp(0x4C1, 0x4CE) || evenUp(0x4D0, 0x52F))
            return static_cast<char16_t>(c + 1);
        return c;
    }
    if (c >= 0x531 && c <= 0x556) return static_cast<char16_t>(c + 48);  // Armenian
    if (c >= 0x1E00 && c <= 0x1EFF) {  // Latin Extended Additional (Vietnamese, Welsh)
        // Capital sharp s goes to the single small letter, not to "ss", which would change the
        // text's length.
        if (c == 0x1E9E) return 0xDF;
        if (evenUp(0x1E00, 0x1E95) || evenUp(0x1EA0, 0x1EFF)) return static_cast<char16_t>(c + 1);
        return c;
    }
    if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);  // full-width Latin
    return c;
}

std::u16string Fold(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = FoldUnit(c);
    return out;
}

// Above Latin-1 a unit is part of a word unless it falls in a listed range of punctuation or
// symbols, so scripts not named here still work.
bool IsWordUnit(char16_t c) {
    if (c < 0x80) return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
    if (c == 0xD7 || c == 0xF7) return false;
    if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows
    if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
    if (c >= 0xFE30 && c <= 0xFE4F) return false;
    // The full-width ranges excluded from here on leave gaps for the digits from 0xFF10, the
    // capitals from 0xFF21 and the small letters from 0xFF41.
    if (c >= 0xFF00 && c <= 0xFF0F) return false;
    if (c >= 0xFF1A && c <= 0xFF20) return false;
    if (c >= 0xFF3B && c <= 0xFF40) return false;
    if (c >= 0xFF5B && c <= 0xFF65) return false;
    return true;
}

namespace {

// Scripts written without blanks: every character may begin a word, so a
// name's second ideograph can be searched for.
bool IsIdeographic(char16_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF);
}

bool IsWordStart(std::u16string_view text, size_t i) {
    // The start of a field counts even when it holds punctuation, so a name beginning with "(" can
    // be found by typing it.
    if (i == 0 || text[i - 1] == 0) return true;
    if (!IsWordUnit(text[i])) return false;
    return !IsWordUnit(text[i - 1]) || IsIdeographic(text[i]);
}

// Matches the pattern pieces between "*" against text from position at:
// the first piece right there, each later one at its leftmost place further
// on within the same field.
bool MatchAt(std::u16string_view pattern, std::u16string_view text, size_t at) {
    size_t star = pattern.find(u'*');
    std::u16string_view first = pattern.substr(0, star);
    // compare clips at the end of the text, so a piece longer than what is left compares unequal.
    // The caller keeps at inside the text, without which compare would throw.
    if (text.compare(at, first.size(), first) != 0 || at + first.size() > text.size()) return false;
    size_t pos = at + first.size();
    // "ann" matches in "ann lee" but not in "anna", where a word unit follows.
    if (star == std::u16string_view::npos)  // no "*": the word must end here
        return pos == text.size() || !IsWordUnit(text[pos]) || text[pos] == 0;
    std::u16string_view rest = pattern.substr(star + 1);
    // For "an*son" on "anderson", pos is 2 after the first piece; "son" is found 3 units further
    // on, so pos becomes 2 + 3 + 3 = 8, the end of the text. A trailing "*" leaves rest empty and
    // skips the check for a word end.
    while (!rest.empty()) {
        size_t next = rest.find(u'*');
        std::u16string_view piece = rest.substr(0, next);
        if (!piece.empty()) {
            size_t end = text.find(u'\0', pos);
            std::u16string_view field = text.substr(pos, end == std::u16string_view::npos ? text.npos : end - pos);
            size_t found = field.find(piece);
            if (found == std::u16string_view::npos) return false;
            pos += found + piece.size();
        }
        if (next == std::u16string_view::npos) {
            return pos == text.size() || !IsWordUnit(text[pos]) || text[pos] == 0;
        }
        rest = rest.substr(next + 1);
    }
    return true;
}

}  // namespace

bool PatternMatches(std::u16string_view pattern, std::u16string_view text) {
    if (pattern.empty()) return true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0 || !IsWordStart(text, i)) continue;
        // A cheap test of the first unit spares most calls of MatchAt; a leading "*" has no first
        // unit to compare.
        if (pattern[0] != u'*' && text[i] != pattern[0]) continue;
        if (MatchAt(pattern, text, i)) return true;
    }
    // A pattern of stars alone matches every record, even one without text.
    return pattern.find_first_not_of(u'*') == std::u16string_view::npos;
}

bool AllPatternsMatch(const std::vector<std::u16string>& patterns, std::u16string_view haystack) {
    // An empty list matches every haystack, so a search without patterns lists the whole book.
    for (const auto& p : patterns)
        if (!PatternMatches(p, haystack)) return false;
    return true;
}

}  // namespace pbcore
