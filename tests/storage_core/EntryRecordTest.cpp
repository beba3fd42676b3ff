/*
 * Checks how contact values are written into an engine record and read back, and how texts are cut
 * or padded on the way. Most tests pass values through PutValues and then ReadRecord, on a record
 * whose user fields point to buffers held beside it. The rest try the text helpers directly on
 * small inputs.
 */
#include "storage/core/EntryRecord.h"

#include <gtest/gtest.h>

using namespace entryrules;

namespace {

// A current-format record with the five user fields the program makes.
struct TestRecord {
    // The pointers lead into this object's own arrays, so a copy would still write to the first
    // object's buffers.
    TestRecord() {
        for (unsigned i = 0; i < PB_USER_FIELDS; ++i) pointers[i] = fields[i];
        record.fields = pointers;
        record.kind = PB_KIND_ENTRY;
    }
    WPBE record = {};
    PbWChar fields[PB_USER_FIELDS][PB_FIELD_UNITS] = {};
    PbWChar* pointers[PB_USER_FIELDS] = {};
};

// One character of two UTF-16 units, used to straddle a limit.
const std::u16string kEmoji = u"\U0001F600";

}  // namespace

TEST(EntryRecordTest, ValuesGoToTheirFieldsAndComeBack) {
    TestRecord r;
    // An id above 0x7FFF would come back negative if it were read as a signed 16-bit number.
    r.record.id = 0xFFFE;
    const Values values = {u"Bob", u"555 1234", u"Norvo", u"555 9", u"bob@example.com", u"12"};
    PutValues(&r.record, values);
    EXPECT_EQ(u"Norvo", TextOfUnits(r.fields[PB_FIELD_ORGANISATION], PB_FIELD_UNITS));
    EXPECT_EQ(u"12", TextOfUnits(r.fields[PB_FIELD_MAILBOX], PB_FIELD_UNITS));
    EXPECT_EQ(u"555 9", TextOfUnits(r.fields[PB_FIELD_PHONE], PB_FIELD_UNITS));
    const storagecore::BookRecord texts = ReadRecord(r.record);
    EXPECT_EQ(0xFFFE, texts.id);
    EXPECT_FALSE(texts.isGroup);
    EXPECT_EQ(values, texts.values);
    EXPECT_TRUE(RecordHolds(r.record, values));
    Values other = values;
    // A change of case alone counts as a difference.
    other[kEmail] = u"Bob@example.com";
    EXPECT_FALSE(RecordHolds(r.record, other));
}

// Each value is cut to what its field keeps, never inside a pair.
TEST(EntryRecordTest, LongValuesAreCutOnWholeCharacters) {
    for (int field = 0; field < kFieldCount; ++field) {
        SCOPED_TRACE(field);
        const std::size_t limit = kStoredUnits[field];
        TestRecord r;
        Values values;
        // This is one unit too long, and only half of the pair would fit, so the whole emoji must
        // go.
        values[field] = std::u16string(limit - 1, u'7') + kEmoji;
        PutValues(&r.record, values);
        EXPECT_EQ(std::u16string(limit - 1, u'7'), ReadRecord(r.record).values[field]);
        // Here the pair ends exactly at the limit and stays; only the last 7 is cut.
        values[field] = std::u16string(limit - 2, u'7') + kEmoji + u"7";
        PutValues(&r.record, values);
        EXPECT_EQ(std::u16string(limit - 2, u'7') + kEmoji, ReadRecord(r.record).values[field]);
    }
}

TEST(EntryRecordTest, GroupsAndRecordsWithoutFields) {
    TestRecord r;
    r.record.kind = PB_KIND_GROUP;
    PutValues(&r.record, Values{u"Sales"});
    const storagecore::BookRecord group = ReadRecord(r.record);
    EXPECT_TRUE(group.isGroup);
    EXPECT_EQ(u"Sales", group.values[kName]);

    // With no user fields the organisation has nowhere to go and reads back empty, while the name,
    // kept in the record itself, survives.
    WPBE bare = {};
    bare.kind = PB_KIND_ENTRY;
    PutValues(&bare, Values{u"Bob", u"555", u"Norvo"});
    const storagecore::BookRecord texts = ReadRecord(bare);
    EXPECT_EQ(u"Bob", texts.values[kName]);
    EXPECT_EQ(u"", texts.values[kOrganisation]);
}

// The engine may fill a buffer to its end without a terminator.
TEST(EntryRecordTest, UnterminatedBufferIsReadToItsEnd) {
    PbWChar units[4] = {u'a', u'b', u'c', u'd'};
    EXPECT_EQ(u"abcd", TextOfUnits(units, 4));
    // The text has four units, but one is needed for the terminator. The three left would split
    // the pair, so only xy is stored.
    PutUnits(units, 4, u"xy" + kEmoji);
    EXPECT_EQ(u"xy", TextOfUnits(units, 4));
    EXPECT_EQ(0, units[3]);
}

TEST(EntryRecordTest, OldFormatMailboxIsRightAligned) {
    // Spaces fill the number up to three units; an empty one stays empty instead of becoming three
    // spaces.
    EXPECT_EQ(u"  7", RightAlignedMailbox(u"7"));
    EXPECT_EQ(u"123", RightAlignedMailbox(u"123"));
    EXPECT_EQ(u"", RightAlignedMailbox(u""));
    EXPECT_EQ(u" 12", NarrowValues(Values{u"a", u"1", u"", u"", u"", u"12"})[kMailbox]);
}
