// Bytes that are no phone book fail with a status, and contents that break
// the rules behind valid checksums fail too; opening never writes. What
// damage to a real book costs is in SalvageTest.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "BookFormat.h"
#include "CoreTestSupport.h"
#include "Crc32c.h"

namespace coretest {
namespace {

// Sizes run from 0 to 4095 bytes, so empty and very short files are tried too. The seed is put in
// every failure message so that a failing run can be repeated with the same bytes.
TEST(DamagedFile, RandomBytesFail) {
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("NV_TEST_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> bytes(rng() % 4096);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        // Half of them start like a book, to get past the magic number.
        if (i % 2 && bytes.size() >= 8) std::memcpy(bytes.data(), "NVXB\x02\x00\x40\x00", 8);
        MemoryFileIo io(bytes);
        BookStore store(io, Codec(), false);
        BookPtr book;
        EXPECT_NE(Status::Ok, store.Load(&book));
    }
}

// Images whose checksums are right but whose contents break the rules of a
// book: the checks behind the checksums must catch them.
class Crafted {
public:
    explicit Crafted(Format f) : format_(f), writer_(f, Codec()) {}
    // Starts a frame; ops are added with Put and Delete.
    pbcore::FrameWriter& Frame(uint8_t type) {
        // Close must come first: it appends the previous frame to log_ and sets lastCrc_, and
        // Begin below needs both. The returned writer is the same object each time, so a reference
        // kept from an earlier call writes into the newest frame.
        Close();
        uint64_t gen = ++generation_;
        // A snapshot starts a chain and names no predecessor, hence 0; other frames carry the
        // checksum of the frame before. The last argument is where the frame will lie in the file,
        // because the checksums depend on the position.
        writer_.Begin(type, gen, type == pbcore::kFrameSnapshot ? 0 : lastCrc_, 500, pbcore::kDataStart + log_.size());
        open_ = true;
        return writer_;
    }
    std::vector<uint8_t> Image(uint16_t version = pbcore::kFormatVersion) {
        // Finishes the open frame before the meta block is filled in, or logEnd and lastFrameCrc
        // would describe the log without it.
        Close();
        pbcore::Meta m;
        m.magic = pbcore::MagicOfFormat(format_);
        m.generation = generation_;
        m.logStart = pbcore::kDataStart;
        m.logEnd = pbcore::kDataStart + log_.size();
        m.lastFrameCrc = lastCrc_;
        m.recordCount = records_;
        m.nextId = 500;
        m.version = version;
        // One meta block is encoded, at the very start; what it leaves free before kDataStart
        // stays zero.
        std::vector<uint8_t> image(pbcore::kDataStart, 0);
        pbcore::EncodeMeta(m, image.data());
        image.insert(image.end(), log_.begin(), log_.end());
        return image;
    }
    // The count is given by hand rather than taken from the puts, so that a case can make the meta
    // block disagree with the log.
    void SetRecordCount(uint32_t n) { records_ = n; }

private:
    // Does nothing when no frame is open, so Frame and Image can both call it unconditionally.
    void Close() {
        if (!open_) return;
        lastCrc_ = writer_.Finish();
        log_.insert(log_.end(), writer_.Bytes().begin(), writer_.Bytes().end());
        open_ = false;
    }
    Format format_;
    pbcore::FrameWriter writer_;
    std::vector<uint8_t> log_;
    uint64_t generation_ = 0;
    uint32_t lastCrc_ = 0;
    uint32_t records_ = 0;
    bool open_ = false;
};

Record WithId(Record r, uint16_t id, std::vector<uint16_t> members = {}) {
    r.id = id;
    r.members = std::move(members);
    return r;
}

TEST(DamagedFile, ContentsThatBreakTheRulesFailBehindValidChecksums) {
    // Each case builds its image through the Crafted it is handed, so one table serves both
    // formats. Apart from the control and the case about the count, the counts are chosen so that
    // a wrong count is not what makes a case fail.
    struct Case {
        const char* name;
        Status expected;
        std::function<std::vector<uint8_t>(Crafted&)> build;
    } cases[] = {
        {"a valid crafted book (control)", Status::Ok,
         [](Crafted& c) {
             auto& w = c.Frame(pbcore::kFrameSnapshot);
             w.Put(WithId(Entry(u"A", u"1"), 1));
             w.Put(WithId(Group(u"G"), 2, {1}));
             c.SetRecordCount(2);
             return c.Image();
         }},
        {"a member that does not exist", Status::Corrupt,
         [](Crafted& c) {
             c.Frame(pbcore::kFrameSnapshot).Put(WithId(Group(u"G"), 2, {7}));
             c.SetRecordCount(1);
             return c.Image();
         }},
        {"a group as a member", Status::Corrupt,
         [](Crafted& c) {
             auto& w = c.Frame(pbcore::kFrameSnapshot);
             w.Put(WithId(Group(u"H"), 3));
             // Id 3 does exist, so only its kind can make the membership wrong.
             w.Put(WithId(Group(u"G"), 2, {3}));
             c.SetRecordCount(2);
             return c.Image();
         }},
        {"a member twice", Status::Corrupt,
         [](Crafted& c) {
             auto& w = c.Frame(pbcore::kFrameSnapshot);
             w.Put(WithId(Entry(u"A", u"1"), 1));
             w.Put(WithId(Group(u"G"), 2, {1, 1}));
             c.SetRecordCount(2);
             return c.Image();
         }},
        {"an id twice in a snapshot", Status::Corrupt,
         [](Crafted& c) {
             auto& w = c.Frame(pbcore::kFrameSnapshot);
             w.Put(WithId(Entry(u"A", u"1"), 1));
             w.Put(WithId(Entry(u"B", u"2"), 1));
             // Two puts but a count of 1, the number of distinct ids: a reader that let the second
             // put replace the first would find the count right and open the book.
             c.SetRecordCount(1);
             return c.Image();
         }},
        {"the reserved id 255", Status::Corrupt,
         [](Crafted& c) {
             c.Frame(pbcore::kFrameSnapshot).Put(WithId(Entry(u"A", u"1"), 255));
             c.SetRecordCount(1);
             return c.Image();
         }},
        {"1001 records", Status::Corrupt,
         [](Crafted& c) {
             auto& w = c.Frame(pbcore::kFrameSnapshot);
             // The ids run from 301 to 1301, which keeps them clear of the reserved 255.
             for (uint16_t i = 1; i <= 1001; ++i) w.Put(WithId(Entry(u"A", u"1"), static_cast<uint16_t>(i + 300)));
             c.SetRecordCount(1001);
             return c.Image();
         }},
        {"deleting a record that is not there", Status::Corrupt,
         [](Crafted& c) {
             c.Frame(pbcore::kFrameSnapshot).Put(WithId(Entry(u"A", u"1"), 1));
             c.Frame(pbcore::kFrameDelta).Delete(9);
             // One record is what a reader that ignored the deletion would end with, so skipping
             // it silently would show up as Ok.
             c.SetRecordCount(1);
             return c.Image();
         }},
        {"a delta first", Status::Corrupt,
         [](Crafted& c) {
             c.Frame(pbcore::kFrameDelta).Put(WithId(Entry(u"A", u"1"), 1));
             c.SetRecordCount(1);
             return c.Image();
         }},
        {"a meta block whose count disagrees", Status::Corrupt,
         [](Crafted& c) {
             c.Frame(pbcore::kFrameSnapshot).Put(WithId(Entry(u"A", u"1"), 1));
             c.SetRecordCount(2);
             return c.Image();
         }},
        {"a newer version", Status::WrongFormat,
         [](Crafted& c) {
             // An empty snapshot matches the default count of 0, leaving the version as the only
             // thing wrong.
             c.Frame(pbcore::kFrameSnapshot);
             return c.Image(pbcore::kFormatVersion + 1);
         }},
        {"a change of a record that is not there", Status::Corrupt,
         [](Crafted& c) {
             c.Frame(pbcore::kFrameSnapshot).Put(WithId(Entry(u"A", u"1"), 1));
             c.Frame(pbcore::kFrameDelta).Put(WithId(Entry(u"B", u"2"), 9), pbcore::kOpPut);
             c.SetRecordCount(1);
             return c.Image();
         }},
        {"a change in a snapshot", Status::Corrupt,
         [](Crafted& c) {
             c.Frame(pbcore::kFrameSnapshot).Put(WithId(Entry(u"A", u"1"), 1), pbcore::kOpPut);
             c.SetRecordCount(1);
             return c.Image();
         }},
        {"a history entry is skipped", Status::Ok,
         [](Crafted& c) {
             auto& w = c.Frame(pbcore::kFrameSnapshot);
             w.Put(WithId(Entry(u"A", u"1"), 1));
             // This reuses id 1 on purpose: taken for a record, it would be a duplicate in the
             // snapshot and the load would fail.
             w.Put(WithId(Entry(u"H", u"1"), 1), pbcore::kOpHistory);
             c.Frame(pbcore::kFrameHistory).Put(WithId(Entry(u"A", u"1"), 1), pbcore::kOpHistory);
             c.SetRecordCount(1);
             return c.Image();
         }},
    };
    for (Format f : {Format::Wide, Format::Narrow}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A fresh builder for each case, since log, generation and last checksum pile up in
            // it.
            Crafted crafted(f);
            Status s;
            DumpImage(c.build(crafted), &s);
            EXPECT_EQ(c.expected, s);
        }
    }
}

// One entry whose text `field` is `units` long, written byte by byte into a
// snapshot with valid checksums (the frame writer would cut it to its limit).
std::vector<uint8_t> BookWithText(Format format, unsigned field, unsigned units) {
    const uint64_t at = pbcore::kDataStart;
    // The record starts with its operation, two bytes for the body length that are filled in
    // below, the id 1 with its low byte first, and the kind.
    std::string put = {char(pbcore::kOpAdd), 0, 0, 1, 0, char(pbcore::kKindEntry)};
    for (unsigned f = 0; f < pbcore::kTextFieldCount; ++f) {
        unsigned n = f == field ? units : 1;
        // The length is a single byte and counts units, not bytes, so it is the same in both
        // formats. units must not exceed 255.
        put.push_back(char(n));
        for (unsigned i = 0; i < n; ++i) {
            put.push_back(char('a' + f));
            if (format == Format::Wide) put.push_back('\0');
        }
    }
    put.append(2, '\0');  // no members
    // The operation and the length field itself are not counted, nor is the checksum, which is
    // appended later. Seven narrow texts of one unit make 6 + 14 + 2 = 22 bytes, hence a body of
    // 19.
    uint16_t body = uint16_t(put.size() - 3);
    std::memcpy(&put[1], &body, 2);
    // Computed for the place where the record will lie, right behind the frame header.
    uint32_t putCrc = pbcore::ChecksumAt(put.data(), put.size(), at + pbcore::kFrameHeaderSize);
    put.append(reinterpret_cast<const char*>(&putCrc), 4);

    std::string frame(pbcore::kFrameHeaderSize, '\0');
    // The size includes the record's checksum, already appended to put.
    uint32_t words[2] = {pbcore::kFrameMagic, uint32_t(put.size())};
    std::memcpy(&frame[0], words, sizeof words);
    frame[8] = 1;  // generation
    frame[20] = char(pbcore::kFrameSnapshot);
    frame[22] = 2;  // next id
    frame[24] = 1;  // one record
    // Covers the 28 bytes before the checksum's own place, so every header field must be set by
    // now.
    uint32_t headerCrc = pbcore::ChecksumAt(frame.data(), 28, at);
    std::memcpy(&frame[28], &headerCrc, 4);
    frame += put;
    // The frame's closing checksum continues from the header's and runs over the record's
    // checksum, not over the record's bytes again.
    uint32_t crc = pbcore::Crc32c(&putCrc, 4, headerCrc);
    frame.append(reinterpret_cast<const char*>(&crc), 4);

    pbcore::Meta m;
    m.magic = pbcore::MagicOfFormat(format);
    m.generation = 1;
    m.logStart = at;
    // Taken after the closing checksum was appended, so the log ends behind the whole frame.
    m.logEnd = at + frame.size();
    m.lastFrameCrc = crc;
    m.recordCount = 1;
    m.nextId = 2;
    std::vector<uint8_t> image(pbcore::kDataStart, 0);
    pbcore::EncodeMeta(m, image.data());
    image.insert(image.end(), frame.begin(), frame.end());
    return image;
}

// A text one unit over its limit is damage, in every field of both formats;
// at the limit it reads whole.
TEST(DamagedFile, TextsOverTheirLimitsFail) {
    for (Format f : {Format::Wide, Format::Narrow}) {
        for (unsigned field = 0; field < pbcore::kTextFieldCount; ++field) {
            unsigned limit = pbcore::kTextLimit[field];
            SCOPED_TRACE(std::string(f == Format::Wide ? "wide" : "narrow") + ", field " + std::to_string(field));
            // The text at its limit is also the control for the handmade bytes: if BookWithText
            // got the layout wrong, this load would fail, and the Corrupt expected below would
            // prove nothing.
            MemoryFileIo io(BookWithText(f, field, limit));
            BookStore store(io, Codec(), true);
            BookPtr book;
            ASSERT_EQ(Status::Ok, store.Load(&book));
            ASSERT_EQ(1u, book->records.size());
            EXPECT_EQ(std::u16string(limit, char16_t(u'a' + field)), book->records[0]->Text(field));

            Status s;
            // One more unit is the only change in content; lengths and checksums are worked out
            // anew, so they still agree.
            DumpImage(BookWithText(f, field, limit + 1), &s);
            EXPECT_EQ(Status::Corrupt, s);
        }
    }
}

}  // namespace
}  // namespace coretest
