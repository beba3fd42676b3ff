// Adding, changing, renaming, deleting, groups and membership, on books of
// both formats made by the real engine.
#include <cstdlib>
#include <cwctype>
#include <memory>

#include "StorageTestSupport.h"

namespace {

class PhonebookEditingTest : public StorageTest {
protected:
    // A new book in the mode, open in db.
    void Start(PhonebookDB& db, bool unicode) {
        Init(db);
        // A failed ASSERT leaves only the function it stands in and needs one that returns void,
        // so Start gives its result through db.
        ASSERT_TRUE(db.Create(m_folder.File(unicode ? L"edit.xpb" : L"edit.pb").c_str(), unicode));
    }
    // Reads the book again on each call and gives -1 when no record has the name, a value no
    // 16-bit record id can equal.
    int IdOf(PhonebookDB& db, const wchar_t* name) {
        EntryList list = AllRecords(db);
        const PhonebookEntry* entry = FindByName(list, name);
        return entry ? entry->id : -1;
    }
    // Like IdOf, but hands out the record itself, or null when the name is not there, so callers
    // must check it before use.
    PhonebookEntryPtr Record(PhonebookDB& db, const wchar_t* name) {
        EntryList list = AllRecords(db);
        for (const PhonebookEntryPtr& entry : list)
            if (lstrcmpW(entry->name, name) == 0) return entry;
        return nullptr;
    }
};

TEST_F(PhonebookEditingTest, DuplicateNamesAreReportedWithTheirMode) {
    struct Case {
        bool unicode;
        // The caption of the entry message differs between the two formats, while its text and
        // button are the same.
        unsigned entryCaption;
    } cases[] = {{true, 1270}, {false, 10374}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unicode);
        m_answerer.Reset();
        PhonebookDB db;
        Start(db, c.unicode);
        ASSERT_EQ(0, AddRecord(db, Entry(L"Anna", L"123")));
        ASSERT_TRUE(db.CreateGroup(L"Team", nullptr, true));
        // The last argument of AddRecord decides whether a refusal is shown: false gives the
        // status alone, true the same status and a message.
        EXPECT_EQ(PB_STATUS_NAME_EXISTS, AddRecord(db, Entry(L"Anna", L"123"), false));
        EXPECT_TRUE(m_answerer.Shown().empty());

        EXPECT_EQ(PB_STATUS_NAME_EXISTS, AddRecord(db, Entry(L"Anna", L"123"), true));
        // The brackets are dropped before the comparison, so "[Team]" meets the group made from
        // "Team", and the message names it without brackets.
        EXPECT_FALSE(db.CreateGroup(L"[Team]", nullptr, true));
        ASSERT_EQ(2u, m_answerer.Shown().size());
        const ShownMessage& entry = m_answerer.Shown()[0];
        EXPECT_TRUE(entry.isMessageDialog);
        EXPECT_EQ(Text(c.entryCaption), entry.caption);
        EXPECT_EQ(Formatted(IDS_ENTRY_EXISTS, L"Anna", L"123"), entry.text);
        EXPECT_EQ(Text(IDS_CLOSE), entry.button);
        const ShownMessage& group = m_answerer.Shown()[1];
        EXPECT_TRUE(group.isMessageDialog);
        EXPECT_EQ(Text(IDS_GROUP_EXISTS_CAPTION), group.caption);
        EXPECT_EQ(Formatted(IDS_GROUP_EXISTS, L"Team"), group.text);
        EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"[Team]"}), Names(AllRecords(db)));
    }
}

TEST_F(PhonebookEditingTest, FullBookRefusesTheNextRecord) {
    PhonebookDB db;
    Start(db, true);
    // The zero-padded number makes 1000 different names, so no add can fail as a duplicate before
    // the limit of the book is reached.
    for (int i = 0; i < 1000; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"Entry %04d", i);
        ASSERT_EQ(0, AddRecord(db, Entry(name, L"555"))) << i;
    }
    EXPECT_EQ(PB_STATUS_FULL, AddRecord(db, Entry(L"One more", L"555"), true));
    EXPECT_FALSE(db.CreateGroup(L"", nullptr, true));  // generated names stop at a full book too
    ASSERT_EQ(2u, m_answerer.Shown().size());
    for (const ShownMessage& shown : m_answerer.Shown()) {
        EXPECT_TRUE(shown.isMessageDialog);
        EXPECT_EQ(Text(IDS_BOOK_FULL_CAPTION), shown.caption);
        EXPECT_EQ(Formatted(IDS_BOOK_FULL, 1000), shown.text);
    }
    // Neither refused call may have stored anything, so the count is still exactly the limit.
    EXPECT_EQ(1000u, AllRecords(db).size());
}

