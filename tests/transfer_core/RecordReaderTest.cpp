// Reading records from bytes: encodings, marks, empty lines, records longer
// than the bound, and block edges anywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RecordReader.h"
#include "TestText.h"

using namespace textcore;

namespace {

// One entry goes into records and one into numbers for every record, read or skipped, so equal
// indexes belong together. A read failure only sets the flag; what was read before it stays.
struct Result {
    std::vector<std::u16string> records;  // "<too long>" for a skipped one
    std::vector<std::size_t> numbers;
    bool failed = false;
};

// Calls Next until it reports the end or a failure. Each record is copied into its own string
// because the reader and the source are gone when the result returns. Small values for block and
// maxUnits let a test reach block edges and the length bound with short texts.
Result ReadAll(const std::string& bytes, const TextFormat& format, int fields = 2, bool utf8 = true,
               std::size_t block = 64 * 1024, std::size_t maxUnits = kMaxRecordUnits) {
    MemoryByteSource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    Latin1Decoder ansi;
    RecordReader reader(source, format, fields, utf8, ansi, block, maxUnits);
    Result r;
    for (;;) {
        const RecordReader::Step step = reader.Next();
        if (step == RecordReader::Step::End) break;
        if (step == RecordReader::Step::ReadFailed) {
            r.failed = true;
            break;
        }
        r.records.push_back(step == RecordReader::Step::Record ? std::u16string(reader.Record())
                                                               : std::u16string(u"<too long>"));
        r.numbers.push_back(reader.RecordNumber());
    }
    return r;
}

// Default constructed, so the tests below rely on a new TextFormat having a comma between fields
// and CR LF between records.
const TextFormat kCsv;

}  // namespace

