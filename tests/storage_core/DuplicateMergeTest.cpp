// A merge of duplicates carried out on real books of both formats through
// the engine's export layer linked in: one commit or nothing.
#include "storage/core/DuplicateMerge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "storage/core/LinkedEngine.h"

using entryrules::kFax;
using entryrules::kName;
using entryrules::kOrganisation;
using storagecore::BookContents;
using storagecore::BookRecord;
using storagecore::BookService;
using storagecore::LinkedEngine;

namespace {

BookRecord Record(const std::u16string& name, const std::u16string& fax = u"", const std::u16string& org = u"",
                  bool group = false) {
    BookRecord r;
    r.isGroup = group;
    r.values[kName] = name;
    r.values[kFax] = fax;
    r.values[kOrganisation] = org;
    return r;
}

const entryrules::DialingLocation& Berlin() {
    static const entryrules::DialingLocation location = *entryrules::MakeDialingLocation(u"49", u"30");
    return location;
}

// name -> "fax|organisation", and group name -> its members' names.
struct Snapshot {
    std::map<std::u16string, std::u16string> entries;
    std::map<std::u16string, std::vector<std::u16string>> groups;
    bool operator==(const Snapshot& o) const { return entries == o.entries && groups == o.groups; }
};

Snapshot Take(BookService& book) {
    BookContents contents;
    EXPECT_EQ(0, storagecore::ReadBookContents(book, &contents));
    Snapshot s;
    std::map<int32_t, std::u16string> names;
    for (const auto& e : contents.entries) {
        names[e.id] = e.values[kName];
        s.entries[e.values[kName]] = e.values[kFax] + u"|" + e.values[kOrganisation];
    }
    for (const auto& g : contents.groups) {
        BookRecord group;
        EXPECT_EQ(0, book.Get(g.id, &group));
        auto& members = s.groups[group.values[kName]];
        for (int32_t m : g.members) members.push_back(names[m]);
    }
    return s;
}

class DuplicateMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nvmerge_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    // Anna three times (one number written two ways, and an old number),
    // Bob on Anna's office fax, the groups Team (Anna 1, Bob) and Sales
    // (Anna 2, Anna 3).
    void MakeBook(BookService& book, bool unicode) {
        const std::string path = m_folder + (unicode ? "/m.xpb" : "/m.pb");
        ASSERT_EQ(0, book.Create(std::u16string(path.begin(), path.end()), unicode));
        ASSERT_EQ(0, book.Add(Record(u"Anna Lindqvist", u"+49 30 5557-1200"), &anna1));
        ASSERT_EQ(0, book.Add(Record(u"anna lindqvist", u"030 55571200", u"Norvo GmbH"), &anna2));
        ASSERT_EQ(0, book.Add(Record(u"Anna  Lindqvist", u"030 5557 9999", u"Norvo"), &anna3));
        ASSERT_EQ(0, book.Add(Record(u"Bob", u"+49 30 5557-1200"), &bob));
        ASSERT_EQ(0, book.Add(Record(u"Team", u"", u"", true), &team));
        ASSERT_EQ(0, book.Add(Record(u"Sales", u"", u"", true), &sales));
        ASSERT_EQ(0, book.AddToGroup(team, anna1));
        ASSERT_EQ(0, book.AddToGroup(team, bob));
        ASSERT_EQ(0, book.AddToGroup(sales, anna2));
        ASSERT_EQ(0, book.AddToGroup(sales, anna3));
    }

    entryrules::MergePlan Plan(BookService& book, std::vector<int32_t> ids) {
        BookContents contents;
        EXPECT_EQ(0, storagecore::ReadBookContents(book, &contents));
        return entryrules::PlanMerge(contents.entries, contents.groups, ids, anna1, Berlin());
    }

    std::string m_folder;
    int anna1 = 0, anna2 = 0, anna3 = 0, bob = 0, team = 0, sales = 0;
};

}  // namespace

