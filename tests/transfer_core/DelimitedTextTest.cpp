// Writing, record ends and value cutting of delimited text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "DelimitedText.h"
#include "TestText.h"

using namespace textcore;

namespace {

TextFormat Format(std::u16string field, std::u16string record) {
    TextFormat f;
    f.field = std::move(field);
    f.record = std::move(record);
    return f;
}

std::vector<std::u16string> CutAll(std::u16string_view record, const TextFormat& format, int count) {
    std::vector<std::u16string> values;
    ValueCutter cutter(record, format);
    std::u16string v;
    for (int i = 0; i < count; ++i) {
        cutter.Next(v);
        values.push_back(v);
    }
    return values;
}

}  // namespace

TEST(QuoteField, QuotesOnlyWhatCouldNotReadBack) {
    struct Case {
        const char16_t* value;
        const char16_t* field;
        const char16_t* record;
        const char16_t* written;
    } cases[] = {
        {u"Acme", u",", u"\r\n", u"Acme"},
        {u"Smith, John", u",", u"\r\n", u"\"Smith, John\""},
        {u"Smith \"Jr\", John", u",", u"\r\n", u"\"Smith \"\"Jr\"\", John\""},
        {u"say \"hi\"", u",", u"\r\n", u"\"say \"\"hi\"\"\""},
        {u"\"quoted\"", u",", u"\r\n", u"\"\"\"quoted\"\"\""},
        {u"two\r\nlines", u",", u"\r\n", u"\"two\r\nlines\""},
        {u"a,b", u"\t", u"\r\n", u"a,b"},
        {u"a\tb", u"\t", u"\r\n", u"\"a\tb\""},
        {u"a b", u"ab", u"\r\n", u"a b"},
        {u"xaby", u"ab", u"\r\n", u"\"xaby\""},
        // The value's end and the delimiter behind it would form a delimiter.
        {u"xa", u"aa", u"\r\n", u"\"xa\""},
        // The record delimiter ";;" would start at the field delimiter ";".
        {u";x", u";", u";;", u"\";x\""},
        {u"a|b", u",", u"|", u"\"a|b\""},
        // With a quote in a delimiter quoting cannot work: values as they are.
        {u"a\"b,c", u"\",", u"\r\n", u"a\"b,c"},
        {u"", u",", u"\r\n", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.value) + " field " + Show(c.field) + " record " + Show(c.record));
        EXPECT_EQ(std::u16string(c.written), QuoteField(c.value, Format(c.field, c.record)));
    }
}

TEST(AppendRecord, ValuesDelimitersAndRecordEnd) {
    const TextFormat csv = Format(u",", u"\r\n");
    std::u16string out;
    AppendRecord(out, {u"Smith, John", u"555 1234", u"Acme"}, csv);
    AppendRecord(out, {u"", u"", u""}, csv);
    AppendRecord(out, {}, csv);
    EXPECT_EQ(u"\"Smith, John\",555 1234,Acme\r\n,,\r\n\r\n", out);

    // The record delimiter ";;x" would form from the delimiters around the
    // empty value and the next value: the empty value is quoted.
    out.clear();
    AppendRecord(out, {u"a", u"", u"x"}, Format(u";", u";;x"));
    EXPECT_EQ(u"a;\"\";x;;x", out);
}

// The common delimiters take a shorter road to the same judgement: every
// record of values built from the characters that matter (quotes, line
// breaks, both delimiters, U+FEFF, letters and blanks) is written as each
// value quoted on its own would be, and reads back as it was.
TEST(AppendRecord, CommonDelimitersJudgeEveryValueAsAlone) {
    const std::u16string alphabet = u"\"\r\n,;\t|\uFEFFa ";
    std::vector<std::u16string> values = {u""};
    for (std::size_t length = 1; length <= 3; ++length) {
        const std::size_t from = values.size();
        for (std::size_t i = 0; i < from; ++i)
            if (values[i].size() == length - 1)
                for (char16_t c : alphabet) values.push_back(values[i] + c);
    }
    for (const char16_t* field : {u",", u";", u"\t", u"|"}) {
        for (const char16_t* record : {u"\r\n", u"\r", u"\n"}) {
            const TextFormat format = Format(field, record);
            for (std::size_t i = 0; i < values.size(); i += 13) {
                for (std::size_t j = 0; j < values.size(); j += 17) {
                    const std::vector<std::u16string_view> pair = {values[i], values[j]};
                    std::u16string written;
                    AppendRecord(written, pair, format);
                    const std::u16string expected =
                        QuoteField(values[i], format) + field + QuoteField(values[j], format) + record;
                    ASSERT_EQ(Show(written), Show(expected)) << Show(field) << Show(record);
                    const RecordEnd end = FindRecordEnd(written, true, format, 2);
                    ASSERT_EQ(end.kind, Boundary::Found);
                    ASSERT_EQ(end.next, written.size()) << Show(written);
                    // A line break in a value reads back as a blank.
                    std::vector<std::u16string> flat = {values[i], values[j]};
                    for (std::u16string& v : flat) {
                        for (std::size_t at; (at = v.find(u"\r\n")) != std::u16string::npos;) v.replace(at, 2, u" ");
                        std::replace(v.begin(), v.end(), u'\r', u' ');
                        std::replace(v.begin(), v.end(), u'\n', u' ');
                    }
                    EXPECT_EQ(CutAll(std::u16string_view(written).substr(0, end.end), format, 2), flat)
                        << Show(written);
                }
            }
        }
    }
}

