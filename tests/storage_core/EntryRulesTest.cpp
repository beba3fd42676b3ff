#include "storage/core/EntryRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace entryrules;

namespace {

// A character beyond the basic plane: two UTF-16 units.
const std::u16string kEmoji = u"\U0001F600";

std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
            out += hex;
        }
    }
    return out;
}

}  // namespace

// Every limit a value is cut to, with a surrogate pair standing across the
// limit, at the limit's end and before it.
TEST(EntryRulesTest, CutEndsOnWholeCharacterAtEveryLimit) {
    std::vector<std::size_t> limits(std::begin(kFieldLimit), std::end(kFieldLimit));
    limits.insert(limits.end(), std::begin(kStoredUnits), std::end(kStoredUnits));
    limits.push_back(kGroupNameLimit);
    for (std::size_t limit : limits) {
        SCOPED_TRACE(limit);
        // The pair starts at the last unit that fits: it goes whole.
        const std::u16string across = std::u16string(limit - 1, u'a') + kEmoji + u"b";
        EXPECT_EQ(std::u16string(limit - 1, u'a'), CutToLimit(across, limit));
        // The pair ends exactly at the limit: it stays whole.
        const std::u16string ending = std::u16string(limit - 2, u'a') + kEmoji + u"b";
        EXPECT_EQ(std::u16string(limit - 2, u'a') + kEmoji, CutToLimit(ending, limit));
        // Short enough: untouched.
        EXPECT_EQ(ending.substr(0, limit), CutToLimit(ending.substr(0, limit), limit));
    }
    EXPECT_EQ(u"", CutToLimit(kEmoji, 1));
    EXPECT_EQ(u"", CutToLimit(u"abc", 0));
}

// The Cyrillic, Polish and other letters whose low byte is that of a digit,
// a bracket or the bar are judged by their whole value.
TEST(EntryRulesTest, FieldCharactersJudgeTheWholeValue) {
    struct Case {
        Field field;
        char16_t c;
        bool allowed;
    } const cases[] = {
        {kFax, u'0', true},       {kFax, u'-', true},       {kFax, u'(', true},
        {kFax, u'x', false},      {kFax, u'\u0430', false},  // Cyrillic a: low byte of "0"
        {kFax, u'\u0428', false},                            // Cyrillic Sha: low byte of "("
        {kFax, u'\uFF10', false},                            // full-width digit zero
        {kFax, u'\xB0', false},   {kFax, 0xD83D, false},     // half of a pair
        {kMailbox, u'7', true},   {kMailbox, u' ', false},  {kMailbox, u'\u0437', false},
        {kName, u'\u017C', true},  // z with dot: low byte of "|"
        {kName, u'|', false},     {kName, 0xD83D, true},    {kName, 0xDE00, true},
        {kName, u'[', true},      {kEmail, u'@', true},     {kOrganisation, u'\u05D0', true},
        {kPhone, u'5', true},     {kPhone, u'|', false},    {kPhone, u'x', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " U+" << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(c.allowed, FieldCharacters(c.field, kEnglishFaxCharacters, kEnglishMailboxCharacters).Contains(c.c));
    }
    const CharacterSet group = GroupNameCharacters();
    EXPECT_TRUE(group.Contains(u'\u015B'));  // s with acute: low byte of "["
    EXPECT_TRUE(group.Contains(u'\u015D'));  // low byte of "]"
    for (char16_t refused : std::u16string(u"|[]")) EXPECT_FALSE(group.Contains(refused));
}

TEST(EntryRulesTest, CharacterListsNameRangesAndEscapes) {
    struct Case {
        const char16_t* list;
        const char16_t* in;
        const char16_t* out;
    } const cases[] = {
        {u"0-9", u"0123456789", u"/:-"},
        {u"a-c-e", u"abcde", u"f-"},
        {u"a-", u"a-", u"b"},
        {u"-+", u"-+", u","},
        {u"\\-\\\\", u"-\\", u"]"},
        {u"z-a", u"za", u"b"},  // backwards: only the last
        {u"\u0410-\u042F", u"\u0410\u0428\u042F", u"0(\u0430"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.list));
        const CharacterSet set = CharacterSet::Listed(c.list);
        for (const char16_t* p = c.in; *p; ++p) EXPECT_TRUE(set.Contains(*p)) << Narrow(std::u16string(1, *p));
        for (const char16_t* p = c.out; *p; ++p) EXPECT_FALSE(set.Contains(*p)) << Narrow(std::u16string(1, *p));
    }
}

TEST(EntryRulesTest, KeepAllowedDropsRefusedCharactersAndCutsWhole) {
    const CharacterSet fax = FieldCharacters(kFax, kEnglishFaxCharacters, kEnglishMailboxCharacters);
    EXPECT_EQ(u"555", KeepAllowed(u"555x", fax));
    EXPECT_EQ(u"12", KeepAllowed(u"1\u04302\u0428", fax));
    const CharacterSet name = FieldCharacters(kName, kEnglishFaxCharacters, kEnglishMailboxCharacters);
    EXPECT_EQ(u"ab", KeepAllowed(u"a|b", name));
    EXPECT_EQ(u"ab", KeepAllowed(u"ab" + kEmoji, name, 3));
    EXPECT_EQ(u"ab" + kEmoji, KeepAllowed(u"a|b" + kEmoji, name, 4));
}

