/*
 * Checks how a recorded change is turned into operations on a book, all on in-memory lists of
 * records. A test runs a user's operations on a starting book with After, and MakeChange derives
 * the change from the two states. PlanUndo or PlanRedo compares that change with the book as it
 * stands and yields operations or a conflict. ApplyOperations then runs the plan on the state it
 * was made against, so the result can be compared with the expected book. The last tests cover
 * malformed changes and batches that must be refused whole.
 */
#include "storage/core/ChangePlan.h"

#include <gtest/gtest.h>

#include "ChangeTestBook.h"

using namespace storagecore;
using namespace changetest;

namespace {

using K = OperationKind;

// One user action with the summary it must produce. Deleting entries 1 and 2 has count 2 but
// touched 4, because the two groups that lose a member are part of the change as well.
struct UserChange {
    const char* what;
    ChangeKind kind;
    std::vector<BookOperation> ops;  // what the user's change did to SmallBook
    // What is counted depends on the kind: adding two members to group 5 gives count 2, while a
    // new group with two members gives count 1. Groups are included in count, so importing three
    // entries and a group gives 4 and 1.
    uint32_t count, groups;
    std::u16string name;
    uint32_t touched;  // records in the change, memberships included
};

std::vector<UserChange> UserChanges() {
    return {
        {"delete of two entries held by groups",
         ChangeKind::Delete,
         {Op(K::Remove, 1), Op(K::Remove, 2)},
         2,
         0,
         u"Anna Lindqvist",
         4},
        {"delete of a group", ChangeKind::Delete, {Op(K::Remove, 4)}, 1, 1, u"Sales", 1},
        {"delete of every record",
         ChangeKind::Delete,
         {Op(K::Remove, 4), Op(K::Remove, 1), Op(K::Remove, 2), Op(K::Remove, 3), Op(K::Remove, 5), Op(K::Remove, 6)},
         6,
         2,
         u"Anna Lindqvist",
         6},
        {"new entry", ChangeKind::NewEntry, {Put(K::Add, Entry(7, u"Eva Holm"))}, 1, 0, u"Eva Holm", 1},
        {"new group with members",
         ChangeKind::NewGroup,
         {Put(K::Add, Group(7, u"Board", {})), Op(K::AddMember, 7, 6), Op(K::AddMember, 7, 1)},
         1,
         1,
         u"Board",
         1},
        {"an entry's properties",
         ChangeKind::EntryProperties,
         {Put(K::Modify, Entry(2, u"Bo Berglund", u"+46 31 77"))},
         1,
         0,
         u"Bo Berglund",
         1},
        // Appending the member taken out of the middle would not give the
        // members back in their order.
        {"a group's name and members",
         ChangeKind::GroupChange,
         {Put(K::Modify, Group(4, u"Sales EU", {})), Op(K::RemoveMember, 4, 2), Op(K::AddMember, 4, 6)},
         1,
         1,
         u"Sales EU",
         1},
        {"add members", ChangeKind::AddMembers, {Op(K::AddMember, 5, 3), Op(K::AddMember, 5, 1)}, 2, 1, u"Team", 1},
        {"import of entries and a group",
         ChangeKind::Import,
         {Put(K::Add, Entry(7, u"Eva Holm")), Put(K::Add, Entry(8, u"Finn Ek")), Put(K::Add, Entry(9, u"Gus Ny")),
          Put(K::Add, Group(10, u"Imported", {})), Op(K::AddMember, 10, 8), Op(K::AddMember, 10, 7)},
         4,
         1,
         u"Eva Holm",
         4},
    };
}

}  // namespace

// Each kind of change is undone to exactly the book before it (texts, ids,
// members in their order) by operations one batch can run, and redone to
// exactly the book after it.
TEST(ChangePlanTest, EveryKindOfChangeIsUndoneAndRedoneExactly) {
    for (const UserChange& c : UserChanges()) {
        SCOPED_TRACE(c.what);
        const std::vector<RecordImage> before = SmallBook();
        const std::vector<RecordImage> after = After(before, c.ops);
        const BookChange change = MakeChange(c.kind, ChangeProgram::Editor, u"anna", 1767225600, before, after);
        EXPECT_TRUE(IsWellFormed(change));
        EXPECT_EQ(c.touched, change.records.size());
        const ChangeSummary expected{c.count, c.groups, c.name, c.touched};
        EXPECT_EQ(expected, change.header.summary)
            << change.header.summary.count << " " << change.header.summary.groups;

        const ChangePlan undo = PlanUndo(change, after);
        ASSERT_TRUE(undo.Applies()) << static_cast<int>(undo.conflict.reason) << " at " << undo.conflict.id;
        std::vector<RecordImage> restored = after;
        ASSERT_TRUE(ApplyOperations(undo.operations, &restored));
        // ApplyOperations leaves the book in id order, so the expected side is sorted too.
        EXPECT_EQ(SortedById(before), restored);

        // The redo starts from the book the undo produced, not from before, so a slip in the undo
        // would also show here.
        const ChangePlan redo = PlanRedo(change, restored);
        ASSERT_TRUE(redo.Applies()) << static_cast<int>(redo.conflict.reason);
        std::vector<RecordImage> redone = restored;
        ASSERT_TRUE(ApplyOperations(redo.operations, &redone));
        EXPECT_EQ(SortedById(after), redone);

        // The change only applies on the side it starts from.
        EXPECT_FALSE(PlanUndo(change, before).Applies());
        EXPECT_FALSE(PlanRedo(change, after).Applies());
    }
}