// The kept record takes the chosen values (here the removed record's fax
// number exactly as that one stores it, which the engine's own duplicate
// rule refuses while that record is still there), gains the others' groups
// once each, and the others are gone with their memberships.
TEST_F(DuplicateMergeTest, KeepsOneRecordWithTheOthersGroups) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode ? "current format" : "old format");
        BookService book(LinkedEngine());
        MakeBook(book, unicode);
        entryrules::MergePlan plan = Plan(book, {anna1, anna2, anna3});
        ASSERT_EQ(entryrules::MergeStatus::kReady, plan.status);
        for (size_t i = 0; i < plan.differing.size(); ++i) {
            const auto& field = plan.differing[i];
            if (field.field != kFax) continue;
            for (size_t c = 0; c < field.candidates.size(); ++c)
                if (field.candidates[c].value == u"030 55571200") ASSERT_TRUE(ChooseValue(plan, kFax, c));
        }
        ASSERT_EQ(0, storagecore::ApplyMerge(book, plan));

        Snapshot after = Take(book);
        EXPECT_EQ(2u, after.entries.size());
        EXPECT_EQ(u"030 55571200|Norvo GmbH", after.entries[u"Anna Lindqvist"]);
        EXPECT_EQ(u"+49 30 5557-1200|", after.entries[u"Bob"]) << "a shared fax number alone is no duplicate";
        EXPECT_EQ((std::vector<std::u16string>{u"Anna Lindqvist", u"Bob"}), after.groups[u"Team"]);
        EXPECT_EQ(std::vector<std::u16string>{u"Anna Lindqvist"}, after.groups[u"Sales"]);
        BookRecord kept;
        EXPECT_EQ(0, book.Get(anna1, &kept)) << "the kept record keeps its id";
        EXPECT_EQ(PB_STATUS_NOT_FOUND, book.Get(anna2, &kept));
        EXPECT_FALSE(book.InBatch());
    }
}

// A plan that no longer holds (a record removed meanwhile), a read-only
// book and a plan that is not ready change nothing at all.
TEST_F(DuplicateMergeTest, AllOrNothing) {
    BookService book(LinkedEngine());
    MakeBook(book, true);
    const entryrules::MergePlan plan = Plan(book, {anna1, anna2, anna3});
    ASSERT_EQ(0, book.Remove(anna3));
    const Snapshot before = Take(book);
    EXPECT_EQ(PB_STATUS_NOT_FOUND, storagecore::ApplyMerge(book, plan));
    EXPECT_TRUE(before == Take(book));
    EXPECT_FALSE(book.InBatch());

    entryrules::MergePlan notReady = plan;
    notReady.status = entryrules::MergeStatus::kTooFewRecords;
    EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, storagecore::ApplyMerge(book, notReady));

    const std::string path = m_folder + "/m.xpb";
    book.Close();
    ASSERT_EQ(0, book.Open(std::u16string(path.begin(), path.end()), true));
    EXPECT_NE(0, storagecore::ApplyMerge(book, Plan(book, {anna1, anna2})));
    EXPECT_TRUE(before == Take(book));
}

// Another editor's change between the batch's start and its commit: the
// batch's changes and removals are made again on the newer book.
TEST_F(DuplicateMergeTest, BatchChangesHoldOverAnotherEditorsChange) {
    BookService book(LinkedEngine());
    MakeBook(book, true);
    const std::string path = m_folder + "/m.xpb";
    ASSERT_EQ(0, book.BeginBatch());
    entryrules::Values changed = Record(u"Anna Lindqvist", u"+49 30 5557-1200", u"Norvo").values;
    EXPECT_EQ(0, book.BatchRemove(anna2));
    EXPECT_EQ(0, book.BatchModify(anna1, changed));
    EXPECT_EQ(PB_STATUS_NOT_FOUND, book.BatchRemove(anna2)) << "gone in the batch already";
    EXPECT_EQ(PB_STATUS_NAME_EXISTS, book.BatchModify(anna3, Record(u"Bob", u"+49 30 5557-1200").values));
    {
        BookService other(LinkedEngine());
        ASSERT_EQ(0, other.Open(std::u16string(path.begin(), path.end()), false));
        ASSERT_EQ(0, other.Add(Record(u"Carl", u"3"), nullptr));
    }
    ASSERT_EQ(0, book.CommitBatch());
    book.EndBatch();
    Snapshot after = Take(book);
    EXPECT_EQ(u"+49 30 5557-1200|Norvo", after.entries[u"Anna Lindqvist"]);
    EXPECT_EQ(1u, after.entries.count(u"Carl"));
    EXPECT_EQ(1u, after.entries.count(u"Anna  Lindqvist"));
    EXPECT_EQ(0u, after.entries.count(u"anna lindqvist"));
    EXPECT_EQ(std::vector<std::u16string>{u"Anna  Lindqvist"}, after.groups[u"Sales"]);
    // Outside a batch the calls are refused.
    EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, book.BatchRemove(anna3));
    EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, book.BatchModify(anna3, changed));
}