TEST(EntryRulesTest, CheckValuesTellsTheFirstFault) {
    const CharacterSet fax = CharacterSet::Listed(kEnglishFaxCharacters);
    const CharacterSet mailbox = CharacterSet::Listed(kEnglishMailboxCharacters);
    struct Case {
        Values values;
        Verdict verdict;
    } const cases[] = {
        {{u"Bob", u"555 1234", u"", u"", u"", u"12"}, Verdict::kValid},
        {{u"Sales"}, Verdict::kValid},  // a group: a name only
        {{u"\u017Bo\u0142" + kEmoji, u"+1 (555) 1234"}, Verdict::kValid},
        {{std::u16string(u"B\0ob", 4), u"555"}, Verdict::kNulInValue},
        {{u"Bob", u"555", std::u16string(1, u'\0')}, Verdict::kNulInValue},
        {{u"Bob", u"555", u"", u"", u"", std::u16string(u"1\0", 2)}, Verdict::kNulInValue},
        {{u"", u"555"}, Verdict::kBlankName},
        {{u" \t\u3000", u"555"}, Verdict::kBlankName},
        {{std::u16string(31, u' ') + u"x", u"555"}, Verdict::kBlankName},  // blank as stored
        {{u"Bob", u"555x"}, Verdict::kFaxCharacter},
        {{u"Bob", u"555.1234"}, Verdict::kFaxCharacter},
        {{u"Bob", u"\u0430\u0431\u0432"}, Verdict::kFaxCharacter},
        {{u"Bob", u"555", u"", u"", u"", u"1a"}, Verdict::kMailboxCharacter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.values[kName]) + " / " + Narrow(c.values[kFax]));
        EXPECT_EQ(c.verdict, CheckValues(c.values, fax, mailbox));
    }
}

TEST(EntryRulesTest, NulsAreFoundAndDropped) {
    EXPECT_FALSE(HasNul(u"Bob"));
    EXPECT_TRUE(HasNul(std::u16string(u"B\0ob", 4)));
    EXPECT_EQ(u"Bob", WithoutNuls(std::u16string(u"\0B\0ob\0", 6)));
}

TEST(EntryRulesTest, GroupListNames) {
    EXPECT_EQ(u"[Sales]", GroupListName(u"Sales"));
    EXPECT_TRUE(IsGroupListName(u"[Sales]"));
    EXPECT_TRUE(IsGroupListName(u"[]"));
    EXPECT_FALSE(IsGroupListName(u"[Sales"));
    EXPECT_FALSE(IsGroupListName(u"]"));
    EXPECT_EQ(u"Sales", BareGroupName(u"[Sales]"));
    EXPECT_EQ(u"Sal", BareGroupName(u"x[Sal]es]"));
    EXPECT_EQ(u"Sales", BareGroupName(u"[Sales"));
    EXPECT_EQ(u"Sales", BareGroupName(u"Sales"));
    EXPECT_EQ(u"Team", StoredGroupName(u"[Team]"));
    EXPECT_EQ(u"Team", StoredGroupName(u"Te[am]"));
}

// A mailbox goes into the book as text and comes back as the number it
// starts with, shown in three digits at least: the import's preview relies
// on this to show what the list will show.
TEST(EntryRulesTest, MailboxComesBackAsItsNumber) {
    struct Case {
        std::u16string text;
        int32_t number;
        std::u16string shown;
    } cases[] = {
        {u"12", 12, u"012"},        {u"7", 7, u"007"},   {u"123", 123, u"123"}, {u"1234", 1234, u"1234"},
        {u"12345", 12345, u"1234"}, {u"0", 0, u""},      {u"000", 0, u""},      {u"", 0, u""},
        {u"  42x", 42, u"042"},     {u"-5", -5, u"-05"}, {u"x1", 0, u""},       {u"99999999999", INT32_MAX, u"2147"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(c.number, MailboxNumber(c.text));
        EXPECT_EQ(c.shown, MailboxOfNumber(MailboxNumber(c.text)));
    }
}

// Every writer stores a mailbox in this form, so the book holds what the
// editor shows: digits as their number, any other text left for the check.
TEST(EntryRulesTest, StoredMailboxIsTheFormTheEditorShows) {
    struct Case {
        std::u16string given, stored;
    } cases[] = {
        {u"7", u"007"}, {u"42", u"042"}, {u"123", u"123"}, {u"007", u"007"},
        {u"0", u""},    {u"", u""},      {u"1a", u"1a"},   {u" 7", u" 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.given.begin(), c.given.end()));
        EXPECT_EQ(c.stored, StoredMailbox(c.given));
        EXPECT_EQ(c.stored, StoredMailbox(c.stored)) << "the form is kept as it is";
    }
}

// A group name is taken as it is or refused: the book would store one with
// brackets without them, and a bar splits the driver's records.
TEST(EntryRulesTest, CheckGroupNameRefusesWhatTheBookWouldChange) {
    struct Case {
        std::u16string name;
        GroupNameVerdict verdict;
    } cases[] = {
        {u"Sales", GroupNameVerdict::kValid},
        {std::u16string(29, u'g'), GroupNameVerdict::kValid},
        {u"\u738b \u00c5", GroupNameVerdict::kValid},
        {u"Sales[EU]", GroupNameVerdict::kRefusedCharacter},
        {u"[Sales]", GroupNameVerdict::kRefusedCharacter},
        {u"Sales]", GroupNameVerdict::kRefusedCharacter},
        {u"A|B", GroupNameVerdict::kRefusedCharacter},
        {std::u16string(u"A\0B", 3), GroupNameVerdict::kRefusedCharacter},
        {std::u16string(30, u'g'), GroupNameVerdict::kTooLong},
        {u"", GroupNameVerdict::kBlank},
        {u" \t", GroupNameVerdict::kBlank},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(c.verdict, CheckGroupName(c.name));
    }
}
