// The history the book service keeps: every change through it is recorded
// with its author, undone and redone as one change of its own, by any
// editor of the book, after a restart, and never over another editor's
// later change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/core/BookService.h"
#include "ServiceRecords.h"
#include "storage/core/LinkedEngine.h"

using namespace storagecore;
using namespace servicetest;

namespace {

int64_t FixedClock() {
    return 1790000000;
}

// Every record as "name[:members]", in the book's order.
std::string State(BookService& book) {
    std::vector<RecordImage> images;
    EXPECT_EQ(0, book.ReadImages(&images));
    std::string out;
    for (const RecordImage& r : images) {
        out += std::string(r.name.begin(), r.name.end()) + "/" + std::string(r.fax.begin(), r.fax.end());
        for (uint16_t m : r.members) out += ":" + std::to_string(m);
        out += " ";
    }
    return out;
}

class BookHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nvbookhistory_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_path = U16(m_folder + "/b.xpb");
        BookService book(LinkedEngine());
        ASSERT_EQ(0, book.Create(m_path, true));
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    // An editor of the book: its own open, its own author.
    std::unique_ptr<BookService> Editor(ChangeProgram program = ChangeProgram::Editor, const char* user = "anna") {
        auto book = std::make_unique<BookService>(LinkedEngine());
        EXPECT_EQ(0, book->Open(m_path, false));
        book->SetAuthor(program, U16(user), FixedClock);
        return book;
    }

    std::string m_folder;
    std::u16string m_path;
};

}  // namespace

TEST_F(BookHistoryTest, EachChangeIsRecordedAndUndoneAndRedoneInOrder) {
    auto book = Editor();
    int anna = 0, bob = 0, team = 0;
    ASSERT_EQ(0, book->Add(Entry(u"Anna", u"1"), &anna));
    ASSERT_EQ(0, book->Add(Entry(u"Bob", u"2"), &bob));
    ASSERT_EQ(0, book->Add(Group(u"Team"), &team));
    ASSERT_EQ(0, book->BeginChange(ChangeKind::AddMembers));
    ASSERT_EQ(0, book->AddToGroup(team, anna));
    ASSERT_EQ(0, book->AddToGroup(team, bob));
    ASSERT_EQ(0, book->CommitChange());
    book->EndChange();
    ASSERT_EQ(0, book->Modify(anna, Entry(u"Anna Lindqvist", u"1")));
    // A delete of an entry held by a group, with the group, as one change.
    ASSERT_EQ(0, book->BeginChange(ChangeKind::Delete));
    ASSERT_EQ(0, book->Remove(bob));
    ASSERT_EQ(0, book->Remove(team));
    ASSERT_EQ(0, book->CommitChange());
    book->EndChange();

    ChangeHistory history;
    ASSERT_EQ(0, book->ReadHistory(&history));
    ASSERT_EQ(6u, history.Entries().size());
    const ChangeHeader& last = history.Entries().back().header;
    EXPECT_EQ(ChangeKind::Delete, last.kind);
    EXPECT_EQ(6u, last.serial);
    EXPECT_EQ(u"anna", last.user);
    EXPECT_EQ(ChangeProgram::Editor, last.program);
    EXPECT_EQ(2u, last.summary.count);
    EXPECT_EQ(ChangeKind::AddMembers, history.Entries()[3].header.kind);
    EXPECT_EQ(ChangeKind::EntryProperties, history.Entries()[4].header.kind);

    // Each state the undos go back through, newest first.
    const std::string deleted = State(*book);
    UndoOutcome outcome;
    ASSERT_EQ(0, book->Undo(0, false, &outcome));
    const std::string restored = State(*book);
    EXPECT_EQ("Anna Lindqvist/1 Bob/2 Team/:" + std::to_string(anna) + ":" + std::to_string(bob) + " ", restored);
    ASSERT_EQ(0, book->Undo(0, false, &outcome));
    EXPECT_EQ("Anna/1 Bob/2 Team/:" + std::to_string(anna) + ":" + std::to_string(bob) + " ", State(*book));

    // After a restart, by nvpb: the redo stack is the book's.
    book.reset();
    auto other = Editor(ChangeProgram::CommandLine, "ops");
    ASSERT_EQ(0, other->Redo(false, &outcome));
    EXPECT_EQ(restored, State(*other));
    ASSERT_EQ(0, other->Redo(false, &outcome));
    EXPECT_EQ(deleted, State(*other));
    EXPECT_EQ(kNothingToUndo, other->Redo(false, &outcome));
    ASSERT_EQ(0, other->ReadHistory(&history));
    ASSERT_EQ(10u, history.Entries().size());
    EXPECT_EQ(ChangeAction::Redo, history.Entries().back().header.action);
    EXPECT_EQ(ChangeProgram::CommandLine, history.Entries().back().header.program);
}

