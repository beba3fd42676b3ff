// Batches: each change is checked as it is made, as the single change would
// be; the commit is one frame and one flush; a second editor's changes made
// meanwhile are kept and the batch is checked again against them.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "CoreTestSupport.h"

namespace coretest {
namespace {

std::u16string Numbered(const char16_t* prefix, int i) {
    std::string n = std::to_string(i);
    return prefix + std::u16string(n.begin(), n.end());
}

// Every id once, and every member an entry of the book.
void ExpectSound(const Book& book) {
    std::set<uint16_t> ids;
    for (const auto& r : book.records) EXPECT_TRUE(ids.insert(r->id).second) << "id " << r->id << " twice";
    for (const auto& r : book.records)
        for (uint16_t m : r->members) EXPECT_EQ(1u, ids.count(m)) << "member " << m;
}

TEST(Batch, EachChangeIsCheckedAsItIsMadeAgainstTheBookAndTheBatch) {
    MemBook b;
    uint16_t anna = b.Add(Entry(u"Anna", u"1"));
    uint16_t team = b.Add(Group(u"Team"));
    BookStore::Batch batch;
    ASSERT_EQ(Status::Ok, b.store.BeginBatch(&b.book, &batch));
    uint16_t bob = 0, sales = 0, id = 0;
    ASSERT_EQ(Status::Ok, b.store.BatchAdd(batch, Entry(u"Bob", u"2"), &bob));
    ASSERT_EQ(Status::Ok, b.store.BatchAdd(batch, Group(u"Sales"), &sales));
    EXPECT_TRUE(bob != anna && bob != team && sales != bob);

    struct Case {
        const char* what;
        Record rec;
        Status want;
    } cases[] = {
        {"duplicate of the book, other case", Entry(u"ANNA", u"1"), Status::NameExists},
        {"duplicate within the batch", Entry(u"bob", u"2"), Status::NameExists},
        {"group duplicate within the batch", Group(u"SALES"), Status::NameExists},
        {"same name, other fax", Entry(u"Bob", u"3"), Status::Ok},
        {"no kind",
         [] {
             Record r = Entry(u"X", u"1");
             r.kind = 0;
             return r;
         }(),
         Status::InvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.want, b.store.BatchAdd(batch, c.rec, &id));
    }
    struct Member {
        uint16_t group, member;
        Status want;
    } members[] = {
        {sales, anna, Status::Ok},
        {sales, bob, Status::Ok},
        {team, bob, Status::Ok},
        {team, bob, Status::Ok},
        {sales, team, Status::InvalidArgument},
        {sales, 999, Status::NotFound},
        {bob, anna, Status::InvalidArgument},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(std::to_string(m.group) + " <- " + std::to_string(m.member));
        EXPECT_EQ(m.want, b.store.BatchAddMember(batch, m.group, m.member));
    }

    const std::string before = DumpImage(b.io.Cached());
    EXPECT_EQ(Dump(*b.book), before) << "nothing written before the commit";
    uint64_t flushes = b.io.Flushes();
    ASSERT_EQ(Status::Ok, b.store.CommitBatch(&b.book, batch));
    EXPECT_EQ(flushes + 1, b.io.Flushes()) << "one flush for the whole batch";
    EXPECT_EQ(Dump(*b.book), DumpImage(b.io.Cached()));
    ASSERT_EQ(5u, b.book->records.size());
    EXPECT_EQ(bob, b.book->records[2]->id) << "ids as the adds reported";
    EXPECT_EQ((std::vector<uint16_t>{anna, bob}), b.book->Find(sales)->members);
    EXPECT_EQ((std::vector<uint16_t>{bob}), b.book->Find(team)->members);
    ExpectSound(*b.book);

    // Committed, the batch is empty and starts from the committed state.
    EXPECT_EQ(Status::NameExists, b.store.BatchAdd(batch, Entry(u"Bob", u"2"), &id));
    flushes = b.io.Flushes();
    EXPECT_EQ(Status::Ok, b.store.CommitBatch(&b.book, batch));
    EXPECT_EQ(flushes, b.io.Flushes()) << "an empty batch writes nothing";
}

TEST(Batch, CapacityCountsTheBatchAndAnAbandonedBatchLeavesNoTrace) {
    MemBook b;
    for (int i = 0; i < 990; ++i) b.Add(Entry(Numbered(u"E", i), u"1"));
    BookStore::Batch batch;
    ASSERT_EQ(Status::Ok, b.store.BeginBatch(&b.book, &batch));
    uint16_t id = 0;
    int added = 0, full = 0;
    for (int i = 0; i < 20; ++i) {
        Status s = b.store.BatchAdd(batch, Entry(Numbered(u"N", i), u"1"), &id);
        added += s == Status::Ok;
        full += s == Status::Full;
    }
    EXPECT_EQ(10, added);
    EXPECT_EQ(10, full);
    const std::string before = DumpImage(b.io.Cached());
    uint64_t writes = b.io.Writes();
    batch = BookStore::Batch();  // abandoned
    EXPECT_EQ(writes, b.io.Writes());
    EXPECT_EQ(before, DumpImage(b.io.Cached()));
}

TEST(Batch, ASecondEditorAddingDuringTheBatchLosesNothing) {
    MemBook a;
    a.Add(Entry(u"Anna", u"1"));
    BookStore second(a.io, Codec(), false);
    BookPtr secondBook;

    BookStore::Batch batch;
    ASSERT_EQ(Status::Ok, a.store.BeginBatch(&a.book, &batch));
    uint16_t group = 0, id = 0, firstBatchId = 0;
    ASSERT_EQ(Status::Ok, a.store.BatchAdd(batch, Group(u"Imported"), &group));
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(Status::Ok, a.store.BatchAdd(batch, Entry(Numbered(u"Batch ", i), u"1"), &id));
        if (i == 0) firstBatchId = id;
        ASSERT_EQ(Status::Ok, a.store.BatchAddMember(batch, group, id));
        // The other editor commits while the batch is open, and takes the
        // ids the batch's adds reported.
        if (i % 5 == 0) {
            ASSERT_EQ(Status::Ok, second.Add(&secondBook, Entry(Numbered(u"Other ", i), u"1"), &id));
        }
    }
    ASSERT_EQ(Status::Ok, a.store.CommitBatch(&a.book, batch));

