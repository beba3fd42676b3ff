// The book service on real books of both formats, through the engine's
// export layer linked in; an engine that refuses a read-write open, or lacks
// a set, is the linked one with one table entry replaced.
#include "storage/core/BookService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ServiceRecords.h"
#include "storage/core/LinkedEngine.h"

using storagecore::BookRecord;
using storagecore::BookService;
using storagecore::EngineAccess;
using storagecore::LinkedEngine;
using storagecore::OpenFallback;
using servicetest::Entry;
using servicetest::Group;
using servicetest::U16;

namespace {

std::vector<std::u16string> Names(BookService& book, const std::vector<std::u16string>& patterns = {},
                                  bool groups = true) {
    std::vector<std::u16string> names;
    const int status = book.Find(patterns, groups, [&](const BookRecord& r) {
        names.push_back(r.values[entryrules::kName]);
        return true;
    });
    EXPECT_EQ(0, status);
    return names;
}

// A file that cannot be written, as the engine reports it: a read-write
// open is refused, a read-only one goes through.
int RefusingOpen(WPB* header, const PbWChar* name, int readOnly, int* status) {
    if (!readOnly) {
        *status = PB_STATUS_READ_ONLY;
        return 0;
    }
    return LinkedEngine().wide->OpenPhonebook(header, name, readOnly, status);
}

class BookServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nvbookservice_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }
    std::u16string File(const char* name) const { return U16(m_folder + "/" + name); }

    // A book with Anna, Bob (mailbox 7) and the group Team holding both.
    void MakeBook(const std::u16string& path, bool unicode) {
        BookService book(LinkedEngine());
        ASSERT_EQ(0, book.Create(path, unicode));
        int anna = 0, bob = 0, team = 0;
        ASSERT_EQ(0, book.Add(Entry(u"Anna", u"1"), &anna));
        ASSERT_EQ(0, book.Add(Entry(u"Bob", u"2", u"7"), &bob));
        ASSERT_EQ(0, book.Add(Group(u"Team"), &team));
        ASSERT_EQ(0, book.AddToGroup(team, anna));
        ASSERT_EQ(0, book.AddToGroup(team, bob));
    }

    std::string m_folder;
};

}  // namespace

// Either format is opened through the wide set first and read alike: the
// mode follows the book, a group has its bare name and members, the old
// format's right-aligned mailbox reads as it was given.
TEST_F(BookServiceTest, BothFormatsReadAlike) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode ? "current format" : "old format");
        const std::u16string path = File(unicode ? "b.xpb" : "b.pb");
        MakeBook(path, unicode);
        BookService book(LinkedEngine());
        ASSERT_EQ(0, book.Open(path, true));
        EXPECT_EQ(unicode, book.IsUnicode());
        EXPECT_TRUE(book.IsReadOnly());
        EXPECT_EQ((std::vector<std::u16string>{u"Anna", u"Bob", u"Team"}), Names(book));
        EXPECT_EQ((std::vector<std::u16string>{u"Bob"}), Names(book, {u"b*"}));
        EXPECT_EQ((std::vector<std::u16string>{u"Anna", u"Bob"}), Names(book, {}, false));

        BookRecord bob, team;
        ASSERT_EQ(0, book.GetByNameAndFax(u"Bob", u"2", &bob));
        EXPECT_EQ(u"7", bob.values[entryrules::kMailbox]);
        ASSERT_EQ(0, book.GetByNameAndFax(u"Team", u"", &team));
        EXPECT_TRUE(team.isGroup);
        ASSERT_EQ(2u, team.members.size());
        BookRecord member;
        ASSERT_EQ(0, book.Get(team.members[1], &member));
        EXPECT_EQ(u"Bob", member.values[entryrules::kName]);
        EXPECT_EQ(PB_STATUS_NOT_FOUND, book.Get(0, &member));
        // A read-only open takes no change.
        EXPECT_NE(0, book.Add(Entry(u"Carl", u"3"), nullptr));
    }
}

// The read-only fallback is the caller's choice: the editor shows a book it
// cannot write, the command line reports it.
TEST_F(BookServiceTest, ReadOnlyFallbackOnlyWhenAsked) {
    const std::u16string path = File("locked.xpb");
    MakeBook(path, true);
    WideEngineFunctions refusing = *LinkedEngine().wide;
    refusing.OpenPhonebook = RefusingOpen;
    EngineAccess engine = LinkedEngine();
    engine.wide = &refusing;

    BookService book(engine);
    EXPECT_EQ(PB_STATUS_READ_ONLY, book.Open(path, false));
    EXPECT_FALSE(book.IsOpen());
    EXPECT_TRUE(book.IsReadOnly());

    ASSERT_EQ(0, book.Open(path, false, OpenFallback::kReadOnly));
    EXPECT_TRUE(book.IsOpen());
    EXPECT_TRUE(book.IsReadOnly());
    EXPECT_EQ(3u, Names(book).size());
}