TEST_F(PhonebookEditingTest, CheckBookFullAtExactlyOneThousand) {
    PhonebookDB db;
    Init(db);
    // The count comes from the caller and no book is open here. Only exactly 1000 is full: 999 and
    // 1001 both give false, so a caller must ask at the limit itself.
    EXPECT_FALSE(db.CheckBookFull(999, true));
    EXPECT_FALSE(db.CheckBookFull(1001, true));
    EXPECT_TRUE(m_answerer.Shown().empty());
    // False as the second argument keeps the answer but shows no message, as with a refused add.
    EXPECT_TRUE(db.CheckBookFull(1000, false));
    EXPECT_TRUE(m_answerer.Shown().empty());
    EXPECT_TRUE(db.CheckBookFull(1000, true));
    ASSERT_EQ(1u, m_answerer.Shown().size());
    EXPECT_EQ(Text(IDS_BOOK_FULL_CAPTION), m_answerer.Shown()[0].caption);
    EXPECT_EQ(Formatted(IDS_BOOK_FULL, 1000), m_answerer.Shown()[0].text);
}

TEST_F(PhonebookEditingTest, ModifyToAnExistingNameIsRefusedWithAWarningBox) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode);
        m_answerer.Reset();
        PhonebookDB db;
        Start(db, unicode);
        ASSERT_EQ(0, AddRecord(db, Entry(L"Anna", L"1")));
        ASSERT_EQ(0, AddRecord(db, Entry(L"Bob", L"2")));
        int bob = IdOf(db, L"Bob");
        // Name and number are both Anna's, and the message expected below quotes these new values,
        // not those Bob has in the book.
        PhonebookEntry changed = Entry(L"Anna", L"1", L"Acme");
        changed.id = bob;
        int status = ModifyRecord(db, bob, changed);
        EXPECT_EQ(PB_STATUS_NAME_EXISTS, status);
        ASSERT_EQ(1u, m_answerer.Shown().size());
        // A refused change is shown in another kind of box than a refused add, which
        // DuplicateNamesAreReportedWithTheirMode expects as a message dialog.
        EXPECT_FALSE(m_answerer.Shown()[0].isMessageDialog);
        EXPECT_EQ(Text(IDS_ENTRY_EXISTS_CAPTION), m_answerer.Shown()[0].caption);
        EXPECT_EQ(Formatted(IDS_ENTRY_EXISTS, L"Anna", L"1"), m_answerer.Shown()[0].text);
        EXPECT_EQ(m_owner, m_answerer.Shown()[0].owner);
        EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Bob"}), Names(AllRecords(db)));

        // A free name is stored.
        lstrcpyW(changed.name, L"Robert");
        // The same record is sent again with only the name changed, so the organisation refused a
        // moment ago must now be stored along with it.
        EXPECT_EQ(0, ModifyRecord(db, bob, changed));
        PhonebookEntryPtr robert = Record(db, L"Robert");
        ASSERT_NE(nullptr, robert);
        EXPECT_STREQ(L"Acme", robert->organisation);
    }
}