TEST(ValueCutter, QuotedAndPlainValues) {
    const TextFormat csv = Format(u",", u"\r\n");
    struct Case {
        const char16_t* record;
        std::vector<std::u16string> values;
    } cases[] = {
        {u"John,555 1234", {u"John", u"555 1234"}},
        {u"\"Smith, John\",555", {u"Smith, John", u"555"}},
        {u"\"Smith \"\"Jr\"\", John\",555", {u"Smith \"Jr\", John", u"555"}},
        // A quote that no delimiter follows is an ordinary character.
        {u"\"a\"b\",c", {u"a\"b", u"c"}},
        {u"Smith \"Jr\",555", {u"Smith \"Jr\"", u"555"}},
        {u"\"\",555", {u"", u"555"}},
        {u"\"\"\"\",x", {u"\"", u"x"}},
        // Never closed: the quote stays, and the value ends at the delimiter.
        {u"\"open,555", {u"\"open", u"555"}},
        {u"\"a\r\nb\",x", {u"a b", u"x"}},
        {u"a\rb\nc,x", {u"a b c", u"x"}},
        {u" pad ,x", {u" pad ", u"x"}},
        {u"last", {u"last", u""}},
        {u"\"last\"", {u"last", u""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.record));
        EXPECT_EQ(c.values, CutAll(c.record, csv, 2));
    }
}

TEST(ValueCutter, TellsWhetherADelimiterEndedTheValue) {
    const TextFormat f = Format(u"::", u"\r\n");
    ValueCutter cutter(u"a::\"b::c\"", f);
    std::u16string v;
    EXPECT_TRUE(cutter.Next(v));
    EXPECT_EQ(u"a", v);
    EXPECT_FALSE(cutter.Next(v));
    EXPECT_EQ(u"b::c", v);
    EXPECT_FALSE(cutter.Next(v));
    EXPECT_EQ(u"", v);
}