    BookPtr fresh;
    ASSERT_EQ(Status::Ok, second.Load(&fresh));
    EXPECT_EQ(Dump(*a.book), Dump(*fresh));
    EXPECT_EQ(1u + 10u + 1u + 50u, fresh->records.size());
    ExpectSound(*fresh);
    const Record* g = nullptr;
    for (const auto& r : fresh->records)
        if (r->kind == pbcore::kKindGroup) g = r.get();
    ASSERT_NE(nullptr, g);
    ASSERT_EQ(50u, g->members.size());
    for (size_t i = 0; i < g->members.size(); ++i)
        EXPECT_EQ(Numbered(u"Batch ", int(i)), fresh->Find(g->members[i])->Text(pbcore::kName))
            << "memberships follow the records to their new ids";
    EXPECT_NE(firstBatchId, g->members[0]) << "the other editor took the id first reported";
}

TEST(Batch, AChangeThatNoLongerHoldsFailsTheCommitAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(BookStore&, BookPtr*, uint16_t anna)> other;
    } cases[] = {
        {"the other editor added the same entry",
         [](BookStore& s, BookPtr* b, uint16_t) {
             uint16_t id;
             ASSERT_EQ(Status::Ok, s.Add(b, Entry(u"New", u"9"), &id));
         }},
        {"the other editor removed the member",
         [](BookStore& s, BookPtr* b, uint16_t anna) { ASSERT_EQ(Status::Ok, s.Remove(b, anna)); }},
        {"the other editor filled the book",
         [](BookStore& s, BookPtr* b, uint16_t) {
             for (int i = 0; (*b == nullptr || (*b)->records.size() < 1000); ++i) {
                 uint16_t id;
                 ASSERT_EQ(Status::Ok, s.Add(b, Entry(Numbered(u"F", i), u"1"), &id));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemBook a;
        uint16_t anna = a.Add(Entry(u"Anna", u"1"));
        a.Add(Group(u"Team"));
        BookStore second(a.io, Codec(), false);
        BookPtr secondBook;
        BookStore::Batch batch;
        ASSERT_EQ(Status::Ok, a.store.BeginBatch(&a.book, &batch));
        uint16_t id = 0, group = 0;
        ASSERT_EQ(Status::Ok, a.store.BatchAdd(batch, Entry(u"New", u"9"), &id));
        ASSERT_EQ(Status::Ok, a.store.BatchAdd(batch, Group(u"G"), &group));
        ASSERT_EQ(Status::Ok, a.store.BatchAddMember(batch, group, anna));
        c.other(second, &secondBook, anna);
        const std::string theirs = DumpImage(a.io.Cached());
        const uint64_t writes = a.io.Writes();
        EXPECT_EQ(Status::Changed, a.store.CommitBatch(&a.book, batch));
        EXPECT_EQ(writes, a.io.Writes());
        EXPECT_EQ(theirs, DumpImage(a.io.Cached()));
        EXPECT_EQ(theirs, Dump(*a.book)) << "the state the failed commit read";
    }
}

TEST(Batch, AFailedCommitKeepsTheBatchForAnotherTry) {
    MemBook b;
    BookStore::Batch batch;
    ASSERT_EQ(Status::Ok, b.store.BeginBatch(&b.book, &batch));
    uint16_t id = 0;
    for (int i = 0; i < 30; ++i) ASSERT_EQ(Status::Ok, b.store.BatchAdd(batch, Entry(Numbered(u"E", i), u"1"), &id));
    const std::string before = DumpImage(b.io.Cached());
    b.io.SetLockBusy(true);
    EXPECT_EQ(Status::Busy, b.store.CommitBatch(&b.book, batch));
    b.io.SetLockBusy(false);
    b.io.FailWriteAt(b.io.Writes(), false);
    EXPECT_EQ(Status::WriteFault, b.store.CommitBatch(&b.book, batch));
    EXPECT_EQ(before, DumpImage(b.io.Cached()));
    ASSERT_EQ(Status::Ok, b.store.CommitBatch(&b.book, batch));
    EXPECT_EQ(30u, b.book->records.size());
    EXPECT_EQ(Dump(*b.book), DumpImage(b.io.Cached()));

    MemBook readOnly;
    BookStore viewer(readOnly.io, Codec(), true);
    BookPtr view;
    EXPECT_EQ(Status::ReadOnly, viewer.BeginBatch(&view, &batch));
}

TEST(Batch, RemovalsInAnyOrderFindTheirRecordAndLeaveTheBatchsGroups) {
    // A book without groups: the group comes with the batch.
    MemBook b;
    std::vector<uint16_t> e;
    for (int i = 0; i < 10; ++i) e.push_back(b.Add(Entry(Numbered(u"E", i), u"1")));
    BookStore::Batch batch;
    ASSERT_EQ(Status::Ok, b.store.BeginBatch(&b.book, &batch));
    uint16_t group = 0;
    ASSERT_EQ(Status::Ok, b.store.BatchAdd(batch, Group(u"G"), &group));
    for (int i : {2, 5, 7}) ASSERT_EQ(Status::Ok, b.store.BatchAddMember(batch, group, e[i]));
    // Forward, back past the last one found, forward again, then one gone.
    for (int i : {5, 3, 9, 2, 0}) ASSERT_EQ(Status::Ok, b.store.BatchRemove(batch, e[i])) << "E" << i;
    EXPECT_EQ(Status::NotFound, b.store.BatchRemove(batch, e[3]));
    ASSERT_EQ(Status::Ok, b.store.CommitBatch(&b.book, batch));
    EXPECT_EQ(6u, b.book->records.size());
    for (int i : {0, 2, 3, 5, 9}) EXPECT_EQ(nullptr, b.book->Find(e[i])) << "E" << i;
    ASSERT_NE(nullptr, b.book->Find(group));
    EXPECT_EQ(std::vector<uint16_t>{e[7]}, b.book->Find(group)->members);
    ExpectSound(*b.book);
    EXPECT_EQ(Dump(*b.book), DumpImage(b.io.Cached()));
}

// Removals leave their places to be closed up later: every other change of
// the batch, and its commit, must see the book without them (room in a full
// book, names free again, names still taken), also when the batch is made
// again on a book another editor changed.
TEST(Batch, ChangesAfterRemovalsSeeTheBookWithoutTheRemovedRecords) {
    MemBook b;
    std::vector<uint16_t> e;
    for (int i = 0; i < 1000; ++i) e.push_back(b.Add(Entry(Numbered(u"E", i), u"1")));
    BookStore second(b.io, Codec(), false);
    BookPtr secondBook;
    ASSERT_EQ(Status::Ok, second.Load(&secondBook));
    BookStore::Batch batch;
    ASSERT_EQ(Status::Ok, b.store.BeginBatch(&b.book, &batch));
    // Names compared before the removals and after them.
    EXPECT_EQ(Status::Ok, b.store.BatchModify(batch, e[10], Entry(u"E10 b", u"1")));
    for (int i : {1, 2, 3, 4}) ASSERT_EQ(Status::Ok, b.store.BatchRemove(batch, e[i])) << "E" << i;
    uint16_t id = 0;
    EXPECT_EQ(Status::NameExists, b.store.BatchAdd(batch, Entry(u"E5", u"1"), &id));
    EXPECT_EQ(Status::Ok, b.store.BatchAdd(batch, Entry(u"E2", u"1"), &id)) << "a removed name is free";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Status::Ok, b.store.BatchAdd(batch, Entry(Numbered(u"N", i), u"1"), &id));
    EXPECT_EQ(Status::Full, b.store.BatchAdd(batch, Entry(u"N3", u"1"), &id));
    EXPECT_EQ(Status::NameExists, b.store.BatchModify(batch, e[10], Entry(u"E11", u"1")));
    ASSERT_EQ(Status::Ok, second.Remove(&secondBook, e[20]));
    ASSERT_EQ(Status::Ok, b.store.CommitBatch(&b.book, batch));

    BookPtr fresh;
    ASSERT_EQ(Status::Ok, second.Load(&fresh));
    EXPECT_EQ(Dump(*b.book), Dump(*fresh));
    EXPECT_EQ(999u, fresh->records.size());
    for (int i : {1, 3, 4, 20}) EXPECT_EQ(nullptr, fresh->Find(e[i])) << "E" << i;
    std::set<std::u16string> names;
    for (const auto& r : fresh->records) names.insert(std::u16string(r->Text(pbcore::kName)));
    for (const char16_t* name : {u"E2", u"N0", u"N1", u"N2", u"E10 b"}) EXPECT_EQ(1u, names.count(name));
    EXPECT_EQ(0u, names.count(u"N3"));
    ExpectSound(*fresh);
    EXPECT_EQ(Dump(*b.book), DumpImage(b.io.Cached()));
}

}  // namespace
}  // namespace coretest