TEST_F(PhonebookEditingTest, RenameGroup) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode);
        m_answerer.Reset();
        PhonebookDB db;
        Start(db, unicode);
        ASSERT_TRUE(db.CreateGroup(L"Sales", nullptr, false));
        uint16_t team = 0;
        ASSERT_TRUE(db.CreateGroup(L"Team", &team, false));
        // RenameGroup takes no id: it renames the record in the current buffer, so the group must
        // be loaded first.
        ASSERT_TRUE(db.LoadEntryById(team));
        EXPECT_FALSE(db.RenameGroup(L"[Sales]"));
        ASSERT_EQ(1u, m_answerer.Shown().size());
        EXPECT_FALSE(m_answerer.Shown()[0].isMessageDialog);
        EXPECT_EQ(Text(IDS_GROUP_EXISTS_CAPTION), m_answerer.Shown()[0].caption);
        EXPECT_EQ(Formatted(IDS_GROUP_EXISTS, L"Sales"), m_answerer.Shown()[0].text);
        EXPECT_EQ((std::vector<std::wstring>{L"[Sales]", L"[Team]"}), Names(AllRecords(db)));

        EXPECT_TRUE(db.RenameGroup(L""));  // nothing to do
        // Loaded again so that the rename below surely works on Team, whatever the calls before it
        // left in the current buffer.
        ASSERT_TRUE(db.LoadEntryById(team));
        EXPECT_TRUE(db.RenameGroup(L"Sup[port]"));
        EXPECT_EQ((std::vector<std::wstring>{L"[Sales]", L"[Support]"}), Names(AllRecords(db)));
        // A rename keeps the id, so whatever refers to the group by its id still finds it under
        // the new name.
        EXPECT_EQ(team, IdOf(db, L"[Support]"));
    }
}

// A book that cannot be written (read-only open, or another editor holding
// it): renaming a group and making a group under a generated name fail at
// once, say why with the book's name, and leave the book as it was.
TEST_F(PhonebookEditingTest, RenamingAndGeneratedNamesStopAtABookThatCannotBeChanged) {
    struct Case {
        const char* name;
        bool readOnly;  // else held by another editor
        unsigned text;
    } cases[] = {{"read-only", true, 45304}, {"held", false, 45303}};
    for (bool unicode : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unicode ? " current" : " old"));
            const std::wstring path = m_folder.File(unicode ? L"fixed.xpb" : L"fixed.pb");
            uint16_t team = 0;
            {
                // The maker goes out of scope before the book is opened again, so its own
                // connection cannot be what stops the changes below.
                PhonebookDB maker;
                Init(maker);
                ASSERT_TRUE(maker.Create(path.c_str(), unicode));
                ASSERT_TRUE(maker.CreateGroup(L"Team", &team, false));
            }
            PhonebookDB db;
            Init(db);
            ASSERT_TRUE(db.Open(path.c_str(), c.readOnly));
            ASSERT_TRUE(db.LoadEntryById(team));
            m_answerer.Reset();
            {
                // The hold is taken only in the "held" case and ends with this scope, because the
                // records are read again further down and the file is deleted.
                std::unique_ptr<nvtest::HeldBook> held;
                if (!c.readOnly) {
                    held = std::make_unique<nvtest::HeldBook>(path);
                    ASSERT_TRUE(held->held());
                }
                EXPECT_FALSE(db.RenameGroup(L"Support"));
                // An empty name makes CreateGroup try generated names. It must stop at the first
                // failure that is not a taken name: one message for the rename and one for this
                // call make the two expected.
                EXPECT_FALSE(db.CreateGroup(L"", nullptr, true));
            }
            ASSERT_EQ(2u, m_answerer.Shown().size());
            for (const ShownMessage& shown : m_answerer.Shown()) {
                EXPECT_EQ(Text(IDS_BOOK_PROBLEM_CAPTION), shown.caption);
                EXPECT_EQ(Formatted(c.text, path.c_str()), shown.text);
            }
            EXPECT_EQ(std::vector<std::wstring>{L"[Team]"}, Names(AllRecords(db)));
            // Both cases of a format use the same file name, so the book is closed and deleted
            // before the next one creates it.
            db.Close();
            DeleteFileW(path.c_str());
        }
    }
}

