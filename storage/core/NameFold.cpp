/*
 * Reduces names to a bare sequence of letters and digits, so that spellings can be compared with a
 * plain ==. FoldName and FoldNameUtf8 decode their encoding into code points and pass each to
 * FoldCodePoint, which drops it, replaces it or appends it as it is. Sharing that step makes the
 * UTF-16 and UTF-8 forms of a well-formed name fold alike: "Müller, Anna" becomes "mulleranna"
 * from either. SameName builds on FoldName and treats names that fold to nothing separately.
 */
#include "storage/core/NameFold.h"

namespace entryrules {

namespace {

// Both ends of a range are inclusive. The table has to cover U+00C0 to U+017F without a gap,
// because FoldCodePoint appends nothing for a code point in that span that no row matches.
struct Fold {
    char32_t first, last;
    const char* to;  // lower-case ASCII; empty: dropped
};

// Latin-1 Supplement (from U+00C0) and Latin Extended-A, in order: each
// range of letters with the base letter or letters it folds to.
constexpr Fold kLatinFolds[] = {
    {0xC0, 0xC5, "a"},    {0xC6, 0xC6, "ae"},   {0xC7, 0xC7, "c"},   {0xC8, 0xCB, "e"},   {0xCC, 0xCF, "i"},
    {0xD0, 0xD0, "d"},    {0xD1, 0xD1, "n"},    {0xD2, 0xD6, "o"},   {0xD7, 0xD7, ""},    {0xD8, 0xD8, "o"},
    {0xD9, 0xDC, "u"},    {0xDD, 0xDD, "y"},    {0xDE, 0xDE, "th"},  {0xDF, 0xDF, "ss"},  {0xE0, 0xE5, "a"},
    {0xE6, 0xE6, "ae"},   {0xE7, 0xE7, "c"},    {0xE8, 0xEB, "e"},   {0xEC, 0xEF, "i"},   {0xF0, 0xF0, "d"},
    {0xF1, 0xF1, "n"},    {0xF2, 0xF6, "o"},    {0xF7, 0xF7, ""},    {0xF8, 0xF8, "o"},   {0xF9, 0xFC, "u"},
    {0xFD, 0xFD, "y"},    {0xFE, 0xFE, "th"},   {0xFF, 0xFF, "y"},   {0x100, 0x105, "a"}, {0x106, 0x10D, "c"},
    {0x10E, 0x111, "d"},  {0x112, 0x11B, "e"},  {0x11C, 0x123, "g"}, {0x124, 0x127, "h"}, {0x128, 0x131, "i"},
    {0x132, 0x133, "ij"}, {0x134, 0x135, "j"},  {0x136, 0x138, "k"}, {0x139, 0x142, "l"}, {0x143, 0x14B, "n"},
    {0x14C, 0x151, "o"},  {0x152, 0x153, "oe"}, {0x154, 0x159, "r"}, {0x15A, 0x161, "s"}, {0x162, 0x167, "t"},
    {0x168, 0x173, "u"},  {0x174, 0x175, "w"},  {0x176, 0x178, "y"}, {0x179, 0x17E, "z"}, {0x17F, 0x17F, "s"},
};

// Greek letters with a tonos or dialytika, and final sigma, by their plain
// lower-case letter; U+0386 to U+03CE, 0 where nothing changes.
char32_t GreekBase(char32_t c) {
    // Capitals go straight to the lower-case base, as the caller does not fold the result again.
    // U+0390 and U+03B0 carry both marks at once. Final sigma joins the ordinary one because a
    // capital sigma cannot tell the two apart.
    switch (c) {
    case 0x386:
    case 0x3AC: return 0x3B1;
    case 0x388:
    case 0x3AD: return 0x3B5;
    case 0x389:
    case 0x3AE: return 0x3B7;
    case 0x38A:
    case 0x3AA:
    case 0x3AF:
    case 0x3CA:
    case 0x390: return 0x3B9;
    case 0x38C:
    case 0x3CC: return 0x3BF;
    case 0x38E:
    case 0x3AB:
    case 0x3CD:
    case 0x3CB:
    case 0x3B0: return 0x3C5;
    case 0x38F:
    case 0x3CE: return 0x3C9;
    case 0x3C2: return 0x3C3;
    default: return 0;
    }
}

// Marks, punctuation and symbols a name may carry that say nothing about
// whose name it is.
bool IsDropped(char32_t c) {
    // The first line leaves just digits and letters of ASCII. Dropping the combining accents makes
    // "u" followed by U+0308 fold like the single letter "ü", which the Latin table turns into
    // "u".
    return c < 0x30 || (c > 0x39 && c < 0x41) || (c > 0x5A && c < 0x61) || (c > 0x7A && c < 0xC0) ||
           (c >= 0x2B0 && c <= 0x36F) ||  // modifier letters, combining accents
           (c >= 0x591 && c <= 0x5C7) ||  // Hebrew points, maqaf, punctuation
           c == 0x5F3 || c == 0x5F4 ||    // geresh, gershayim
           (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x2000 && c <= 0x206F) ||  // blanks, dashes, quotes, direction marks
           (c >= 0x20A0 && c <= 0x20FF) ||  // currency signs, combining symbols
           (c >= 0x2E00 && c <= 0x2E7F) || (c >= 0x3000 && c <= 0x3003) || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFEFF ||  // variation selectors, byte-order mark
           (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF65);
}

void FoldCodePoint(char32_t c, std::u32string& out) {
    // Has to run first: the branch for c < 0x80 below relies on punctuation being gone and so sees
    // just digits and lower-case letters.
    if (IsDropped(c)) return;
    if (c >= u'A' && c <= u'Z') {
        out += c - u'A' + u'a';
    } else if (c < 0x80) {
        out += c;
    } else if (c >= 0xC0 && c <= 0x17F) {
        for (const Fold& f : kLatinFolds)
            if (c >= f.first && c <= f.last) {
                for (const char* p = f.to; *p; ++p) out += static_cast<char32_t>(*p);
                return;
            }
    } else if (c == 0x218 || c == 0x219) {
        out += U's';
    } else if (c == 0x21A || c == 0x21B) {
        // Romanian letters with a comma below lie outside the Latin table; they fold like their
        // cedilla forms, which are in it.
        out += U't';
    } else if (const char32_t greek = (c >= 0x386 && c <= 0x3CE) ? GreekBase(c) : 0) {
        // A result of 0 means no accent to remove and lets the branches below try, so a plain
        // capital alpha, U+0391, goes on to become U+03B1.
        out += greek;
    } else if (c >= 0x391 && c <= 0x3A9) {
        out += c + 0x20;
    } else if (c == 0x401 || c == 0x451) {  // Ё is written Е as often as not
        // Must stand before the next range, which would turn U+0401 into U+0451 and keep it apart
        // from U+0435.
        out += 0x435;
    } else if (c >= 0x400 && c <= 0x40F) {
        out += c + 0x50;
    } else if (c >= 0x410 && c <= 0x42F) {
        out += c + 0x20;
    } else if (c >= 0xFF10 && c <= 0xFF19) {
        out += c - 0xFF10 + u'0';
    } else if (c >= 0xFF21 && c <= 0xFF3A) {
        out += c - 0xFF21 + u'a';
    } else if (c >= 0xFF41 && c <= 0xFF5A) {
        out += c - 0xFF41 + u'a';
    } else {
        out += c;
    }
}

}  // namespace

std::u32string FoldName(std::u16string_view name) {
    std::u32string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D835 DC00 gives 0x10000 + (0x35 << 10) + 0 = U+1D400. The
            // extra ++i then skips the low half. An unpaired half fails the test above and passes
            // through the fold unchanged.
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        FoldCodePoint(c, out);
    }
    return out;
}

