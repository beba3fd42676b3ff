#include "storage/core/ChangeCodec.h"

#include <gtest/gtest.h>

#include "ChangeTestBook.h"
#include "engine/core/Crc32c.h"
#include "storage/core/ChangeHistory.h"

using namespace storagecore;
using namespace changetest;

namespace {

using K = OperationKind;

// A change that uses every part of the format: additions, removals and
// alterations (of single texts and of members), groups with members in
// falling order and far apart, texts below and above 0x100, a lone
// surrogate, empty and longest texts.
BookChange RichChange() {
    std::vector<RecordImage> before = SmallBook();
    before.push_back(Group(900, u"צוות", {65534, 6, 1}));
    RecordImage far = Entry(65534, std::u16string(59, u'\u05D0'), u"");
    far.spareField = u"left by another program";
    far.organisation = u"Ørsted \U0001F600 \xD800";
    before.push_back(far);
    std::vector<RecordImage> after = After(
        before, {Op(K::Remove, 1), Op(K::Remove, 65534), Put(K::Modify, Entry(2, u"Bo Berglund")),
                 Op(K::AddMember, 5, 6), Put(K::Modify, Group(900, u"Team", {})), Put(K::Add, Entry(7, u"Eva Holm"))});
    BookChange change = MakeChange(ChangeKind::Delete, ChangeProgram::CommandLine, u"משה כהן", -86400, before, after);
    change.header.serial = 0xFFFFFFF0u;
    change.header.action = ChangeAction::Undo;
    change.header.reverts = 0xFFFFFFEFu;
    return change;
}

// Recomputes the checksum after a deliberate change of the bytes, as a
// bug or a forger could.
void Reseal(std::vector<uint8_t>* bytes) {
    bytes->resize(bytes->size() - 4);
    const uint32_t crc = pbcore::Crc32c(bytes->data(), bytes->size());
    for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<uint8_t>(crc >> (8 * i)));
}

DecodeStatus Decode(const std::vector<uint8_t>& bytes) {
    BookChange change;
    const DecodeStatus status = DecodeChange(bytes.data(), bytes.size(), &change);
    if (status != DecodeStatus::Ok) {
        EXPECT_TRUE(change == BookChange());
    }
    return status;
}

}  // namespace

TEST(ChangeCodecTest, AChangeReadsBackAsItWasWritten) {
    const BookChange change = RichChange();
    ASSERT_TRUE(IsWellFormed(change));
    ASSERT_EQ(7u, change.records.size());
    const std::vector<uint8_t> bytes = EncodeChange(change);
    BookChange back;
    ASSERT_EQ(DecodeStatus::Ok, DecodeChange(bytes.data(), bytes.size(), &back));
    EXPECT_TRUE(change == back);
    ChangeHeader header;
    ASSERT_EQ(DecodeStatus::Ok, DecodeChangeHeader(bytes.data(), bytes.size(), &header));
    EXPECT_TRUE(change.header == header);
    EXPECT_EQ(bytes, EncodeChange(back));
}

// The engine gives a change its serial at commit without reading it.
TEST(ChangeCodecTest, TheSerialIsStampedIntoTheStoredForm) {
    BookChange change = RichChange();
    std::vector<uint8_t> bytes = EncodeChange(change);
    ASSERT_TRUE(StampSerial(&bytes, 77));
    BookChange back;
    ASSERT_EQ(DecodeStatus::Ok, DecodeChange(bytes.data(), bytes.size(), &back));
    change.header.serial = 77;
    EXPECT_TRUE(change == back);
    std::vector<uint8_t> tiny(29, 0);
    EXPECT_FALSE(StampSerial(&tiny, 1));
    EXPECT_EQ(std::vector<uint8_t>(29, 0), tiny);
}

// An undo writes the reverse of the change it reverts from the bytes that
// change was read from: the result is the reverse's own stored form,
// whichever serial the bytes carry, and bytes of another change (or none,
// or damaged ones) are not taken for it.
TEST(ChangeCodecTest, TheReverseIsWrittenFromTheStoredChangeAsFromItsRecords) {
    const BookChange change = RichChange();
    const BookChange reverse = MakeReverse(change, ChangeProgram::Editor, u"Åsa", 1700000000);
    const std::vector<uint8_t> expected = EncodeChange(reverse);
    // The same shape but for the id of its first record.
    BookChange other = change;
    ASSERT_TRUE(other.records[0].before && !other.records[0].after);
    other.records[0].before->id = 8;
    ASSERT_TRUE(IsWellFormed(other));
    std::vector<uint8_t> damaged = EncodeChange(change);
    damaged[damaged.size() / 2] ^= 1;
    std::vector<uint8_t> restamped = EncodeChange(change);
    ASSERT_TRUE(StampSerial(&restamped, 12));
    const struct {
        const char* what;
        std::vector<uint8_t> stored;
    } cases[] = {
        {"its own bytes", EncodeChange(change)},
        {"its bytes under another serial", restamped},
        {"another change's bytes", EncodeChange(other)},
        {"damaged bytes", damaged},
        {"no bytes", {}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes =
            EncodeReverse(reverse.header, change, c.stored.empty() ? nullptr : c.stored.data(), c.stored.size());
        EXPECT_EQ(expected, bytes) << c.what;
        BookChange back;
        ASSERT_EQ(DecodeStatus::Ok, DecodeChange(bytes.data(), bytes.size(), &back)) << c.what;
        EXPECT_TRUE(reverse == back) << c.what;
    }
}

// Any flipped bit, any cut and anything appended is found, and the reader
// returns nothing of it.
TEST(ChangeCodecTest, EveryDamageIsFound) {
    const std::vector<uint8_t> bytes = EncodeChange(RichChange());
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> damaged = bytes;
            damaged[i] ^= static_cast<uint8_t>(1u << bit);
            ASSERT_EQ(DecodeStatus::Damaged, Decode(damaged)) << "byte " << i << " bit " << bit;
        }
    }
    for (size_t size = 0; size < bytes.size(); ++size)
        ASSERT_EQ(DecodeStatus::Damaged, Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size))) << size;
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(DecodeStatus::Damaged, Decode(longer));
    BookChange none;
    EXPECT_EQ(DecodeStatus::Damaged, DecodeChange(nullptr, 0, &none));
}