// While another editor holds the book, every change and a search fail, are
// told once each with the book's name, and change nothing.
TEST_F(PhonebookEditingTest, AHeldBookIsToldOncePerActionAndKeepsEverything) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode ? "current" : "old");
        PhonebookDB db;
        Start(db, unicode);
        const std::wstring path = db.GetFileName().GetLpcwstr();
        ASSERT_EQ(0, AddRecord(db, Entry(L"Anna", L"1")));
        ASSERT_EQ(0, AddRecord(db, Entry(L"Bob", L"2")));
        uint16_t team = 0;
        ASSERT_TRUE(db.CreateGroup(L"Team", &team, false));
        const int anna = IdOf(db, L"Anna");
        // Read before the book is held, since a search fails while it is, and DeleteEntries needs
        // the records.
        EntryList records = AllRecords(db);
        const std::string before = ReadFileBytes(path);
        m_answerer.Reset();
        {
            nvtest::HeldBook held(path);
            ASSERT_TRUE(held.held());
            EntryList found;
            db.SetSearchText(L"");
            // The search tells of the busy book by its status alone: the five messages counted
            // below leave no place for one from it.
            EXPECT_EQ(PB_STATUS_BUSY, db.FindEntries(found, true));
            EXPECT_TRUE(found.empty());
            EXPECT_EQ(PB_STATUS_BUSY, AddRecord(db, Entry(L"Carl", L"3"), true));
            EXPECT_EQ(PB_STATUS_BUSY, ModifyRecord(db, anna, Entry(L"Anne", L"1")));
            EXPECT_FALSE(db.AddToGroup(team, anna));
            DeletePairs pairs = {{0, false}, {1, false}, {2, false}};
            m_answerer.Answer(IDOK);  // delete these three?
            // The question is answered with yes and only then does the removal fail. The three
            // records share one message, and no pair may be marked as removed.
            db.DeleteEntries(records, pairs);
            for (const auto& pair : pairs) EXPECT_FALSE(pair.second);
        }
        // Add, modify, membership and the delete of three: one message each.
        ASSERT_EQ(5u, m_answerer.Shown().size());
        // Messages 0 to 2 come from add, modify and membership. Message 3 is the question before
        // the delete and message 4 the failure after it, so 3 is checked apart.
        for (size_t i : {0u, 1u, 2u, 4u}) {
            EXPECT_EQ(Text(IDS_BOOK_PROBLEM_CAPTION), m_answerer.Shown()[i].caption) << i;
            EXPECT_EQ(Formatted(IDS_BOOK_BUSY, path.c_str()), m_answerer.Shown()[i].text) << i;
        }
        EXPECT_EQ(Formatted(IDS_DELETE_MANY, 3), m_answerer.Shown()[3].text);
        // Compared byte by byte after the hold has ended, so a half-written change would show even
        // if the list of names looked right.
        EXPECT_EQ(before, ReadFileBytes(path));
        EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Bob", L"[Team]"}), Names(AllRecords(db)));
        db.Close();
    }
}

TEST_F(PhonebookEditingTest, CreateGroupDropsBrackets) {
    const wchar_t* names[] = {L"[Team]", L"Te[am]"};
    for (bool unicode : {true, false}) {
        for (const wchar_t* name : names) {
            SCOPED_TRACE(name);
            PhonebookDB db;
            Start(db, unicode);
            // Starts at a value a new book would not give to its first record, so the comparison
            // below fails if CreateGroup leaves it unset.
            uint16_t id = 0xFFFF;
            ASSERT_TRUE(db.CreateGroup(name, &id, false));
            EXPECT_EQ(std::vector<std::wstring>{L"[Team]"}, Names(AllRecords(db)));
            EXPECT_EQ(IdOf(db, L"[Team]"), id);
            db.Close();
            // The file name can still be asked for after Close. The file must go because the next
            // name uses the same path.
            DeleteFileW(db.GetFileName());
        }
    }
}

// "t1278-" followed by a number.
bool IsGeneratedName(const std::wstring& name, std::wstring* number = nullptr) {
    // The opening bracket is part of the prefix. For "[t1278-57]" the prefix has 7 characters of
    // 10, so 10 - 7 - 1 = 2 characters remain, the digits "57".
    const std::wstring prefix = L"[" + Text(IDS_TIP_NEW_GROUP);
    // The comparison comes first: a name shorter than the prefix, an empty one too, fails there
    // and back() is not reached. A name that is the prefix alone fails on its last character, so
    // the length below cannot go under zero.
    if (name.compare(0, prefix.size(), prefix) != 0 || name.back() != L']') return false;
    std::wstring digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
    if (digits.empty()) return false;
    for (wchar_t ch : digits)
        if (!iswdigit(ch)) return false;
    if (number) *number = digits;
    return true;
}