TEST_F(BookHistoryTest, AnUndoNeverOverwritesAnotherEditorsLaterChange) {
    auto first = Editor();
    auto second = Editor(ChangeProgram::CommandLine, "ops");
    int anna = 0, team = 0;
    ASSERT_EQ(0, first->Add(Entry(u"Anna", u"1"), &anna));
    ASSERT_EQ(0, first->Add(Group(u"Team"), &team));
    ASSERT_EQ(0, first->Modify(anna, Entry(u"Anna L", u"1")));
    ASSERT_EQ(0, first->AddToGroup(team, anna));

    // The other editor deletes the group: undoing the membership must not
    // bring it back.
    ASSERT_EQ(0, second->Remove(team));
    const std::string before = State(*first);
    UndoOutcome outcome;
    ChangeHistory history;
    ASSERT_EQ(0, first->ReadHistory(&history));
    const uint32_t membership = history.Entries()[3].header.serial;
    EXPECT_EQ(kUndoConflict, first->Undo(membership, false, &outcome));
    EXPECT_EQ(ConflictReason::Deleted, outcome.plan.conflict.reason);
    EXPECT_EQ(u"Team", outcome.plan.conflict.name);

    // The other editor renames Anna: undoing the first rename is refused,
    // naming her as she is now.
    ASSERT_EQ(0, second->Modify(anna, Entry(u"Anna M", u"1")));
    const uint32_t rename = history.Entries()[2].header.serial;
    EXPECT_EQ(kUndoConflict, first->Undo(rename, true, &outcome));
    EXPECT_EQ(kUndoConflict, first->Undo(rename, false, &outcome));
    EXPECT_EQ(ConflictReason::Changed, outcome.plan.conflict.reason);
    EXPECT_EQ(u"Anna M", outcome.plan.conflict.name);
    EXPECT_EQ("Anna M/1 ", State(*first)) << before;
    EXPECT_EQ(kNotInHistory, first->Undo(999, false, &outcome));
}

TEST_F(BookHistoryTest, ConcurrentEditorsAreBothKeptAndEachUndoable) {
    auto first = Editor();
    auto second = Editor(ChangeProgram::Editor, "bo");
    int anna = 0, bob = 0;
    ASSERT_EQ(0, first->Add(Entry(u"Anna", u"1"), &anna));
    // The first editor's delete is open while the second adds and commits.
    ASSERT_EQ(0, first->BeginChange(ChangeKind::Delete));
    ASSERT_EQ(0, first->Remove(anna));
    ASSERT_EQ(0, second->Add(Entry(u"Bob", u"2"), &bob));
    ASSERT_EQ(0, first->CommitChange()) << "made again on the newer book";
    first->EndChange();
    EXPECT_EQ("Bob/2 ", State(*first));

    ChangeHistory history;
    ASSERT_EQ(0, first->ReadHistory(&history));
    ASSERT_EQ(3u, history.Entries().size());
    EXPECT_EQ(u"bo", history.Entries()[1].header.user);
    EXPECT_EQ(ChangeKind::Delete, history.Entries()[2].header.kind);
    UndoOutcome outcome;
    ASSERT_EQ(0, second->Undo(0, false, &outcome));
    EXPECT_EQ("Bob/2 Anna/1 ", State(*second));
}

TEST_F(BookHistoryTest, AnImportByAnotherProgramIsUndoneAfterCompaction) {
    {
        auto nvpb = Editor(ChangeProgram::CommandLine, "ops");
        ASSERT_EQ(0, nvpb->Add(Entry(u"Kept", u"9"), nullptr));
        ASSERT_EQ(0, nvpb->BeginBatch());
        for (int i = 0; i < 300; ++i) ASSERT_EQ(0, nvpb->Add(Entry(u"Row " + U16(std::to_string(i)), u"5"), nullptr));
        ASSERT_EQ(0, nvpb->CommitBatch());
        nvpb->EndBatch();
        ASSERT_EQ(0, nvpb->Compact());
    }
    auto editor = Editor();
    ChangeHistory history;
    ASSERT_EQ(0, editor->ReadHistory(&history));
    ASSERT_EQ(2u, history.Entries().size()) << "kept across the compaction";
    EXPECT_EQ(ChangeKind::Import, history.Entries()[1].header.kind);
    EXPECT_EQ(300u, history.Entries()[1].header.summary.count);
    UndoOutcome outcome;
    ASSERT_EQ(0, editor->Undo(0, true, &outcome));
    EXPECT_EQ(300u, outcome.plan.operations.size());
    EXPECT_EQ(0, editor->Undo(0, false, &outcome));
    EXPECT_EQ("Kept/9 ", State(*editor));
}