// An undo of a reverse is the change again: the history keeps undos as
// changes of their own.
TEST(ChangePlanTest, TheReverseOfAChangeUndoesItAndNamesIt) {
    const std::vector<RecordImage> before = SmallBook();
    const std::vector<RecordImage> after = After(before, {Op(K::Remove, 1), Op(K::Remove, 4)});
    BookChange change = MakeChange(ChangeKind::Delete, ChangeProgram::Editor, u"anna", 10, before, after);
    change.header.serial = 41;
    const BookChange undo = MakeReverse(change, ChangeProgram::CommandLine, u"bo", 20);
    EXPECT_EQ(ChangeAction::Undo, undo.header.action);
    EXPECT_EQ(41u, undo.header.reverts);
    // Summary and kind are carried over from the original, while action and program belong to the
    // reverse: an undone delete is still a Delete, here with CommandLine as its program.
    EXPECT_EQ(change.header.summary, undo.header.summary);
    EXPECT_EQ(ChangeKind::Delete, undo.header.kind);
    EXPECT_EQ(ChangeProgram::CommandLine, undo.header.program);

    // The reverse has the two sides swapped, so running it forwards with PlanRedo starts at after
    // and ends at before.
    const ChangePlan plan = PlanRedo(undo, after);
    ASSERT_TRUE(plan.Applies());
    std::vector<RecordImage> book = after;
    ASSERT_TRUE(ApplyOperations(plan.operations, &book));
    EXPECT_EQ(SortedById(before), book);

    BookChange undone = undo;
    undone.header.serial = 42;
    EXPECT_EQ(ChangeAction::Redo, MakeReverse(undone, ChangeProgram::Editor, u"anna", 30).header.action);
}

// Members the engine can only append or take out: a member added to a
// large group is undone by taking that one out, not by building the group
// again.
TEST(ChangePlanTest, AMembershipIsUndoneByItsOwnOperation) {
    std::vector<RecordImage> before;
    std::vector<uint16_t> members;
    for (uint16_t id = 1; id <= 600; ++id) {
        if (!IsRecordId(id)) continue;
        before.push_back(Entry(id, u"Member " + std::u16string(1, u'a' + id % 26), u"555 " + std::u16string(1, id)));
        // Entry 600 is in the book but left out of the group, so the operation under test can add
        // it.
        if (id < 600) members.push_back(id);
    }
    before.push_back(Group(700, u"Everyone", members));
    const std::vector<RecordImage> after = After(before, {Op(K::AddMember, 700, 600)});
    const BookChange change = MakeChange(ChangeKind::AddMembers, ChangeProgram::Editor, u"", 0, before, after);
    const ChangePlan undo = PlanUndo(change, after);
    ASSERT_EQ(1u, undo.operations.size());
    EXPECT_EQ(K::RemoveMember, undo.operations[0].kind);
    EXPECT_EQ(600, undo.operations[0].member);
    // Member 600 was last in the list, so appending it puts it back in its exact place.
    const ChangePlan redo = PlanRedo(change, before);
    ASSERT_EQ(1u, redo.operations.size());
    EXPECT_EQ(K::AddMember, redo.operations[0].kind);
}

namespace {

struct ConflictCase {
    const char* what;
    ChangeKind kind;
    std::vector<BookOperation> user;   // the change to undo, on SmallBook
    std::vector<BookOperation> other;  // another editor's changes after it
    ConflictReason reason;
    // The record the conflict is about, which need not be one the user changed: when imported
    // entry 8 was put into group 5, the id is 5. It is 0 for a full book, where no single record
    // is to blame.
    uint16_t id;
    // Taken from the book as it is now if the record still exists, as with Bo B., and from the
    // change's own image if it was deleted, as with Bo Berglund.
    std::u16string name;
    // The entry concerned when the reason is MemberGone or HeldByGroup, otherwise 0.
    uint16_t member;
};

// Numbers that are not record ids are passed over without being counted. The 995 used below fits
// the limit of 1000 records: after entry 6 is removed the book holds 5 + 995 = 1000 and an undo
// finds no room, while on the whole SmallBook 6 + 995 = 1001 is one too many.
std::vector<BookOperation> FillBook(uint16_t from, int count) {
    std::vector<BookOperation> ops;
    for (uint16_t id = from; ops.size() < static_cast<size_t>(count); ++id)
        if (IsRecordId(id)) ops.push_back(Put(K::Add, Entry(id, u"Filler " + std::u16string(1, u'a' + id % 26))));
    return ops;
}

}  // namespace

