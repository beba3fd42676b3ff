#include "storage/core/ChangeHistory.h"

#include <gtest/gtest.h>

#include "ChangeTestBook.h"
#include "engine/core/Crc32c.h"
#include "storage/core/ChangePlan.h"

using namespace storagecore;
using namespace changetest;

namespace {

using K = OperationKind;

BookChange Rename(uint16_t id, const std::u16string& name) {
    const std::vector<RecordImage> before = SmallBook();
    return MakeChange(ChangeKind::EntryProperties, ChangeProgram::Editor, u"anna", 0, before,
                      After(before, {Put(K::Modify, Entry(id, name))}));
}

// The change kept under serial, which the test expects to be there.
BookChange Kept(const ChangeHistory& history, uint32_t serial) {
    BookChange change;
    EXPECT_EQ(ChangeHistory::Lookup::Found, history.Get(serial, &change)) << serial;
    return change;
}

std::vector<std::vector<uint8_t>> Stored(const ChangeHistory& history) {
    std::vector<std::vector<uint8_t>> stored;
    for (const ChangeHistory::Entry& e : history.Entries()) stored.push_back(e.bytes);
    return stored;
}

}  // namespace

TEST(ChangeHistoryTest, ChangesGetSerialsAndTheBytesToStore) {
    ChangeHistory history;
    for (uint32_t serial = 1; serial <= 3; ++serial) {
        const ChangeHistory::Appended a = history.Append(Rename(2, u"Bo " + std::u16string(serial, u'x')));
        EXPECT_EQ(serial, a.serial);
        EXPECT_EQ(0u, a.trimmed);
        BookChange stored;
        ASSERT_EQ(DecodeStatus::Ok, DecodeChange(a.bytes.data(), a.bytes.size(), &stored));
        EXPECT_EQ(serial, stored.header.serial);
        EXPECT_TRUE(stored == Kept(history, serial));
    }
    size_t bytes = 0;
    for (const ChangeHistory::Entry& e : history.Entries()) bytes += e.bytes.size();
    EXPECT_EQ(bytes, history.StoredBytes());
    BookChange none;
    EXPECT_EQ(ChangeHistory::Lookup::Missing, history.Get(4, &none));
}