// A deleted entry leaves its groups in the same change, and its undo puts
// it back into them, also into a group the change made no call on.
TEST_F(BookHistoryTest, DeletingAnEntryKeepsTheGroupsItLeftForTheUndo) {
    auto book = Editor();
    int anna = 0, bo = 0, team = 0, sales = 0;
    ASSERT_EQ(0, book->Add(Entry(u"Anna", u"1"), &anna));
    ASSERT_EQ(0, book->Add(Entry(u"Bo", u"2"), &bo));
    ASSERT_EQ(0, book->Add(Group(u"Team"), &team));
    ASSERT_EQ(0, book->Add(Group(u"Sales"), &sales));
    for (int member : {anna, bo}) ASSERT_EQ(0, book->AddToGroup(team, member));
    ASSERT_EQ(0, book->AddToGroup(sales, anna));
    const std::string before = State(*book);
    ASSERT_EQ(0, book->Remove(anna));
    EXPECT_EQ("Bo/2 Team/:" + std::to_string(bo) + " Sales/ ", State(*book));
    UndoOutcome outcome;
    ASSERT_EQ(0, book->Undo(0, false, &outcome));
    EXPECT_EQ(3u, outcome.change.records.size()) << "the entry and both groups";
    // Restored records come last in the book's order.
    EXPECT_EQ("Bo/2 Team/:1:2 Sales/:1 Anna/1 ", State(*Editor()));
    EXPECT_EQ("Anna/1 Bo/2 Team/:1:2 Sales/:1 ", before);
}

// A change of a few records reads them as it commits: when another editor
// changed one of them while the change was open, the change is made again
// on the newer book and keeps that editor's version as what it replaced.
TEST_F(BookHistoryTest, AChangeKeepsWhatAnotherEditorWroteMeanwhileAsItsBefore) {
    auto anna = Editor();
    auto bo = Editor(ChangeProgram::CommandLine, "bo");
    int id = 0;
    ASSERT_EQ(0, anna->Add(Entry(u"Dora", u"4"), &id));
    ASSERT_EQ(0, anna->BeginChange(ChangeKind::EntryProperties));
    ASSERT_EQ(0, anna->Modify(id, Entry(u"Dora", u"44")));
    ASSERT_EQ(0, bo->Modify(id, Entry(u"Dora", u"444")));
    ASSERT_EQ(0, anna->CommitChange());
    anna->EndChange();
    EXPECT_EQ("Dora/44 ", State(*bo));
    UndoOutcome outcome;
    ASSERT_EQ(0, bo->Undo(0, false, &outcome));
    ASSERT_EQ(1u, outcome.change.records.size());
    EXPECT_EQ(u"444", outcome.change.records[0].before->fax);
    EXPECT_EQ("Dora/444 ", State(*anna));
}

// An editor keeps the change it made last, for a quick undo of it; when
// another editor has changed the book since, its undo takes the book's
// newest change all the same.
TEST_F(BookHistoryTest, AnEditorsUndoTakesTheBooksNewestChangeNotItsOwnLast) {
    auto anna = Editor();
    auto bo = Editor(ChangeProgram::CommandLine, "bo");
    ASSERT_EQ(0, anna->Add(Entry(u"Dora", u"4"), nullptr));
    UndoOutcome outcome;
    ASSERT_EQ(0, bo->Undo(0, false, &outcome));
    ASSERT_EQ(0, bo->Add(Entry(u"Eve", u"5"), nullptr));
    ASSERT_EQ(0, anna->Undo(0, false, &outcome));
    EXPECT_EQ(u"Eve", outcome.change.header.summary.name);
    EXPECT_EQ("", State(*anna));
    // And the quick way gives what the book's bytes give.
    ASSERT_EQ(0, anna->Add(Entry(u"Finn", u"6"), nullptr));
    ASSERT_EQ(0, anna->Undo(0, false, &outcome));
    EXPECT_EQ(u"Finn", outcome.change.header.summary.name);
    EXPECT_EQ(ChangeKind::NewEntry, outcome.change.header.kind);
    ASSERT_EQ(1u, outcome.change.records.size());
    EXPECT_EQ(u"Finn", outcome.change.records[0].after->name);
    EXPECT_EQ("", State(*anna));
    ASSERT_EQ(0, bo->Redo(false, &outcome));
    EXPECT_EQ("Finn/6 ", State(*bo));
}

TEST_F(BookHistoryTest, ADamagedHistoryOpensTheBookAndRefusesUndo) {
    {
        auto book = Editor();
        ASSERT_EQ(0, book->Add(Entry(u"Anna", u"1"), nullptr));
        ASSERT_EQ(0, book->Add(Entry(u"Bob", u"2"), nullptr));
        ASSERT_EQ(0, book->Add(Entry(u"Carl", u"3"), nullptr));
    }
    // Bob's history entry holds his name as single bytes ("Bob" in one
    // byte a unit); a few bytes of it damaged.
    std::string file = m_folder + "/b.xpb";
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    size_t at = bytes.find("Bob");
    ASSERT_NE(std::string::npos, at);
    bytes[at] ^= 0x55;
    bytes[at + 2] ^= 0x66;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    auto book = Editor();
    EXPECT_EQ("Anna/1 Bob/2 Carl/3 ", State(*book));
    ChangeHistory history;
    EXPECT_EQ(kHistoryUnavailable, book->ReadHistory(&history));
    UndoOutcome outcome;
    EXPECT_EQ(kHistoryUnavailable, book->Undo(0, false, &outcome));
    EXPECT_EQ("Anna/1 Bob/2 Carl/3 ", State(*book));
    // Changes still go on, each recorded.
    EXPECT_EQ(0, book->Add(Entry(u"Dora", u"4"), nullptr));
}