TEST_F(PhonebookEditingTest, CreateGroupWithoutNameGeneratesOneAndRetriesTakenNames) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode);
        PhonebookDB db;
        Start(db, unicode);
        uint16_t id = 0;
        // This call has to come before the srand calls below: if the generator were seeded later,
        // the numbers foreseen from 4242 would not come.
        ASSERT_TRUE(db.CreateGroup(L"", &id, true));  // seeds the generator
        EntryList list = AllRecords(db);
        ASSERT_EQ(1u, list.size());
        EXPECT_TRUE(IsGeneratedName(list[0]->name)) << list[0]->name;
        EXPECT_EQ(list[0]->id, id);

        // Take the name the next number would give, then create again.
        srand(4242);
        // The two numbers that follow the fixed seed are noted here. Seeding with 4242 again makes
        // CreateGroup draw the same two in the same order.
        unsigned first = rand();
        unsigned second = rand();
        wchar_t taken[32];
        swprintf(taken, 32, L"%ls%u", Text(IDS_TIP_NEW_GROUP).c_str(), first);
        // With the first number taken, the next CreateGroup without a name has to fail on it once
        // and go on to the second.
        ASSERT_TRUE(db.CreateGroup(taken, nullptr, false));
        srand(4242);
        m_answerer.Reset();
        ASSERT_TRUE(db.CreateGroup(L"[]", &id, true));  // brackets alone are no name either
        EXPECT_TRUE(m_answerer.Shown().empty());        // a taken candidate is not reported
        wchar_t expected[32];
        swprintf(expected, 32, L"[%ls%u]", Text(IDS_TIP_NEW_GROUP).c_str(), second);
        EXPECT_EQ(id, IdOf(db, expected)) << expected;
        // The three are the group from the first call, the taken name and the one made from the
        // second number.
        EXPECT_EQ(3u, AllRecords(db).size());
    }
}

TEST_F(PhonebookEditingTest, MembershipAddAndRemove) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode);
        PhonebookDB db;
        Start(db, unicode);
        ASSERT_EQ(0, AddRecord(db, Entry(L"Anna", L"1")));
        ASSERT_EQ(0, AddRecord(db, Entry(L"Bob", L"2")));
        uint16_t team = 0;
        ASSERT_TRUE(db.CreateGroup(L"Team", &team, false));
        int anna = IdOf(db, L"Anna"), bob = IdOf(db, L"Bob");
        EXPECT_TRUE(db.AddToGroup(team, anna));
        EXPECT_TRUE(db.AddToGroup(team, bob));

        ASSERT_TRUE(db.LoadEntryById(team));
        // The count is asserted before the copy because the array below has room for just two ids.
        ASSERT_EQ(2u, db.GetCurrentMemberCount());
        uint16_t ids[2] = {};
        EXPECT_EQ(2u, db.CopyCurrentMemberIds(ids));
        EXPECT_EQ((std::vector<int>{anna, bob}), (std::vector<int>{ids[0], ids[1]}));
        EntryList members;
        db.FindGroupMembers(members);
        EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Bob"}), Names(members));

        EXPECT_TRUE(db.RemoveFromGroup(team, anna));
        // The group is loaded again so that its member list in the current buffer is the one
        // stored after the removal.
        ASSERT_TRUE(db.LoadEntryById(team));
        // The list still holds Anna and Bob from the call before. FindGroupMembers replaces what
        // is in it, else Bob would not stand alone.
        db.FindGroupMembers(members);
        EXPECT_EQ(std::vector<std::wstring>{L"Bob"}, Names(members));
    }
}

