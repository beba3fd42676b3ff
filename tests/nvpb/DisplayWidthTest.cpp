// The columns a terminal gives a character, by which nvpb's table pads.
#include <gtest/gtest.h>

#include <string>

#include "app/nvpb/DisplayWidth.h"

namespace {

TEST(DisplayWidthTest, CharactersTakeTheColumnsATerminalGivesThem) {
    struct Case {
        char32_t c;
        int width;
    } cases[] = {
        {U'A', 1},    {0x00E9, 1},  {0x05D0, 1},  {0x0416, 1},   // Latin, Hebrew, Cyrillic letters
        {0xFF71, 1},                                             // halfwidth katakana
        {0x0301, 0},  {0x05B8, 0},  {0x064E, 0},  {0x0E31, 0},   // combining marks
        {0x3099, 0},  {0x200D, 0},  {0x200B, 0},  {0xFE0F, 0},   // joiner, zero-width space, selector
        {0xFEFF, 0},  {0x1160, 0},                               // byte-order mark, Hangul medial vowel
        {0x1100, 2},  {0x4E00, 2},  {0x9FFF, 2},  {0x3042, 2},   // Hangul initial, CJK, hiragana
        {0xAC00, 2},  {0xD7A3, 2},  {0xFF21, 2},  {0x3000, 2},   // Hangul syllables, fullwidth
        {0x1F600, 2}, {0x1F44D, 2}, {0x1F3FB, 2}, {0x20000, 2},  // emoji, a skin tone, CJK extension B
        {0x2603, 1},  {0x1F321, 1},                              // symbols shown as text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(c.width, nvpb::CharacterWidth(c.c));
    }
}

TEST(DisplayWidthTest, TextsSumTheirCharacters) {
    EXPECT_EQ(0u, nvpb::DisplayWidth(u""));
    EXPECT_EQ(5u, nvpb::DisplayWidth(u"e\u0301mile"));
    EXPECT_EQ(6u, nvpb::DisplayWidth(u"\u738b\u5c0f\u660e"));
    EXPECT_EQ(4u, nvpb::DisplayWidth(u"\U0001F600\U0001F600"));
    // A lone surrogate shows as one replacement character.
    EXPECT_EQ(2u, nvpb::DisplayWidth(std::u16string(u"a") + char16_t(0xD800)));
    EXPECT_EQ(2u, nvpb::DisplayWidth(std::u16string(1, char16_t(0xDC00)) + u"b"));
}

}  // namespace