// The oldest go when there are too many or they take too much room, and
// Append says how many, so the book drops the same records.
TEST(ChangeHistoryTest, TheOldestChangesGoBeyondTheLimits) {
    const size_t oneChange = EncodeChange(Rename(2, u"Bo Berglund")).size();
    struct Case {
        const char* what;
        size_t mostChanges, mostBytes;
        size_t kept;
    };
    const Case cases[] = {
        {"by count", 5, 1u << 20, 5},
        {"by bytes", 1000, oneChange * 3 + oneChange / 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChangeHistory history(c.mostChanges, c.mostBytes);
        size_t trimmed = 0;
        for (int i = 0; i < 8; ++i) trimmed += history.Append(Rename(2, u"Bo Berglund")).trimmed;
        ASSERT_EQ(c.kept, history.Entries().size());
        EXPECT_EQ(8 - c.kept, trimmed);
        EXPECT_EQ(9 - c.kept, history.Entries().front().header.serial);
        EXPECT_EQ(8u, history.Entries().back().header.serial);
        EXPECT_LE(history.StoredBytes(), c.mostBytes);
    }
}

// With the real limits: far more than a hundred ordinary changes, and
// deletes of a whole full book one after another, each kept whole.
TEST(ChangeHistoryTest, TheRealLimitsKeepHundredsOfChangesAndTheLargest) {
    ChangeHistory history;
    for (int i = 0; i < 300; ++i) history.Append(Rename(1 + i % 3, u"Name " + std::u16string(1 + i % 20, u'n')));
    EXPECT_EQ(300u, history.Entries().size());

    const std::vector<RecordImage> full = FullBook();
    const BookChange deleteAll = MakeChange(ChangeKind::Delete, ChangeProgram::Editor, u"anna", 0, full, {});
    for (int i = 0; i < 20; ++i) {
        const ChangeHistory::Appended a = history.Append(deleteAll);
        EXPECT_LE(history.StoredBytes(), ChangeHistory::kMostBytes);
        const BookChange kept = Kept(history, a.serial);
        EXPECT_TRUE(kept.header.undoable);
        EXPECT_EQ(1000u, kept.records.size());
    }
}

// A change that cannot fit is listed without its records and refuses to be
// undone, instead of pushing everything else out or being lost.
TEST(ChangeHistoryTest, AChangeTooLargeToKeepIsListedButNotUndoable) {
    const std::vector<RecordImage> book = SmallBook();
    const BookChange deleteAll = MakeChange(ChangeKind::Delete, ChangeProgram::Editor, u"anna", 0, book, {});
    const size_t small = EncodeChange(Rename(2, u"Bo")).size();
    ChangeHistory history(1000, small * 3);
    history.Append(Rename(2, u"Bo"));
    const ChangeHistory::Appended a = history.Append(deleteAll);
    EXPECT_EQ(0u, a.trimmed);
    const BookChange kept = Kept(history, a.serial);
    EXPECT_FALSE(kept.header.undoable);
    EXPECT_TRUE(kept.records.empty());
    EXPECT_EQ(6u, kept.header.summary.count);
    EXPECT_EQ(ConflictReason::NotUndoable, PlanUndo(kept, {}).conflict.reason);
    EXPECT_EQ(0u, history.NextUndo());

    // Nor is a change that would not read back.
    BookChange unsaved = Rename(2, u"Bo");
    unsaved.header.action = ChangeAction::Undo;
    const uint32_t serial = history.Append(unsaved).serial;
    EXPECT_FALSE(Kept(history, serial).header.undoable);
    EXPECT_EQ(0u, history.NextUndo());
}

// A damaged stored record is listed as unavailable; the others stay usable
// and serials go on after the highest one read.
TEST(ChangeHistoryTest, DamagedRecordsAreListedAsUnavailable) {
    ChangeHistory history;
    for (int i = 0; i < 4; ++i) history.Append(Rename(2, u"Bo"));
    std::vector<std::vector<uint8_t>> stored = Stored(history);
    stored[1][20] ^= 1;
    // Record 3 carries a right checksum over records that break the format.
    stored[2].insert(stored[2].end() - 4, uint8_t{0});
    {
        std::vector<uint8_t>& b = stored[2];
        const uint32_t crc = pbcore::Crc32c(b.data(), b.size() - 4);
        for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    stored[3].assign({'N', 'V'});

    ChangeHistory loaded;
    loaded.Load(stored);
    ASSERT_EQ(4u, loaded.Entries().size());
    EXPECT_TRUE(loaded.Entries()[0].available);
    EXPECT_FALSE(loaded.Entries()[1].available);
    EXPECT_TRUE(loaded.Entries()[2].available);
    EXPECT_FALSE(loaded.Entries()[3].available);
    BookChange change;
    EXPECT_EQ(ChangeHistory::Lookup::Found, loaded.Get(1, &change));
    EXPECT_EQ(ChangeHistory::Lookup::Missing, loaded.Get(2, &change));
    EXPECT_EQ(ChangeHistory::Lookup::Unavailable, loaded.Get(3, &change));
    EXPECT_EQ(4u, loaded.NextSerial());
    // Nothing before an unknown change is undone in order.
    EXPECT_EQ(0u, loaded.NextUndo());
    EXPECT_EQ(4u, loaded.Append(Rename(2, u"Bo")).serial);
    EXPECT_EQ(4u, loaded.NextUndo());
}

// Undo and redo as the menu offers them, several levels, from the changes
// alone: the same after loading the stored records again.
TEST(ChangeHistoryTest, UndoAndRedoFollowFromTheChanges) {
    ChangeHistory history;
    auto undo = [&history](uint32_t serial) {
        return history.Append(MakeReverse(Kept(history, serial), ChangeProgram::Editor, u"anna", 0)).serial;
    };
    const uint32_t a = history.Append(Rename(1, u"A")).serial;
    const uint32_t b = history.Append(Rename(2, u"B")).serial;
    EXPECT_EQ(b, history.NextUndo());
    EXPECT_EQ(0u, history.NextRedo());

    const uint32_t undoB = undo(b);
    EXPECT_EQ(a, history.NextUndo());
    EXPECT_EQ(undoB, history.NextRedo());
    const uint32_t undoA = undo(a);
    EXPECT_EQ(0u, history.NextUndo());
    EXPECT_EQ(undoA, history.NextRedo());
    EXPECT_EQ(ChangeAction::Redo, Kept(history, undo(undoA)).header.action);
    EXPECT_EQ(undoB, history.NextRedo());
    const uint32_t redoA = history.NextUndo();
    EXPECT_EQ(u"A", Kept(history, redoA).header.summary.name);

    ChangeHistory reloaded;
    reloaded.Load(Stored(history));
    EXPECT_EQ(redoA, reloaded.NextUndo());
    EXPECT_EQ(undoB, reloaded.NextRedo());

    // A new change empties the redo stack; an undo of an older change by
    // number is a new change too.
    const uint32_t c = history.Append(Rename(3, u"C")).serial;
    EXPECT_EQ(c, history.NextUndo());
    EXPECT_EQ(0u, history.NextRedo());
    const uint32_t undoOld = undo(a);
    EXPECT_EQ(undoOld, history.NextUndo());
    EXPECT_EQ(0u, history.NextRedo());
}

TEST(ChangeHistoryTest, AnUndoWhoseChangeWasTrimmedCanStillBeRedone) {
    ChangeHistory history(1);
    const uint32_t a = history.Append(Rename(1, u"A")).serial;
    const ChangeHistory::Appended u = history.Append(MakeReverse(Kept(history, a), ChangeProgram::Editor, u"", 0));
    EXPECT_EQ(1u, u.trimmed);
    EXPECT_EQ(0u, history.NextUndo());
    EXPECT_EQ(u.serial, history.NextRedo());
}

// What the window's Undo and Redo do, end to end on an in-memory book:
// delete three records, undo, redo, each time the plan of the change the
// history offers, and the names the menu shows.
TEST(ChangeHistoryTest, DeleteUndoRedoThroughTheHistory) {
    std::vector<RecordImage> book = SmallBook();
    const std::vector<RecordImage> before = book;
    ChangeHistory history;
    auto run = [&book](const BookChange& change) {
        const ChangePlan plan = PlanUndo(change, book);
        EXPECT_TRUE(plan.Applies());
        EXPECT_TRUE(ApplyOperations(plan.operations, &book));
    };
    book = After(book, {Op(K::Remove, 1), Op(K::Remove, 3), Op(K::Remove, 5)});
    const std::vector<RecordImage> deleted = book;
    history.Append(MakeChange(ChangeKind::Delete, ChangeProgram::Editor, u"anna", 100, before, deleted));

    const ChangeHeader& top = history.Entries().back().header;
    EXPECT_EQ(ChangeKind::Delete, top.kind);
    EXPECT_EQ(3u, top.summary.count);
    EXPECT_EQ(1u, top.summary.groups);

    const BookChange toUndo = Kept(history, history.NextUndo());
    run(toUndo);
    history.Append(MakeReverse(toUndo, ChangeProgram::Editor, u"anna", 200));
    EXPECT_EQ(SortedById(before), book);
    EXPECT_EQ(0u, history.NextUndo());

    const BookChange toRedo = Kept(history, history.NextRedo());
    EXPECT_EQ(ChangeAction::Undo, toRedo.header.action);
    EXPECT_EQ(3u, toRedo.header.summary.count);
    run(toRedo);
    history.Append(MakeReverse(toRedo, ChangeProgram::Editor, u"anna", 300));
    EXPECT_EQ(SortedById(deleted), book);
    EXPECT_EQ(ChangeAction::Redo, history.Entries().back().header.action);
    EXPECT_EQ(0u, history.NextRedo());
    EXPECT_EQ(history.Entries().back().header.serial, history.NextUndo());
}