// Whatever another editor changed since, in a record the undo would restore
// or remove, refuses the whole undo and names that record.
TEST(ChangePlanTest, AnUndoNeverOverwritesAnotherEditorsChange) {
    // The reason follows from what the undo would have to do. Restoring group 4 needs its members,
    // so the missing entry 3 stops it. Taking back imported entry 8 would alter group 5, which is
    // no part of the change. Restoring entry 6 needs its id to be free and room for one more
    // record.
    const std::vector<ConflictCase> cases = {
        {"the entry was changed again",
         ChangeKind::EntryProperties,
         {Put(K::Modify, Entry(2, u"Bo Berglund"))},
         {Put(K::Modify, Entry(2, u"Bo B."))},
         ConflictReason::Changed,
         2,
         u"Bo B.",
         0},
        {"the entry was deleted",
         ChangeKind::EntryProperties,
         {Put(K::Modify, Entry(2, u"Bo Berglund"))},
         {Op(K::Remove, 2)},
         ConflictReason::Deleted,
         2,
         u"Bo Berglund",
         0},
        {"the group whose members were added was deleted",
         ChangeKind::AddMembers,
         {Op(K::AddMember, 5, 3)},
         {Op(K::Remove, 5)},
         ConflictReason::Deleted,
         5,
         u"Team",
         0},
        {"the group got another member",
         ChangeKind::GroupChange,
         {Put(K::Modify, Group(4, u"Sales EU", {})), Op(K::RemoveMember, 4, 2)},
         {Op(K::AddMember, 4, 6)},
         ConflictReason::Changed,
         4,
         u"Sales EU",
         0},
        {"a member of the deleted group was deleted",
         ChangeKind::Delete,
         {Op(K::Remove, 4)},
         {Op(K::Remove, 3)},
         ConflictReason::MemberGone,
         4,
         u"Sales",
         3},
        {"an imported entry was put into a group",
         ChangeKind::Import,
         {Put(K::Add, Entry(7, u"Eva Holm")), Put(K::Add, Entry(8, u"Finn Ek"))},
         {Op(K::AddMember, 5, 8)},
         ConflictReason::HeldByGroup,
         5,
         u"Team",
         8},
        {"the deleted entry's id was taken",
         ChangeKind::Delete,
         {Op(K::Remove, 6)},
         {Put(K::Add, Entry(6, u"Zed Nilsson"))},
         ConflictReason::IdTaken,
         6,
         u"Zed Nilsson",
         0},
        {"the book was filled",
         ChangeKind::Delete,
         {Op(K::Remove, 6)},
         FillBook(100, 995),
         ConflictReason::BookFull,
         0,
         u"",
         0},
    };
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<RecordImage> before = SmallBook();
        const std::vector<RecordImage> after = After(before, c.user);
        // The change is derived from before and after, so it knows nothing of the second editor's
        // work; PlanUndo has to find that by comparing the change with now.
        const std::vector<RecordImage> now = After(after, c.other);
        const BookChange change = MakeChange(c.kind, ChangeProgram::Editor, u"anna", 0, before, after);
        const ChangePlan plan = PlanUndo(change, now);
        EXPECT_EQ(c.reason, plan.conflict.reason);
        EXPECT_EQ(c.id, plan.conflict.id);
        EXPECT_EQ(c.name, plan.conflict.name);
        EXPECT_EQ(c.member, plan.conflict.member);
        // Nothing is planned for the records without a conflict either: with entry 8 held by group
        // 5, entry 7 is not removed.
        EXPECT_TRUE(plan.operations.empty());
    }
}