TEST(RecordReader, EncodingsAndMarks) {
    const std::u16string shalom = u"\u05e9\u05dc\u05d5\u05dd";
    // The UTF-16 texts need explicit lengths (14 and 8 bytes), since a plain literal would end at
    // its first zero byte. They are split before the 1 because "\01" would be read as a single
    // octal escape. In the invalid UTF-8 case FF and the lone C3 give one U+FFFD each and the
    // bracket survives; a sequence cut at the end gives one for both its bytes.
    struct Case {
        const char* what;
        std::string bytes;
        bool utf8;
        std::u16string first;
    } cases[] = {
        {"UTF-8", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d,1\r\n", true, shalom + u",1"},
        {"UTF-8 mark skipped", "\xef\xbb\xbfJohn,1\r\n", true, u"John,1"},
        {"UTF-8 mark decides in ANSI mode", "\xef\xbb\xbf\xc3\xa9,1\r\n", false, u"\u00e9,1"},
        {"ANSI", "\xe9t\xe9,1\r\n", false, u"\u00e9t\u00e9,1"},
        {"UTF-16 with mark",
         std::string("\xff\xfeJ\0o\0,\0"
                     "1\0\r\0\n\0",
                     14),
         true, u"Jo,1"},
        {"UTF-16 without mark",
         std::string("J\0o\0,\0"
                     "1\0",
                     8),
         false, u"Jo,1"},
        {"invalid UTF-8", "a\xff\xc3(,1", true, u"a\ufffd\ufffd(,1"},
        {"cut UTF-8 at the end", "ab,\xe2\x82", true, u"ab,\ufffd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = ReadAll(c.bytes, kCsv, 2, c.utf8);
        ASSERT_FALSE(r.records.empty());
        EXPECT_EQ(c.first, r.records[0]);
    }
}

// The empty line is record 2, so B,2 is number 3. The empty line at the end yields no step of its
// own.
TEST(RecordReader, EmptyLinesAreSkippedButCounted) {
    const Result r = ReadAll("A,1\r\n\r\nB,2\r\n\r\n", kCsv);
    EXPECT_EQ((std::vector<std::u16string>{u"A,1", u"B,2"}), r.records);
    EXPECT_EQ((std::vector<std::size_t>{1, 3}), r.numbers);
}

TEST(RecordReader, LongRecordIsSkippedAndReadingGoesOn) {
    const std::string big(300, 'x');
    // Plain, with a quoted record delimiter before the bound, and with equal
    // delimiters: each long record is one skipped record, the next is whole.
    EXPECT_EQ((std::vector<std::u16string>{u"A,1", u"<too long>", u"B,2"}),
              ReadAll("A,1\r\n" + big + "," + big + "\r\nB,2", kCsv, 2, true, 16, 100).records);
    EXPECT_EQ((std::vector<std::u16string>{u"<too long>", u"B,2"}),
              ReadAll("\"a\r\nb\"," + big + "\r\nB,2", kCsv, 2, true, 16, 100).records);
    // With equal delimiters and two fields, every second comma ends a record. Skipping must keep
    // that count: the comma between the two long values is a field delimiter, and only the one
    // before B ends the skipped record.
    TextFormat commas;
    commas.record = u",";
    EXPECT_EQ((std::vector<std::u16string>{u"A,1", u"<too long>", u"B,2"}),
              ReadAll("A,1," + big + "," + big + ",B,2", commas, 2, true, 16, 100).records);
    // A record of exactly the bound is read whole.
    const std::string atBound(100, 'y');
    EXPECT_EQ(std::u16string(atBound.begin(), atBound.end()),
              ReadAll(atBound + "\r\nB,2", kCsv, 2, true, 7, 100).records.at(0));
}

// Every block size splits the text somewhere else: inside a delimiter, a
// quoted value, a UTF-8 sequence, a surrogate pair, the mark. The records
// must not depend on it.
TEST(RecordReader, BlockEdgesChangeNothing) {
    const std::string utf8 =
        "\xef\xbb\xbf\"Smith, \"\"Jr\"\"\",\xe2\x82\xac 5\r\n\r\n"
        "\xf0\x9f\x98\x80,\"multi\r\nline\"\r\n"
        "tail,\"x\"";
    TextFormat multi;
    multi.field = u"::";
    multi.record = u"||";
    // The four bars after e end record 2 and then an empty record 3, so the record starting with f
    // is number 4. The bars and colons inside quotes are text.
    const std::string custom = "a::b||\"c||d\"::e||||f::\"g::\"||";
    std::string utf16 = "\xff\xfe";
    // Widens ASCII to little-endian UTF-16 by putting a zero byte after each character.
    for (char c : std::string("A,1\r\n\"B\r\n\",2")) utf16 += c, utf16 += '\0';

    struct Case {
        std::string bytes;
        TextFormat format;
    } cases[] = {{utf8, kCsv}, {custom, multi}, {utf16, kCsv}};
    for (const auto& c : cases) {
        // The default block holds each of these texts whole, so this result is the reference for
        // the split reads.
        const Result whole = ReadAll(c.bytes, c.format);
        // Without this check two empty results would compare equal and the loop would prove
        // nothing.
        ASSERT_GE(whole.records.size(), 2u);
        // Runs from one byte at a time up to a block one byte larger than the text.
        for (std::size_t block = 1; block <= c.bytes.size() + 1; ++block) {
            SCOPED_TRACE("block " + std::to_string(block));
            const Result r = ReadAll(c.bytes, c.format, 2, true, block);
            EXPECT_EQ(whole.records, r.records);
            EXPECT_EQ(whole.numbers, r.numbers);
        }
    }
}

TEST(RecordReader, ReadErrorIsReported) {
    class Failing : public ByteSource {
    public:
        bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override {
            // The first call delivers seven bytes, one whole record and the start of another; the
            // second call fails.
            if (m_calls++ > 0) return false;
            const char text[] = "A,1\r\nB,";
            got = std::min(capacity, sizeof text - 1);
            std::memcpy(buffer, text, got);
            return true;
        }
        int m_calls = 0;
    } source;
    Latin1Decoder ansi;
    RecordReader reader(source, kCsv, 2, true, ansi);
    ASSERT_EQ(RecordReader::Step::Record, reader.Next());
    EXPECT_EQ(u"A,1", reader.Record());
    // The unfinished "B," must not come out as a last record, as it would at a regular end of
    // data.
    EXPECT_EQ(RecordReader::Step::ReadFailed, reader.Next());
}
