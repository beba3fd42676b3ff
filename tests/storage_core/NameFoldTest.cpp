/*
 * Pins down how names are folded for comparison. One table drives both FoldName on UTF-16 and
 * FoldNameUtf8 on bytes, with Utf8 turning each name into the bytes for the second, so the two
 * folders must agree. Results pass through Hex first, so a failure prints readable code points.
 * Further tests check which pairs SameName accepts and what becomes of damaged text.
 */
#include "storage/core/NameFold.h"

#include <gtest/gtest.h>

#include <string>

using namespace entryrules;

namespace {

std::string Hex(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        char hex[12];
        snprintf(hex, sizeof hex, c < 0x80 ? "%c" : "<%X>", static_cast<unsigned>(c));
        out += hex;
    }
    return out;
}

// Needs well-formed text: the unit after a high surrogate is taken as its partner unchecked.
std::string Utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // U+1F600 arrives as D83D DE00: 0x10000 + (0x3D << 10) + 0x200. The ++i consumes the
        // second unit, so the loop does not encode it again.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The shift binds tighter than the bar: U+00FC gives 0xC0 | 3 and 0x80 | 0x3C, the
            // bytes C3 BC.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

// Names that are one person's fold alike, in UTF-16 and in UTF-8; names
// that are not stay apart.
TEST(NameFoldTest, FoldsCaseAccentsSpacingAndPunctuation) {
    struct Case {
        const char16_t* name;
        const char32_t* folded;
    } const cases[] = {
        {u"Anna Müller", U"annamuller"},
        {u"MÜLLER, Anna", U"mulleranna"},
        {u"Mu\u0308ller Anna", U"mulleranna"},  // the accent as a combining mark
        {u"O'Brien", U"obrien"},
        {u"  Jean-Luc   Picard ", U"jeanlucpicard"},
        {u"J.-L. Picard", U"jlpicard"},
        {u"Straße", U"strasse"},
        {u"STRASSE", U"strasse"},
        {u"Ærø Œuvre Ĳssel Þór", U"aerooeuvreijsselthor"},
        {u"ÀÁÂÃÄÅàáâãäå", U"aaaaaaaaaaaa"},
        {u"ÇçÐðÑñØøÝýÿ", U"ccddnnooyyy"},
        {u"Łódź Kraków Gdańsk", U"lodzkrakowgdansk"},
        {u"Dvořák Škoda Žižek", U"dvorakskodazizek"},
        {u"Ğüneş İstanbul ıı", U"gunesistanbulii"},
        {u"Őrség Ůvaly Ŧŧ ſ", U"orseguvalytts"},
        {u"Ștefan Țara", U"stefantara"},
        {u"Ā×÷ā", U"aa"},
        {u"ΣΟΦΊΑ σοφία", U"σοφιασοφια"},
        {u"ΟΔΥΣΣΕΎΣ", U"οδυσσευσ"},
        {u"Ёлкин ЮРИЙ", U"елкинюрий"},
        {u"\u05DB\u05BC\u05B7\u05D4\u05B5\u05DF \u200F\u05DB\u05D4\u05DF", U"\u05DB\u05D4\u05DF\u05DB\u05D4\u05DF"},
        {u"ＡＢＣ　１２", U"abc12"},
        {u"Acme GmbH & Co. KG", U"acmegmbhcokg"},
        {u"\U0001F600 Smile", U"\U0001F600smile"},
        {u"--?!", U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        EXPECT_EQ(Hex(c.folded), Hex(FoldName(c.name)));
        EXPECT_EQ(Hex(c.folded), Hex(FoldNameUtf8(Utf8(c.name))));
    }
}

TEST(NameFoldTest, SameName) {
    EXPECT_FALSE(SameName(u"Anna Müller", u"MÜLLER ANNA"));  // word order is part of the name
    EXPECT_TRUE(SameName(u"Anna Müller", u"anna  MULLER."));
    // The umlaut folds to a plain "u", not to "ue", so these are "annamuller" and "annamueller".
    EXPECT_FALSE(SameName(u"Anna Müller", u"Anna Mueller"));
    EXPECT_FALSE(SameName(u"Ann Muller", u"Anna Muller"));
    // Punctuation-only names match only as written.
    EXPECT_TRUE(SameName(u"--", u"--"));
    // Both fold to nothing, so comparing the folded forms alone would call them equal.
    EXPECT_FALSE(SameName(u"--", u"?"));
    EXPECT_FALSE(SameName(u"--", u""));
}

// Damaged text keeps what it cannot read, so two different damaged names
// do not fold alike, and nothing is read past the end.
TEST(NameFoldTest, MalformedTextStaysApart) {
    EXPECT_NE(FoldName(std::u16string(1, u'\xD800')), FoldName(std::u16string(1, u'\xD801')));
    EXPECT_NE(FoldName(u"a"), FoldName(std::u16string(u"a") + u'\xDC00'));
    // Neither high surrogate finds a partner: "a" follows the first and nothing follows the last,
    // so all four units remain. The literal is split because "ab" would otherwise be read as more
    // hex digits.
    EXPECT_EQ(4u, FoldName(std::u16string(u"\xD83D"
                                          u"ab") +
                           u'\xD83D')
                      .size());
    EXPECT_NE(FoldNameUtf8("\xC3"), FoldNameUtf8("\xC4"));
    // Each unreadable byte becomes 0xDC00 plus its value, so E0 80 gives DCE0 DC80, which no
    // well-formed text can contain.
    EXPECT_EQ(
        U"a\xDCE0\xDC80"
        U"b",
        FoldNameUtf8("a\xE0\x80"
                     "b"));                                          // an overlong form is two bad bytes
    EXPECT_EQ(U"\xDCED\xDCA0\xDC80", FoldNameUtf8("\xED\xA0\x80"));  // an encoded surrogate
    // A lead byte with nothing after it is marked the same way.
    EXPECT_EQ(U"\xDCF4", FoldNameUtf8("\xF4"));
    EXPECT_EQ(U"muller", FoldNameUtf8("M\xC3\xBCller"));
}