TEST(FindRecordEnd, Cases) {
    const TextFormat csv = Format(u",", u"\r\n");
    const TextFormat commas = Format(u",", u",");
    struct Case {
        const char* what;
        const char16_t* text;
        bool atEnd;
        TextFormat format;
        int fields;
        Boundary kind;
        std::size_t end;
        std::size_t next;
    } cases[] = {
        {"plain", u"John,555\r\nAl,1\r\n", false, csv, 2, Boundary::Found, 8, 10},
        {"record delimiter inside quotes", u"\"a\r\nb\",1\r\nX", false, csv, 2, Boundary::Found, 8, 10},
        {"equal delimiters: n-th one", u"A,1,B,2", true, commas, 2, Boundary::Found, 3, 4},
        {"equal delimiters, quoted", u"\"A,1\",B,2", true, commas, 2, Boundary::Found, 7, 8},
        {"last record without delimiter", u"John,555", true, csv, 2, Boundary::Found, 8, 8},
        {"nothing left", u"", true, csv, 2, Boundary::Found, 0, 0},
        {"empty line", u"\r\nA", false, csv, 2, Boundary::Found, 0, 2},
        {"delimiter cut by the block", u"John,555\r", false, csv, 2, Boundary::NeedMore, 0, 0},
        {"quote cut by the block", u"\"a\"", false, csv, 2, Boundary::NeedMore, 0, 0},
        {"no end yet", u"John,5", false, csv, 2, Boundary::NeedMore, 0, 0},
        // An unclosed quote costs its own record only.
        {"unclosed quote at the end", u"\"open,1\r\nB,2\r\n", true, csv, 2, Boundary::Found, 7, 9},
        {"closing quote ends the data", u"\"a,b\"", true, csv, 2, Boundary::Found, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordEnd e = FindRecordEnd(c.text, c.atEnd, c.format, c.fields);
        EXPECT_EQ(c.kind, e.kind);
        if (c.kind == Boundary::Found) {
            EXPECT_EQ(c.end, e.end);
            EXPECT_EQ(c.next, e.next);
        }
    }
}

TEST(FindRecordEnd, BoundCountsAndQuotedRunStaysQuoted) {
    const TextFormat csv = Format(u",", u"\r\n");
    // Plain text beyond the bound: too long, decided without more text.
    const RecordEnd plain = FindRecordEnd(u"0123456789abc", false, csv, 2, 10);
    EXPECT_EQ(Boundary::TooLong, plain.kind);
    EXPECT_FALSE(plain.inQuote);
    EXPECT_EQ(Boundary::Found, FindRecordEnd(u"0123456789\r\n", false, csv, 2, 10).kind);
    // A quoted value still open at the bound is too long as it stands: the
    // record delimiter quoted in it does not end the record.
    const RecordEnd e = FindRecordEnd(u"\"ab\r\ncdefghijkl\"\r\n", false, csv, 2, 10);
    EXPECT_EQ(Boundary::TooLong, e.kind);
    EXPECT_TRUE(e.inQuote);
}

TEST(CutRecord, FieldsInListOrder) {
    const TextFormat csv = Format(u",", u"\r\n");
    const std::vector<Field> nameFax = {Field::Name, Field::Fax};
    FieldValues v;

    ASSERT_EQ(RecordCut::Complete, CutRecord(u"John,555 1234,extra,more", csv, nameFax, v));
    EXPECT_EQ(u"John", v[int(Field::Name)]);
    EXPECT_EQ(u"555 1234", v[int(Field::Fax)]);

    // Values run out after the fax number: later fields are empty.
    ASSERT_EQ(RecordCut::Complete,
              CutRecord(u"John,555", csv, {Field::Name, Field::Fax, Field::Organisation, Field::Email}, v));
    EXPECT_EQ(u"555", v[int(Field::Fax)]);
    EXPECT_EQ(u"", v[int(Field::Organisation)]);

    // A value of an unknown field is consumed and dropped.
    ASSERT_EQ(RecordCut::Complete, CutRecord(u"x,John,555", csv, {Field::Unknown, Field::Name, Field::Fax}, v));
    EXPECT_EQ(u"John", v[int(Field::Name)]);

    // No delimiter before any name or fax value: not this file's format.
    EXPECT_EQ(RecordCut::NoDelimiter, CutRecord(u"John", csv, nameFax, v));
    EXPECT_EQ(RecordCut::NoDelimiter, CutRecord(u",555 1234", csv, nameFax, v));
    EXPECT_EQ(RecordCut::NoDelimiter, CutRecord(u"Acme", csv, {Field::Organisation, Field::Name, Field::Fax}, v));
}

TEST(CutRecord, NameFromFirstAndLastName) {
    const TextFormat csv = Format(u",", u"\r\n");
    FieldValues v;
    ASSERT_EQ(RecordCut::Complete, CutRecord(u"John,Smith,5", csv, {Field::FirstName, Field::LastName, Field::Fax}, v));
    EXPECT_EQ(u"John Smith", EntryName(v));
    ASSERT_EQ(RecordCut::Complete, CutRecord(u"Smith,5", csv, {Field::LastName, Field::Fax}, v));
    EXPECT_EQ(u" Smith", EntryName(v));
    ASSERT_EQ(RecordCut::Complete,
              CutRecord(u"Boss,John,Smith,5", csv, {Field::Name, Field::FirstName, Field::LastName, Field::Fax}, v));
    EXPECT_EQ(u"Boss", EntryName(v));
}

// Writing and reading back gives the values unchanged, for the delimiters
// where one could trip the other.
TEST(RoundTrip, AwkwardValuesAndDelimiters) {
    const std::vector<std::u16string> values = {
        u"Smith \"Jr\", John",
        u"\"",
        u"\"\"",
        u"",
        u"a,b;c",
        u"  ",
        u"tab\there",
        u"x|y",
        u"end\"",
        u"aa",
        u"ab",
        u"ba",
        u"\u05e9\u05dc\u05d5\u05dd",
        u"\U0001F600",
    };
    const TextFormat formats[] = {
        Format(u",", u"\r\n"), Format(u"\t", u"\r\n"), Format(u";", u"\r"), Format(u",", u","), Format(u"ab", u"\x0c"),
        Format(u"aa", u"ba"),  Format(u";", u";;"),    Format(u"|", u"||"), Format(u"a", u"b"),
    };
    for (const TextFormat& f : formats) {
        SCOPED_TRACE("field " + Show(f.field) + " record " + Show(f.record));
        for (std::size_t i = 0; i + 1 < values.size(); ++i) {
            const std::vector<std::u16string_view> record = {values[i], values[i + 1], values[0]};
            std::u16string text;
            AppendRecord(text, record, f);
            AppendRecord(text, record, f);
            SCOPED_TRACE("written " + Show(text));
            const RecordEnd e = FindRecordEnd(text, true, f, 3);
            ASSERT_EQ(Boundary::Found, e.kind);
            const RecordEnd second = FindRecordEnd(std::u16string_view(text).substr(e.next), true, f, 3);
            ASSERT_EQ(Boundary::Found, second.kind);
            EXPECT_EQ(text.size(), e.next + second.next);
            const auto back = CutAll(std::u16string_view(text).substr(0, e.end), f, 3);
            EXPECT_EQ(std::vector<std::u16string>(record.begin(), record.end()), back);
        }
    }
}
