/*
 * Checks pbcore's case folding and its word-based pattern matching on plain UTF-16 strings, with
 * no store or book involved.
 */
#include <gtest/gtest.h>

#include "TextMatch.h"

namespace {

using pbcore::Fold;
using pbcore::PatternMatches;

TEST(TextMatch, FoldsTheCaseOfTheScriptsBooksHold) {
    EXPECT_EQ(u"\u00F8rsted", Fold(u"\u00D8RSTED"));
    EXPECT_EQ(u"\u0161koda \u0142\u00F3d\u017A", Fold(u"\u0160KODA \u0141\u00D3D\u0179"));
    // The input ends in the word-final sigma U+03C2, and the result ends in U+03C3, so both small
    // forms of the letter compare equal once folded.
    EXPECT_EQ(u"\u03C3\u03C9\u03BA\u03C1\u03AC\u03C4\u03B7\u03C3",
              Fold(u"\u03A3\u03A9\u039A\u03A1\u0386\u03A4\u0397\u03C2"));
    EXPECT_EQ(u"\u0438\u0432\u0430\u043D \u0451\u0436", Fold(u"\u0418\u0412\u0410\u041D \u0401\u0416"));
    EXPECT_EQ(u"\u0219tefan", Fold(u"\u0218tefan"));
    EXPECT_EQ(u"\u1EA1nh", Fold(u"\u1EA0nh"));
    EXPECT_EQ(u"\u00DF\u00F7\u00D7", Fold(u"\u00DF\u00F7\u00D7"));  // no case, left alone
}

TEST(TextMatch, PatternsMatchWordBeginnings) {
    // Without a star a piece must cover a whole word, so "le" fails on "anna lee". The explicit
    // length 10 keeps the NUL and the x behind it; a plain literal would end at "anna lee".
    struct Case {
        std::u16string pattern;
        std::u16string text;
        bool match;
    } cases[] = {
        {u"lee*", u"anna lee", true},
        {u"ee*", u"anna lee", false},
        {u"anna.l*", u"anna.lee@x.com", true},
        {u"x*", u"anna.lee@x.com", true},
        {u"com*", u"anna.lee@x.com", true},
        {u"+49*", u"+49 30 123", true},
        {u"30*", u"+49 30 123", true},
        {u"lee", u"anna lee", true},
        {u"lee", u"anna leeds", false},
        {u"le", u"anna lee", false},
        {u"a*e*", u"anna lee", true},                          // later pieces anywhere further on
        {u"a*x*", std::u16string(u"anna lee\0x", 10), false},  // but not in the next field
        {u"x*", std::u16string(u"anna lee\0x", 10), true},
        {u"*", u"", true},
        {u"", u"", true},
        {u"\u592A\u90CE*", u"\u5C71\u7530\u592A\u90CE", true},  // every ideograph starts a word
        {u"\u00F8rs*", u"s\u00F8ren \u00F8rsted", true},
        {u"rsted*", u"s\u00F8ren \u00F8rsted", false},
    };
    // Only the zero-based position is printed, so a failure reading "case 11" is the a*x* row.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].match, PatternMatches(cases[i].pattern, cases[i].text)) << "case " << i;
}

}  // namespace
