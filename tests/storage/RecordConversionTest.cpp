// PhonebookEntry to the engine's records and back, in both modes.
#include <cstring>

#include "StorageTestSupport.h"
#include "storage/EntryTexts.h"

namespace {

std::wstring Repeat(wchar_t ch, int count) {
    return std::wstring(count, ch);
}

// The mailbox field as the engine record holds it, as wide text.
template <class Record>
std::wstring Field(const Record& record, unsigned index);
template <>
std::wstring Field(const PBE& record, unsigned index) {
    // Widens one character at a time without a code page, which is right for the plain ASCII texts
    // used here. strlen ends the text at its terminator, so the rest of the buffer is not
    // compared.
    return std::wstring(record.fields[index], record.fields[index] + strlen(record.fields[index]));
}
template <>
std::wstring Field(const WPBE& record, unsigned index) {
    return record.fields[index];
}
std::wstring Name(const PBE& record) {
    return std::wstring(record.name, record.name + strlen(record.name));
}
std::wstring Name(const WPBE& record) {
    return record.name;
}
std::wstring Fax(const PBE& record) {
    return std::wstring(record.fax, record.fax + strlen(record.fax));
}
std::wstring Fax(const WPBE& record) {
    return record.fax;
}

// Declared without a body, so a record type that has no specialisation fails to compile.
template <class Record>
struct Buffer;
template <>
struct Buffer<PBE> {
    PBEPtr Make() { return PBEPtr(NewPBE(PB_USER_FIELDS)); }
};
template <>
struct Buffer<WPBE> {
    WPBEPtr Make() { return WPBEPtr(NewWPBE(PB_USER_FIELDS)); }
};

// Each typed test below runs once for either record type, with TypeParam naming the current one.
// The overloads and specialisations above hide the difference in character width.
template <class Record>
class RecordConversionTest : public ::testing::Test {};
using RecordTypes = ::testing::Types<PBE, WPBE>;
TYPED_TEST_SUITE(RecordConversionTest, RecordTypes);

TYPED_TEST(RecordConversionTest, LongTextsAreCutToTheirFields) {
    PhonebookEntry entry;
    std::wstring name = Repeat(L'n', 31), fax = Repeat(L'1', 46), org = Repeat(L'o', 59), phone = Repeat(L'2', 46),
                 email = Repeat(L'e', 59);
    // A record made from the longest texts the program keeps...
    entry = Entry(name.c_str(), fax.c_str(), org.c_str(), phone.c_str(), email.c_str(), 5);
    auto record = Buffer<TypeParam>().Make();
    // The conversion is static and needs neither a database object nor an open book.
    PhonebookDB::EntryToRecord(entry, record.get());
    EXPECT_EQ(name, Name(*record));
    EXPECT_EQ(fax, Fax(*record));
    EXPECT_EQ(org, Field(*record, PB_FIELD_ORGANISATION));
    EXPECT_EQ(phone, Field(*record, PB_FIELD_PHONE));
    EXPECT_EQ(email, Field(*record, PB_FIELD_EMAIL));
    EXPECT_EQ(PB_KIND_ENTRY, record->kind);

    // ...and an engine record with longer texts read back cut.
    auto longer = Buffer<TypeParam>().Make();
    using Char = typename std::remove_reference<decltype(longer->name[0])>::type;
    // Writes all units but the last, so 60 units get 59 characters. The terminator is the zero
    // already in the new record, so this works only on a buffer that has been cleared.
    auto fill = [](Char* buffer, size_t units, Char ch) {
        for (size_t i = 0; i + 1 < units; ++i) buffer[i] = ch;
    };
    fill(longer->name, PB_NAME_UNITS, 'N');
    fill(longer->fax, PB_FAX_UNITS, '9');
    fill(longer->fields[PB_FIELD_ORGANISATION], PB_FIELD_UNITS, 'O');
    // The engine's field has room for 59 characters, but the program keeps 46 of a phone number,
    // so the cut happens while reading.
    fill(longer->fields[PB_FIELD_PHONE], PB_FIELD_UNITS, '8');
    fill(longer->fields[PB_FIELD_EMAIL], PB_FIELD_UNITS, 'E');
    longer->id = 0xFFFE;
    PhonebookDB db;
    EntryList list;
    // Works on the record alone, which is why db needs no open book.
    db.AppendEntry(*longer, list);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(Repeat(L'N', 31), list[0]->name);
    EXPECT_EQ(Repeat(L'9', 46), list[0]->fax);
    EXPECT_EQ(Repeat(L'O', 59), list[0]->organisation);
    EXPECT_EQ(Repeat(L'8', 46), list[0]->phone);
    EXPECT_EQ(Repeat(L'E', 59), list[0]->email);
    EXPECT_EQ(-2, list[0]->id);  // sign-extended from 16 bits
    EXPECT_EQ(PB_TYPE_ENTRY, list[0]->typeCode);
}

TYPED_TEST(RecordConversionTest, MailboxNumbersBothWays) {
    const bool narrow = std::is_same<TypeParam, PBE>::value;
    // The number is padded with zeros to three digits and then limited to four characters, so 7
    // gives "007" and 12345 gives "1234". Zero stands for no mailbox and is stored as an empty
    // text.
    struct Out {
        int mailbox;
        std::wstring stored;
    } out[] = {{7, L"007"}, {42, L"042"}, {1234, L"1234"}, {12345, L"1234"}, {0, L""}};
    for (const Out& c : out) {
        auto record = Buffer<TypeParam>().Make();
        PhonebookDB::EntryToRecord(Entry(L"A", L"1", L"", L"", L"", c.mailbox), record.get());
        EXPECT_EQ(c.stored, Field(*record, PB_FIELD_MAILBOX)) << c.mailbox << " narrow " << narrow;
    }
    // Reading takes the leading number: blanks before it are skipped, a sign is kept, and the
    // first other character ends it, so "12ab" gives 12. Text without a number gives 0, and a
    // number too large stops at the highest int.
    struct In {
        const char* field;
        int mailbox;
    } in[] = {{"042", 42}, {"  7", 7}, {"12ab", 12}, {"-5", -5}, {"", 0}, {"abc", 0}, {"99999999999", 2147483647}};
    for (const In& c : in) {
        auto record = Buffer<TypeParam>().Make();
        // Copied one by one because the field is char in one record type and wchar_t in the other.
        // The terminator is the zero already there.
        for (size_t i = 0; c.field[i]; ++i) record->fields[PB_FIELD_MAILBOX][i] = c.field[i];
        PhonebookDB db;
        EntryList list;
        db.AppendEntry(*record, list);
        EXPECT_EQ(c.mailbox, list[0]->mailbox) << c.field;
    }
}

TYPED_TEST(RecordConversionTest, GroupsCarryBracketsOnlyInTheProgram) {
    auto record = Buffer<TypeParam>().Make();
    record->kind = PB_KIND_GROUP;
    record->id = 12;
    const char* name = "Team";
    for (size_t i = 0; name[i]; ++i) record->name[i] = name[i];
    record->fax[0] = '5';  // not shown for a group
    record->fields[PB_FIELD_ORGANISATION][0] = 'x';
    PhonebookDB db;
    EntryList list;
    db.AppendEntry(*record, list);
    ASSERT_EQ(1u, list.size());
    EXPECT_STREQ(L"[Team]", list[0]->name);
    EXPECT_STREQ(L"", list[0]->fax);
    EXPECT_STREQ(L"", list[0]->organisation);
    EXPECT_EQ(PB_TYPE_GROUP, list[0]->typeCode);
    EXPECT_EQ(12, list[0]->id);

    // The longest names keep their closing bracket.
    for (size_t length : {30u, 31u}) {
        for (size_t i = 0; i < length; ++i) record->name[i] = 'g';
        // Written explicitly because the record is used again, so the end of the name must not
        // depend on what it held before.
        record->name[length] = 0;
        db.AppendEntry(*record, list);
        // The list is not cleared between rounds and AppendEntry adds at its end, so the newest
        // record is the last. A name of 31 letters becomes 33 characters with its brackets, none
        // of them cut.
        EXPECT_EQ(L"[" + Repeat(L'g', length) + L"]", list.back()->name) << length;
    }

    // Back: the kind follows the type code, of either pair.
    for (int typeCode : {PB_TYPE_GROUP, PB_TYPE_GROUP_ALT, PB_TYPE_ENTRY, PB_TYPE_ENTRY_ALT}) {
        // The same bracketed name is used for every type code, so the type code alone decides
        // whether the brackets are removed.
        PhonebookEntry entry = Entry(L"[Team]", L"");
        entry.typeCode = typeCode;
        entry.id = 0x10005;  // only the low 16 bits reach the engine
        auto back = Buffer<TypeParam>().Make();
        PhonebookDB::EntryToRecord(entry, back.get());
        EXPECT_EQ(typeCode == PB_TYPE_GROUP || typeCode == PB_TYPE_GROUP_ALT ? PB_KIND_GROUP : PB_KIND_ENTRY,
                  back->kind);
        EXPECT_EQ(5, back->id);
        // The engine stores a group's bare name; an entry's name as it is.
        const bool group = typeCode == PB_TYPE_GROUP || typeCode == PB_TYPE_GROUP_ALT;
        EXPECT_EQ(group ? L"Team" : L"[Team]", Name(*back));
    }
    // The brackets have to go before the name is cut to 31. Cutting these 33 characters first
    // would leave the opening bracket and 30 letters, one too few.
    PhonebookEntry longest = Entry((L"[" + Repeat(L'g', 31) + L"]").c_str(), L"");
    longest.typeCode = PB_TYPE_GROUP;
    auto back = Buffer<TypeParam>().Make();
    PhonebookDB::EntryToRecord(longest, back.get());
    EXPECT_EQ(Repeat(L'g', 31), Name(*back));
}

EntryTexts Texts(const wchar_t* name, const wchar_t* fax, const wchar_t* organisation, const wchar_t* phone,
                 const wchar_t* email, const wchar_t* mailbox) {
    EntryTexts texts;
    // The order has to follow the column constants, and the array has to hold at least
    // kEntryColumnCount texts, since the loop below reads that many.
    const wchar_t* given[] = {name, fax, organisation, phone, email, mailbox};
    for (int column = 0; column < kEntryColumnCount; ++column) texts[column] = given[column];
    return texts;
}

TYPED_TEST(RecordConversionTest, EntryTextsKeepTheFieldLimitsOfEachFormat) {
    const bool narrow = std::is_same<TypeParam, PBE>::value;
    // 50 lies between the fax limit of 46 and the field limit of 59, so the phone number shows
    // which of the two a format applies.
    const std::wstring phone = Repeat(L'2', 50), email = Repeat(L'e', 70);
    const EntryTexts given =
        Texts(Repeat(L'n', 40).c_str(), Repeat(L'1', 50).c_str(), L"Org", phone.c_str(), email.c_str(), L"7");
    auto record = Buffer<TypeParam>().Make();
    record->kind = PB_KIND_ENTRY;
    PutTexts(record.get(), given);
    EXPECT_EQ(Repeat(L'n', 31), Name(*record));
    EXPECT_EQ(Repeat(L'1', 46), Fax(*record));
    EXPECT_EQ(L"Org", Field(*record, PB_FIELD_ORGANISATION));
    // The old format's fields all take 59 characters; the current one keeps
    // a phone number as long as a fax number.
    EXPECT_EQ(narrow ? phone : phone.substr(0, 46), Field(*record, PB_FIELD_PHONE));
    EXPECT_EQ(Repeat(L'e', 59), Field(*record, PB_FIELD_EMAIL));
    // PutTexts aligns the old format's mailbox with blanks and leaves the current one as typed.
    // EntryToRecord differs from both, as it pads with zeros in either format.
    EXPECT_EQ(narrow ? L"  7" : L"7", Field(*record, PB_FIELD_MAILBOX));

    const EntryTexts read = TextsOfRecord(*record, true);
    EXPECT_FALSE(read.isGroup);
    EXPECT_EQ(Repeat(L'n', 31), std::wstring(read[kColumnName]));
    EXPECT_EQ(narrow ? L"  7" : L"7", std::wstring(read[kColumnMailbox]));

    // The stored record holds the texts read back from it. The old format
    // compares the given texts as it would store them (cut, mailbox
    // right-aligned); the current one compares them as given.
    EXPECT_TRUE(RecordHoldsTexts(*record, read));
    EXPECT_EQ(narrow, RecordHoldsTexts(*record, given));
    EntryTexts fitting = Texts(L"Anna", L"123", L"Org", L"555", L"a@b.c", L"7");
    // Written over the long texts from above, so the match below also shows that nothing of them
    // is left behind.
    PutTexts(record.get(), fitting);
    EXPECT_TRUE(RecordHoldsTexts(*record, fitting));
    // One added letter in a single column has to break the match, which proves that each column
    // takes part in the comparison.
    for (int column = 0; column < kEntryColumnCount; ++column) {
        EntryTexts other = fitting;
        other[column] += L"x";
        EXPECT_FALSE(RecordHoldsTexts(*record, other)) << "column " << column;
    }

    // A group shows its bare name, or its list name when asked.
    record->kind = PB_KIND_GROUP;
    record->id = 0xFFFF;
    // The record still holds the texts of the entry, and only its kind and id have changed. That
    // is why the group is called Anna, and why its fax has to be hidden below although one is
    // stored.
    EXPECT_EQ(L"Anna", std::wstring(TextsOfRecord(*record, false)[kColumnName]));
    const EntryTexts group = TextsOfRecord(*record, true);
    EXPECT_TRUE(group.isGroup);
    EXPECT_EQ(-1, group.id);
    EXPECT_EQ(L"[Anna]", std::wstring(group[kColumnName]));
    EXPECT_EQ(L"", std::wstring(group[kColumnFax]));
}

TEST(EntryTexts, GroupListNamesAndTheirBareNames) {
    // A list name has to begin with "[" and end with "]". The bare name runs from after the first
    // "[" to the next "]", or to the end if there is none, so "a[b]c" gives "b" and "[a]b]" gives
    // "a". Without an opening bracket the text stays as it is, as with "Team]".
    struct Case {
        const wchar_t* text;
        bool isGroup;
        const wchar_t* bare;
    } cases[] = {
        {L"[Team]", true, L"Team"},  {L"[]", true, L""},      {L"Team", false, L"Team"}, {L"[Team", false, L"Team"},
        {L"Team]", false, L"Team]"}, {L"a[b]c", false, L"b"}, {L"[a]b]", true, L"a"},    {L"[", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.isGroup, IsGroupListName(c.text));
        EXPECT_EQ(std::wstring(c.bare), std::wstring(BareGroupName(c.text)));
    }
    EXPECT_EQ(L"[Team]", std::wstring(GroupListName(L"Team")));
}

TEST(EntryTexts, ListRowsOfTheProgramsRecords) {
    PhonebookEntry entry = Entry(L"Anna", L"123", L"Org", L"555", L"a@b.c", 7);
    entry.id = -3;
    EntryTexts row = TextsOfEntry(entry);
    EXPECT_FALSE(row.isGroup);
    EXPECT_EQ(-3, row.id);
    // The mailbox number 7 is shown padded to three digits.
    const wchar_t* expected[] = {L"Anna", L"123", L"Org", L"555", L"a@b.c", L"007"};
    for (int column = 0; column < kEntryColumnCount; ++column)
        EXPECT_EQ(std::wstring(expected[column]), std::wstring(row[column])) << "column " << column;

    // Given a number and an organisation on purpose: both have to come out empty in the row,
    // because a group shows neither.
    PhonebookEntry group = Entry(L"[Team]", L"9", L"Org");
    group.typeCode = PB_TYPE_GROUP_ALT;
    row = TextsOfEntry(group);
    EXPECT_TRUE(row.isGroup);
    EXPECT_EQ(L"[Team]", std::wstring(row[kColumnName]));
    EXPECT_EQ(L"", std::wstring(row[kColumnFax]));
    EXPECT_EQ(L"", std::wstring(row[kColumnOrganisation]));
}

TEST(EngineRecords, BuffersHoldAtLeastFiveFieldsAndClear) {
    PBEPtr few(NewPBE(2));
    // The count asked for and the room actually made are kept apart: asking for 2 fields still
    // gives room for 5, while asking for 8 below gives 8.
    EXPECT_EQ(2u, MadeForFieldCount(few.get()));
    EXPECT_EQ(5u, FieldCapacity(few.get()));
    WPBEPtr many(NewWPBE(8));
    EXPECT_EQ(8u, FieldCapacity(many.get()));
    for (unsigned i = 0; i < 8; ++i) many->fields[i][PB_FIELD_UNITS - 1] = L'x';  // every buffer is 60 units
    many->id = 3;
    many->memberCount = 2;
    many->kind = PB_KIND_GROUP;
    many->name[0] = L'a';
    ClearWPBE(many.get());
    EXPECT_EQ(0, many->id);
    EXPECT_EQ(0, many->memberCount);
    EXPECT_EQ(PB_KIND_ENTRY, many->kind);
    EXPECT_EQ(0, many->name[0]);
    // Looks at the last unit of every field, where the x was put. Clearing just the first unit
    // would make the texts look empty but would leave these behind, and code that fills a buffer
    // up to its last unit relies on finding a zero there.
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(0, many->fields[i][PB_FIELD_UNITS - 1]);
}

}  // namespace
