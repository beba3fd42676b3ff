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

Result ReadAll(const std::string& bytes, const TextFormat& format, int fields = 2, bool utf8 = true,
               std::size_t block = 64 * 1024, std::size_t maxUnits = kMaxRecordUnits, Decoder* ansiDecoder = nullptr) {
    MemoryByteSource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    Latin1Decoder latin1;
    Decoder& ansi = ansiDecoder ? *ansiDecoder : latin1;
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
        // Bytes that are no text come out as the mark the import refuses.
        {"invalid UTF-8", "a\xff\xc3(,1", true, u"a\xdfff\xdfff(,1"},
        {"cut UTF-8 at the end", "ab,\xe2\x82", true, u"ab,\xdfff"},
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

// A quoted value past the bound, full of record delimiters, is one record
// skipped whole: the skip does not start again inside the quotes, so the
// record after it is read as it stands, in every block size.
TEST(RecordReader, LongQuotedValueIsSkippedAsOneRecord) {
    std::string lines;
    for (int i = 0; i < 35000; ++i) lines += "line\r\n";  // about 210 KB
    const std::string file = "A,1\r\n\"" + lines + "\",555\r\nB,2\r\n";
    const Result r = ReadAll(file, kCsv);
    EXPECT_EQ((std::vector<std::u16string>{u"A,1", u"<too long>", u"B,2"}), r.records);

    // Small: a doubled quote, a quote inside the value and a second quoted
    // value after the bound, at every block size.
    const std::string small =
        "A,1\r\n\"" + std::string(40, 'x') + "\"\"q\"r\r\n" + std::string(40, 'y') + "\",\"z\r\nz\"\r\nB,2\r\nC,3";
    for (std::size_t block = 1; block <= 64; block += 9) {
        SCOPED_TRACE("block " + std::to_string(block));
        EXPECT_EQ((std::vector<std::u16string>{u"A,1", u"<too long>", u"B,2", u"C,3"}),
                  ReadAll(small, kCsv, 2, true, block, 50).records);
    }
    // A quote that never closes takes the rest of the file with it, once.
    EXPECT_EQ((std::vector<std::u16string>{u"A,1", u"<too long>"}),
              ReadAll("A,1\r\n\"" + std::string(60, 'x') + "\r\nB,2\r\nC,3\r\n", kCsv, 2, true, 16, 50).records);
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

namespace {

// A system code page as the reader sees it: whole characters converted by
// "the system" (here a stand-in), which turns a character cut short into
// U+FFFD as the real conversion does. Its double-byte form: 0x81 to 0x9F
// lead, and the pair becomes U+4E00 plus the trail byte.
class StandInCodePage : public MultiByteDecoder {
public:
    explicit StandInCodePage(const MultiByteForm& form) : MultiByteDecoder(form), m_utf8(form.utf8) {}

protected:
    void Convert(const unsigned char* data, std::size_t size, std::u16string& out) override {
        if (m_utf8) {
            Utf8Decoder().Decode(data, size, true, out);
            return;
        }
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] < 0x81 || data[i] > 0x9F) {
                out += static_cast<char16_t>(data[i]);
            } else if (i + 1 < size) {
                out += static_cast<char16_t>(0x4E00 + data[++i]);
            } else {
                out += u'\xFFFD';
            }
        }
    }

private:
    bool m_utf8;
};

MultiByteForm DoubleByteForm() {
    MultiByteForm form;
    for (int b = 0x81; b <= 0x9F; ++b) form.lead[b] = true;
    return form;
}

MultiByteForm Utf8Form() {
    MultiByteForm form;
    form.utf8 = true;
    return form;
}

}  // namespace

TEST(MultiByteDecoder, IncompleteTail) {
    const MultiByteForm single, dbcs = DoubleByteForm(), utf8 = Utf8Form();
    struct Case {
        const char* what;
        std::string bytes;
        const MultiByteForm& form;
        std::size_t tail;
    } cases[] = {
        {"single-byte: never", "ab\x81", single, 0},
        {"double-byte: lead at the end", "a\x81", dbcs, 1},
        {"double-byte: whole pair", "a\x81\x41", dbcs, 0},
        // The trail byte 0x81 of a pair is no lead, only a walk from the start knows.
        {"double-byte: trail that looks like a lead", "\x81\x81", dbcs, 0},
        {"double-byte: pair then lead", "\x81\x81\x81", dbcs, 1},
        {"UTF-8: ASCII", "ab", utf8, 0},
        {"UTF-8: two-byte lead", "a\xc3", utf8, 1},
        {"UTF-8: three bytes of four", "a\xf0\x9f\x98", utf8, 3},
        {"UTF-8: whole four", "\xf0\x9f\x98\x80", utf8, 0},
        {"UTF-8: whole three", "\xe2\x82\xac", utf8, 0},
        {"UTF-8: stray continuation", "a\x80", utf8, 0},
        {"empty", "", utf8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.tail,
                  IncompleteTail(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), c.form));
    }
}

// A character of a multi-byte system code page split by a block's end comes
// out whole, for a double-byte code page and for UTF-8 as the code page.
TEST(MultiByteDecoder, BlockEdgesChangeNothing) {
    struct Case {
        const char* what;
        MultiByteForm form;
        std::string bytes;
        std::u16string first, second;
    } cases[] = {
        {"double-byte", DoubleByteForm(), "\x81\x41\x81\x81,1\r\nx\x9f\x42,2\r\n", u"\u4e41\u4e81,1", u"x\u4e42,2"},
        {"UTF-8 code page", Utf8Form(), "\xc3\xa9\xe2\x82\xac,1\r\n\xf0\x9f\x98\x80,2\r\n", u"\u00e9\u20ac,1",
         u"\U0001F600,2"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t block = 1; block <= c.bytes.size() + 1; ++block) {
            SCOPED_TRACE("block " + std::to_string(block));
            StandInCodePage decoder(c.form);
            const Result r = ReadAll(c.bytes, kCsv, 2, false, block, kMaxRecordUnits, &decoder);
            EXPECT_EQ((std::vector<std::u16string>{c.first, c.second}), r.records);
        }
    }
}