TEST_F(PhonebookEditingTest, AddMemberByNameFindsOnlyEntriesAndReloadsTheGroup) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode);
        PhonebookDB db;
        Start(db, unicode);
        ASSERT_EQ(0, AddRecord(db, Entry(L"Anna", L"1")));
        uint16_t other = 0, team = 0;
        ASSERT_TRUE(db.CreateGroup(L"Other", &other, false));
        ASSERT_TRUE(db.CreateGroup(L"Team", &team, false));

        // Name and number must both be given and both belong to one entry: each of these three
        // calls lacks one or finds no such entry.
        EXPECT_FALSE(db.AddMemberByName(team, L"Anna", L""));
        EXPECT_FALSE(db.AddMemberByName(team, L"", L"1"));
        EXPECT_FALSE(db.AddMemberByName(team, L"Nobody", L"9"));
        // Another group is made current on purpose. Without this step the check of the current id
        // below could pass though nothing was reloaded.
        ASSERT_TRUE(db.LoadEntryById(other));
        EXPECT_FALSE(db.AddMemberByName(team, L"Other", L"x"));
        // The group is in the current buffer again all the same.
        EXPECT_EQ(team, db.GetCurrentEntryId());
        EXPECT_EQ(0u, db.GetCurrentMemberCount());

        EXPECT_TRUE(db.AddMemberByName(team, L"Anna", L"1"));
        EXPECT_EQ(team, db.GetCurrentEntryId());
        // The count goes from 0 to 1 without a call to LoadEntryById, so the reload inside
        // AddMemberByName happens after the member is stored.
        EXPECT_EQ(1u, db.GetCurrentMemberCount());
    }
}

TEST_F(PhonebookEditingTest, AddMembersAddsEveryRecordToTheCurrentGroup) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode);
        PhonebookDB db;
        Start(db, unicode);
        for (const wchar_t* name : {L"Anna", L"Bob", L"Carl"}) ASSERT_EQ(0, AddRecord(db, Entry(name, L"7")));
        EntryList entries;
        db.SetSearchText(L"");
        // With the empty search text this finds all three entries. The group is made afterwards,
        // so it cannot be among its own members.
        db.FindEntries(entries, false);
        ASSERT_EQ(3u, entries.size());
        uint16_t team = 0;
        ASSERT_TRUE(db.CreateGroup(L"Team", &team, false));
        EXPECT_FALSE(db.AddMembers(EntryList()));
        // AddMembers gets no group id. CreateGroup has left the new group as the current record,
        // so no load is needed in between.
        EXPECT_TRUE(db.AddMembers(entries));
        ASSERT_TRUE(db.LoadEntryById(team));
        EntryList members;
        db.FindGroupMembers(members);
        EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Bob", L"Carl"}), Names(members));
    }
}

class DeleteEntriesTest : public PhonebookEditingTest {
protected:
    void Fill(PhonebookDB& db, bool unicode) {
        Start(db, unicode);
        // Three entries and one group make four records: the tests below count 3 after one removal
        // and 4 after a cancel.
        for (const wchar_t* name : {L"Anna", L"Bob", L"Carl"}) ASSERT_EQ(0, AddRecord(db, Entry(name, L"42")));
        ASSERT_TRUE(db.CreateGroup(L"Team", nullptr, false));
    }
    // The named records, with a pair for each.
    EntryList Pick(PhonebookDB& db, std::vector<const wchar_t*> names, DeletePairs& pairs) {
        // Picked records and pairs stand in the order of the names, one pair at the index of each
        // record. The numbers 10, 11, 12 only fill the first half; the second half reports the
        // removal. A name not in the book would add a pair but no record.
        EntryList all = AllRecords(db), picked;
        pairs.clear();
        for (const wchar_t* name : names) {
            for (const PhonebookEntryPtr& entry : all)
                if (lstrcmpW(entry->name, name) == 0) picked.push_back(entry);
            pairs.emplace_back(static_cast<int>(pairs.size()) + 10, false);
        }
        return picked;
    }
};

// A group is asked about by its name without brackets, an entry by its name and number.
TEST_F(DeleteEntriesTest, OneRecordIsConfirmedByName) {
    struct Case {
        const wchar_t* name;
        std::wstring question;
    } cases[] = {{L"Bob", Formatted(IDS_DELETE_ENTRY, L"Bob", L"42")},
                 {L"[Team]", Formatted(IDS_DELETE_GROUP, L"Team")}};
    for (bool unicode : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            m_answerer.Reset();
            PhonebookDB db;
            Fill(db, unicode);
            DeletePairs pairs;
            EntryList records = Pick(db, {c.name}, pairs);
            // No answer is queued here, and the message still counts as confirmed: the record is
            // gone afterwards.
            db.DeleteEntries(records, pairs);
            // The list given in is emptied by the call, so a caller learns the outcome from the
            // pairs and must not use the records afterwards.
            EXPECT_TRUE(records.empty());
            ASSERT_EQ(1u, m_answerer.Shown().size());
            const ShownMessage& shown = m_answerer.Shown()[0];
            EXPECT_EQ(Text(IDS_DELETE_ONE_CAPTION), shown.caption);
            EXPECT_EQ(c.question, shown.text);
            EXPECT_TRUE(shown.hasCancel);
            EXPECT_EQ(m_owner, shown.owner);
            EXPECT_TRUE(pairs[0].second);
            EXPECT_EQ(nullptr, FindByName(AllRecords(db), c.name));
            EXPECT_EQ(3u, AllRecords(db).size());
            db.Close();
            DeleteFileW(db.GetFileName());
        }
    }
}