// Records the change did not touch may change freely; a redo is refused
// like an undo.
TEST(ChangePlanTest, OnlyTheChangesOwnRecordsDecide) {
    const std::vector<RecordImage> before = SmallBook();
    const std::vector<RecordImage> after = After(before, {Op(K::Remove, 6)});
    const BookChange change = MakeChange(ChangeKind::Delete, ChangeProgram::Editor, u"anna", 0, before, after);
    const RecordImage renamed = Entry(1, u"Anna Holm");
    std::vector<RecordImage> now = After(after, {Put(K::Modify, renamed)});
    const ChangePlan undo = PlanUndo(change, now);
    ASSERT_TRUE(undo.Applies());
    ASSERT_TRUE(ApplyOperations(undo.operations, &now));
    std::vector<RecordImage> expected = SortedById(before);
    // In id order index 0 is entry 1. The undo must bring entry 6 back and keep the other editor's
    // rename.
    expected[0].name = renamed.name;
    EXPECT_EQ(expected, now);

    // A redo would remove entry 6 again, so the entry must still match the image the change
    // removed. With the name Dana Lee it does not.
    now = After(now, {Put(K::Modify, Entry(6, u"Dana Lee"))});
    const ChangePlan redo = PlanRedo(change, now);
    EXPECT_EQ(ConflictReason::Changed, redo.conflict.reason);
    EXPECT_EQ(u"Dana Lee", redo.conflict.name);
}

TEST(ChangePlanTest, AChangeWithoutItsRecordsOrBreakingTheRulesIsNotPlanned) {
    const std::vector<RecordImage> book = SmallBook();
    BookChange change = MakeChange(ChangeKind::Delete, ChangeProgram::Editor, u"", 0, book, {});
    // The records are still there and the empty book matches the after side, so the flag alone
    // causes the refusal.
    change.header.undoable = false;
    EXPECT_EQ(ConflictReason::NotUndoable, PlanUndo(change, {}).conflict.reason);

    const std::vector<std::pair<const char*, void (*)(BookChange*)>> breaks = {
        {"an id twice", [](BookChange* c) { c->records.push_back(c->records.front()); }},
        {"id 255", [](BookChange* c) { c->records[0].before->id = 255; }},
        {"a side without an image", [](BookChange* c) { c->records[0].before.reset(); }},
        {"an entry with members", [](BookChange* c) { c->records[0].before->members = {2}; }},
        {"a member twice",
         [](BookChange* c) {
             // With the records in id order, index 3 is group 4, so the list fails for its
             // repeated 1 and not for belonging to an entry.
             c->records[3].before->members = {1, 2, 1};
         }},
        {"an undo naming no change", [](BookChange* c) { c->header.action = ChangeAction::Undo; }},
        {"a kind that changes",
         [](BookChange* c) {
             // The rule compares two images, so the removed record is first copied to the after
             // side; id and texts then agree and the kind alone differs.
             c->records[0].after = c->records[0].before;
             c->records[0].after->isGroup = true;
         }},
    };
    for (const auto& [what, spoil] : breaks) {
        SCOPED_TRACE(what);
        BookChange bad = MakeChange(ChangeKind::Delete, ChangeProgram::Editor, u"", 0, book, {});
        // Checked before spoiling, so that the failure below comes from the spoiled part.
        ASSERT_TRUE(IsWellFormed(bad));
        spoil(&bad);
        EXPECT_FALSE(IsWellFormed(bad));
        EXPECT_EQ(ConflictReason::Malformed, PlanUndo(bad, {}).conflict.reason);
    }
}

// The in-memory batch refuses what the engine refuses, and then changes
// nothing.
TEST(ChangePlanTest, ApplyingRefusesWhatTheEngineRefusesAndKeepsTheRecords) {
    // The last operation of a list is the one refused, which the index check below relies on. For
    // the fill, 994 additions bring six records to 1000 and the 995th fails.
    const std::vector<std::pair<const char*, std::vector<BookOperation>>> refused = {
        {"an id in use", {Put(K::Add, Entry(1, u"Anna Again"))}},
        {"a group as a member", {Op(K::AddMember, 4, 5)}},
        {"a member the group does not hold", {Op(K::RemoveMember, 5, 1)}},
        {"a missing record", {Op(K::Remove, 77)}},
        {"a kind that changes", {Put(K::Modify, Group(1, u"Anna", {}))}},
        {"the 1001st record", FillBook(100, 995)},
    };
    for (const auto& [what, ops] : refused) {
        SCOPED_TRACE(what);
        std::vector<RecordImage> book = SmallBook();
        // A valid change goes first, so a batch that kept its earlier steps would leave Dana Lee
        // in the book and fail the final comparison.
        std::vector<BookOperation> batch = {Put(K::Modify, Entry(6, u"Dana Lee"))};
        batch.insert(batch.end(), ops.begin(), ops.end());
        size_t at = 0;
        EXPECT_FALSE(ApplyOperations(batch, &book, &at));
        // The index counts from 0 and includes the leading change: 1 for the lists of one
        // operation, 995 for the fill.
        EXPECT_EQ(batch.size() - 1, at);
        EXPECT_EQ(SmallBook(), book);
    }
}