// Bytes that carry a right checksum but break the format or the rules of a
// change are refused all the same; a later version is told apart.
TEST(ChangeCodecTest, ACorrectChecksumOverWrongContentIsRefused) {
    BookChange two = MakeChange(ChangeKind::Delete, ChangeProgram::Editor, u"", 0, {Entry(1, u""), Entry(2, u"")}, {});
    BookChange one = two;
    one.records.pop_back();
    const size_t secondRecord = EncodeChange(one).size() - 4;
    const std::vector<uint8_t> bytes = EncodeChange(two);
    ASSERT_EQ(2, bytes[secondRecord]);
    const size_t recordCount =
        31;  // after the fixed part, the empty user, the summary's three counts and its empty name
    ASSERT_EQ(2, bytes[recordCount]);

    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>*, size_t second);
        DecodeStatus expected;
    };
    const Case cases[] = {
        {"a later version", [](std::vector<uint8_t>* b, size_t) { (*b)[4] = 2; }, DecodeStatus::NewerVersion},
        {"version 0", [](std::vector<uint8_t>* b, size_t) { (*b)[4] = 0; }, DecodeStatus::Damaged},
        {"another magic", [](std::vector<uint8_t>* b, size_t) { (*b)[0] = 'X'; }, DecodeStatus::Damaged},
        {"an unknown flag", [](std::vector<uint8_t>* b, size_t) { (*b)[5] |= 2; }, DecodeStatus::Damaged},
        {"a kind past the last", [](std::vector<uint8_t>* b, size_t) { (*b)[6] = kLastChangeKind + 1; },
         DecodeStatus::Damaged},
        {"action 3", [](std::vector<uint8_t>* b, size_t) { (*b)[7] = 3; }, DecodeStatus::Damaged},
        {"program 0", [](std::vector<uint8_t>* b, size_t) { (*b)[8] = 0; }, DecodeStatus::Damaged},
        {"a change that reverts another", [](std::vector<uint8_t>* b, size_t) { (*b)[14] = 5; }, DecodeStatus::Damaged},
        {"more records than there are", [](std::vector<uint8_t>* b, size_t) { (*b)[31] = 3; }, DecodeStatus::Damaged},
        {"fewer records than there are", [](std::vector<uint8_t>* b, size_t) { (*b)[31] = 1; }, DecodeStatus::Damaged},
        {"one id twice", [](std::vector<uint8_t>* b, size_t second) { (*b)[second] = 1; }, DecodeStatus::Damaged},
        {"id 0", [](std::vector<uint8_t>* b, size_t second) { (*b)[second] = 0; }, DecodeStatus::Damaged},
        {"a record on neither side", [](std::vector<uint8_t>* b, size_t second) { (*b)[second + 2] = 0; },
         DecodeStatus::Damaged},
        {"a text longer than the change",
         [](std::vector<uint8_t>* b, size_t second) {
             const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0x7F};
             (*b)[second + 3] = huge[0];
             b->insert(b->begin() + static_cast<long>(second) + 4, huge + 1, huge + 4);
         },
         DecodeStatus::Damaged},
        {"a varint that never ends",
         [](std::vector<uint8_t>* b, size_t) { b->insert(b->begin() + 31, 12, uint8_t{0xFF}); }, DecodeStatus::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> spoiled = bytes;
        c.spoil(&spoiled, secondRecord);
        Reseal(&spoiled);
        EXPECT_EQ(c.expected, Decode(spoiled));
        ChangeHeader header;
        const DecodeStatus headerStatus = DecodeChangeHeader(spoiled.data(), spoiled.size(), &header);
        if (c.expected == DecodeStatus::NewerVersion) {
            EXPECT_EQ(DecodeStatus::NewerVersion, headerStatus);
        }
    }
}

// The largest change a full book sees, deleting all its records with their
// memberships, takes a small part of the history's room.
TEST(ChangeCodecTest, DeletingAFullBookFitsTheHistoryManyTimes) {
    const std::vector<RecordImage> book = FullBook();
    ASSERT_EQ(1000u, book.size());
    const BookChange change = MakeChange(ChangeKind::Delete, ChangeProgram::Editor, u"anna", 0, book, {});
    EXPECT_EQ(1000u, change.header.summary.count);
    EXPECT_EQ(10u, change.header.summary.groups);
    const std::vector<uint8_t> bytes = EncodeChange(change);
    EXPECT_LT(bytes.size(), ChangeHistory::kMostBytes / 8) << bytes.size();
    BookChange back;
    ASSERT_EQ(DecodeStatus::Ok, DecodeChange(bytes.data(), bytes.size(), &back));
    EXPECT_TRUE(change == back);
}