std::u32string FoldNameUtf8(std::string_view name) {
    std::u32string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char lead = static_cast<unsigned char>(name[i]);
        // The lead byte sets the length of the sequence. 0x80 to 0xC1 and 0xF5 upwards cannot
        // begin a well-formed one and get 0.
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // Checking the length here keeps the loop below from reading past the end when the text
        // stops inside a sequence.
        bool valid = length != 0 && i + length <= name.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(name[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            // Each continuation byte adds six bits: C3 BC gives 0x03 << 6 | 0x3C = 0xFC, "ü".
            c = c << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are
        // malformed as well.
        if (valid && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                      (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (!valid) {
            // ASCII is valid by itself, so lead is at least 0x80 here and the result lies in
            // U+DC80 to U+DCFF, which no valid sequence decodes to. Going on by one byte lets the
            // rest be read afresh: E2 41 42 yields U+DCE2, "a", "b".
            out += 0xDC00 + lead;
            ++i;
            continue;
        }
        FoldCodePoint(c, out);
        i += length;
    }
    return out;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    const std::u32string foldedA = FoldName(a);
    const std::u32string foldedB = FoldName(b);
    // Without this, "--" and "..." would both fold to nothing and count as the same name.
    if (foldedA.empty() && foldedB.empty()) return a == b;
    return foldedA == foldedB;
}

}  // namespace entryrules