// An engine without the set a book's format needs cannot open it; without
// an engine nothing can be done; a name the code page cannot hold is told
// apart from a missing file.
TEST_F(BookServiceTest, MissingSetsAndNamesAreTold) {
    const std::u16string current = File("c.xpb"), old = File("o.pb");
    MakeBook(current, true);
    MakeBook(old, false);
    EngineAccess narrowOnly = LinkedEngine();
    narrowOnly.wide = nullptr;
    EngineAccess wideOnly = LinkedEngine();
    wideOnly.narrow = nullptr;

    BookService narrow(narrowOnly);
    EXPECT_EQ(PB_STATUS_WRONG_FORMAT, narrow.Open(current, true));
    EXPECT_FALSE(narrow.IsOpen());
    ASSERT_EQ(0, narrow.Open(old, true));
    EXPECT_FALSE(narrow.IsUnicode());

    BookService wide(wideOnly);
    EXPECT_EQ(PB_STATUS_WRONG_FORMAT, wide.Open(old, true));
    EXPECT_EQ(storagecore::kNoEngine, wide.Create(File("n.pb"), false));

    BookService none;
    EXPECT_EQ(storagecore::kNoEngine, none.Open(current, true));

    EngineAccess noAnsiName = LinkedEngine();
    noAnsiName.ansiPath = [](std::u16string_view, std::string*) { return false; };
    BookService unnamed(noAnsiName);
    EXPECT_EQ(storagecore::kPathNotNarrow, unnamed.Open(old, true));
    EXPECT_EQ(storagecore::kPathNotNarrow, unnamed.Create(File("n.pb"), false));
    EXPECT_FALSE(unnamed.IsOpen());
    EXPECT_EQ(0, unnamed.Open(current, true)) << "the wide set takes any name";
}

// A batch ended without a commit is a trial: each add's own verdict, and
// the book as it was. A committed one is written whole.
TEST_F(BookServiceTest, TrialAndCommittedBatches) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode ? "current format" : "old format");
        const std::u16string path = File(unicode ? "t.xpb" : "t.pb");
        MakeBook(path, unicode);
        BookService book(LinkedEngine());
        ASSERT_EQ(0, book.Open(path, false));

        ASSERT_EQ(0, book.BeginBatch());
        EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, book.BeginBatch());
        int carl = 0, group = 0;
        EXPECT_EQ(0, book.Add(Entry(u"Carl", u"3"), &carl));
        EXPECT_EQ(PB_STATUS_NAME_EXISTS, book.Add(Entry(u"Anna", u"1"), nullptr));
        EXPECT_EQ(PB_STATUS_NAME_EXISTS, book.Add(Entry(u"Carl", u"3"), nullptr)) << "the batch's own adds count";
        EXPECT_EQ(0, book.Add(Group(u"Night"), &group));
        EXPECT_EQ(0, book.AddToGroup(group, carl));
        EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, book.Remove(carl));
        EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, book.Modify(carl, Entry(u"Carla", u"3")));
        EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, book.RemoveFromGroup(group, carl));
        book.EndBatch();
        EXPECT_FALSE(book.InBatch());
        EXPECT_EQ((std::vector<std::u16string>{u"Anna", u"Bob", u"Team"}), Names(book));

        ASSERT_EQ(0, book.BeginBatch());
        ASSERT_EQ(0, book.Add(Entry(u"Carl", u"3"), &carl));
        ASSERT_EQ(0, book.Add(Group(u"Night"), &group));
        ASSERT_EQ(0, book.AddToGroup(group, carl));
        // A record the batch itself added changes in it too (a list that
        // names a contact twice, updated by its second row).
        ASSERT_EQ(0, book.BatchModify(carl, Entry(u"Carl", u"33").values));
        EXPECT_EQ(PB_STATUS_NOT_FOUND, book.BatchModify(4242, Entry(u"Nobody", u"4").values));
        ASSERT_EQ(0, book.CommitBatch());
        book.EndBatch();
        book.Close();
        EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, book.CommitBatch());

        ASSERT_EQ(0, book.Open(path, true));
        EXPECT_EQ((std::vector<std::u16string>{u"Anna", u"Bob", u"Team", u"Carl", u"Night"}), Names(book));
        BookRecord night;
        ASSERT_EQ(0, book.GetByNameAndFax(u"Night", u"", &night));
        EXPECT_EQ(std::vector<uint16_t>{static_cast<uint16_t>(carl)}, night.members);
        BookRecord carlAfter;
        ASSERT_EQ(0, book.Get(carl, &carlAfter));
        EXPECT_EQ(u"33", carlAfter.values[entryrules::kFax]);
    }
}

// The narrow mode's patterns are cut to the engine's 31 bytes in the code
// page; the wide mode's to 31 units.
TEST_F(BookServiceTest, PatternsFollowTheMode) {
    const std::u16string piece = std::u16string(40, u'a') + u"*";
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode ? "current format" : "old format");
        const std::u16string path = File(unicode ? "p.xpb" : "p.pb");
        MakeBook(path, unicode);
        BookService book(LinkedEngine());
        ASSERT_EQ(0, book.Open(path, true));
        book.SetPatterns({u"b*", piece});
        ASSERT_EQ(2u, book.Patterns().GetCount());
        if (unicode)
            EXPECT_EQ(std::u16string(31, u'a'), std::u16string(book.Patterns().GetWide(1)));
        else
            EXPECT_EQ(std::string(31, 'a'), std::string(book.Patterns().GetNarrow(1)));
        book.SetPatterns({});
        EXPECT_EQ(0u, book.Patterns().GetCount());
        EXPECT_EQ(3u, Names(book).size());
    }
}
