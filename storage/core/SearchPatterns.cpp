/*
 * Turns a search text into wildcard patterns in two passes: the first writes the trimmed text with
 * stars for its blanks, the second cuts that string after each star.
 */
#include "SearchPatterns.h"

namespace storagecore {

bool IsSearchSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::vector<std::u16string> SearchPatternPieces(std::u16string_view input) {
    size_t first = 0, last = input.size();
    while (first < last && IsSearchSpace(input[first])) ++first;
    while (last > first && IsSearchSpace(input[last - 1])) --last;
    std::u16string text;
    // Only blanks after a blank are skipped: "a* b" becomes "a**b*", and its second star is
    // dropped below. Once text is not empty, i is past first, so input[i - 1] exists.
    for (size_t i = first; i < last; ++i) {
        // Only a blank run collapses; other white space inside stays as typed.
        if (input[i] == u' ' && !text.empty() && text.back() == u'*' && input[i - 1] == u' ') continue;
        text += input[i] == u' ' ? u'*' : input[i];
    }
    // The closing star ends the last piece, so the loop leaves no tail. Blank input becomes a lone
    // star and gives no pieces.
    if (text.empty() || text.back() != u'*') text += u'*';

    std::vector<std::u16string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'*') continue;
        std::u16string piece = text.substr(start, i - start + 1);
        start = i + 1;
        if (piece.size() == 1) continue;  // a wildcard alone narrows nothing
        if (piece.size() > kMaxPatternUnits) piece.resize(kMaxPatternUnits);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

}  // namespace storagecore