TEST_F(DeleteEntriesTest, SeveralRecordsAreConfirmedOnce) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode);
        m_answerer.Reset();
        PhonebookDB db;
        Fill(db, unicode);
        DeletePairs pairs;
        // Entries and a group are mixed on purpose: they share one question that gives their
        // number, not one question for each kind.
        EntryList records = Pick(db, {L"Anna", L"[Team]", L"Carl"}, pairs);
        db.DeleteEntries(records, pairs);
        ASSERT_EQ(1u, m_answerer.Shown().size());
        const ShownMessage& shown = m_answerer.Shown()[0];
        EXPECT_EQ(Text(IDS_DELETE_MANY_CAPTION), shown.caption);
        EXPECT_EQ(Formatted(IDS_DELETE_MANY, 3), shown.text);
        EXPECT_TRUE(shown.hasCancel);
        // Owned in both formats, so the owner stays disabled while it is up.
        EXPECT_EQ(m_owner, shown.owner);
        for (const auto& pair : pairs) EXPECT_TRUE(pair.second);
        EXPECT_EQ(std::vector<std::wstring>{L"Bob"}, Names(AllRecords(db)));
        db.Close();
        DeleteFileW(db.GetFileName());
    }
}

TEST_F(DeleteEntriesTest, CancelRemovesNothing) {
    // One name leads to the question that names the record, three to the one that gives the
    // number; cancel has to stop both.
    for (std::vector<const wchar_t*> names :
         {std::vector<const wchar_t*>{L"Bob"}, std::vector<const wchar_t*>{L"Anna", L"Bob", L"[Team]"}}) {
        m_answerer.Reset();
        m_answerer.Answer(IDCANCEL);
        PhonebookDB db;
        Fill(db, true);
        DeletePairs pairs;
        EntryList records = Pick(db, names, pairs);
        db.DeleteEntries(records, pairs);
        EXPECT_EQ(1u, m_answerer.Shown().size());
        for (const auto& pair : pairs) EXPECT_FALSE(pair.second);
        // Counted in the book itself, since the pairs alone would not show a record that was
        // removed but not marked.
        EXPECT_EQ(4u, AllRecords(db).size());
        db.Close();
        DeleteFileW(db.GetFileName());
    }
}

TEST_F(DeleteEntriesTest, RecordsNoLongerInTheBookAreSkipped) {
    PhonebookDB db;
    Fill(db, true);
    DeletePairs pairs;
    EntryList records = Pick(db, {L"Anna", L"Bob"}, pairs);
    // Anna is removed behind the back of the list, so records[0] now holds an id that is no longer
    // in the book.
    ASSERT_EQ(0, db.RemoveEntry(records[0]->id));
    records.insert(records.begin() + 1, nullptr);  // an empty slot is passed over
    // Records and pairs belong together by index, so the empty slot needs its own pair at the same
    // place. Without it Bob's result would be reported one place too early.
    pairs.insert(pairs.begin() + 1, {99, false});
    // The slots are now Anna, empty and Bob. The first two are skipped without ending the run, so
    // only the third pair is set and Bob is still removed.
    db.DeleteEntries(records, pairs);
    EXPECT_FALSE(pairs[0].second);
    EXPECT_FALSE(pairs[1].second);
    EXPECT_TRUE(pairs[2].second);
    EXPECT_EQ((std::vector<std::wstring>{L"Carl", L"[Team]"}), Names(AllRecords(db)));
}

}  // namespace
