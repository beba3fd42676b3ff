// Converting old-format books into the current format.
#include <map>

#include "StorageTestSupport.h"

namespace {

// Each test builds an old book at m_old, converts it and checks what then stands at m_new, the
// path the conversion is expected to choose by itself.
class PhonebookConversionTest : public StorageTest {
protected:
    // team.pb: four entries; "Sales" holds Anna and Bob; "All" holds Carl; a
    // group without a name holds Dora. (The engine takes no group as a member
    // of another; a book with such a group comes from a test engine, see
    // EngineVariantTest.)
    void MakeTeamBook() {
        PhonebookDB db;
        Init(db);
        ASSERT_TRUE(db.Create(m_old.c_str(), false));
        // The mailbox numbers 7 here and 42 for Carl differ from each other, so a number lost or
        // given to the wrong entry shows after the conversion.
        ASSERT_EQ(0, AddRecord(db, Entry(L"Anna", L"111", L"Acme", L"0301", L"anna@acme.example", 7)));
        ASSERT_EQ(0, AddRecord(db, Entry(L"Bob", L"222")));
        ASSERT_EQ(0, AddRecord(db, Entry(L"Carl", L"333", L"", L"", L"", 42)));
        ASSERT_EQ(0, AddRecord(db, Entry(L"Dora", L"444")));
        uint16_t sales = 0, all = 0;
        ASSERT_TRUE(db.CreateGroup(L"Sales", &sales, false));
        ASSERT_TRUE(db.AddMemberByName(sales, L"Anna", L"111"));
        ASSERT_TRUE(db.AddMemberByName(sales, L"Bob", L"222"));
        ASSERT_TRUE(db.CreateGroup(L"All", &all, false));
        ASSERT_TRUE(db.AddMemberByName(all, L"Carl", L"333"));
        EXPECT_FALSE(db.AddToGroup(all, sales));
        // A group without a name, as an old book may hold one.
        PBEPtr unnamed = db.MakeNarrowEntry();
        // The record is turned into a group by hand and added directly, so no name is ever given
        // to it. Its id is read from the same record after AddEntry.
        unnamed->kind = PB_KIND_GROUP;
        ASSERT_EQ(0, db.AddEntry(unnamed.get(), false));
        ASSERT_TRUE(db.AddMemberByName(unnamed->id, L"Dora", L"444"));
    }

    // Group name -> sorted member names, and every entry, of a book.
    std::map<std::wstring, std::vector<std::wstring>> Groups(PhonebookDB& db, EntryList* entries = nullptr) {
        // The keys are the names as listed, with brackets, such as "[Sales]". Groups of the same
        // name would share one key, so a test that counts groups needs distinct names.
        std::map<std::wstring, std::vector<std::wstring>> groups;
        EntryList all = AllRecords(db);
        for (const PhonebookEntryPtr& record : all) {
            if (!record->IsGroup()) {
                if (entries) entries->push_back(record);
                continue;
            }
            // FindGroupMembers takes no id: it works on the record loaded last, so each group must
            // be loaded just before its members are read.
            EXPECT_TRUE(db.LoadEntryById(record->id));
            EntryList members;
            db.FindGroupMembers(members);
            groups[record->name] = Names(members);
        }
        return groups;
    }

    // Expects a database that has not been set up yet. The old book is only named, not opened;
    // opening it is part of the conversion.
    bool Convert(PhonebookDB& db) {
        Init(db);
        db.SetFileName(m_old.c_str());
        return db.ConvertToCurrentFormat();
    }

    // These initialisers run after the base class is constructed, so m_folder is ready for use.
    std::wstring m_old = m_folder.File(L"team.pb");
    std::wstring m_new = m_folder.File(L"team.xpb");
};

TEST_F(PhonebookConversionTest, CarriesEntriesGroupsAndMembers) {
    MakeTeamBook();
    // Read after MakeTeamBook has returned and its database is gone, so the bytes are those of the
    // finished book.
    std::string oldBytes = ReadFileBytes(m_old);
    PhonebookDB db;
    ASSERT_TRUE(Convert(db));
    EXPECT_TRUE(m_answerer.Shown().empty());
    EXPECT_FALSE(db.IsOpen());
    // After a successful conversion the database names the new book but has not opened it.
    EXPECT_EQ(m_new, db.GetFileName().str());
    EXPECT_EQ(oldBytes, ReadFileBytes(m_old));  // the old book is only read

    PhonebookDB converted;
    Init(converted);
    ASSERT_TRUE(converted.Open(m_new.c_str(), false));
    EXPECT_TRUE(converted.IsUnicode());
    EntryList entries;
    auto groups = Groups(converted, &entries);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Bob", L"Carl", L"Dora"}), Names(entries));
    const PhonebookEntry* anna = FindByName(entries, L"Anna");
    ASSERT_NE(nullptr, anna);
    EXPECT_STREQ(L"111", anna->fax);
    EXPECT_STREQ(L"Acme", anna->organisation);
    EXPECT_STREQ(L"0301", anna->phone);
    EXPECT_STREQ(L"anna@acme.example", anna->email);
    EXPECT_EQ(7, anna->mailbox);
    EXPECT_EQ(42, FindByName(entries, L"Carl")->mailbox);

    // Checked before the lookups below, because operator[] would add an empty group for a missing
    // name.
    ASSERT_EQ(3u, groups.size());
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Bob"}), groups[L"[Sales]"]);
    EXPECT_EQ(std::vector<std::wstring>{L"Carl"}, groups[L"[All]"]);
    // With the two known groups removed, the one left must be the formerly unnamed group, whatever
    // name it was given.
    groups.erase(L"[Sales]");
    groups.erase(L"[All]");
    ASSERT_EQ(1u, groups.size());
    const std::wstring generated = groups.begin()->first;
    // Position 0 means that the name begins with this text; what follows it is left open.
    EXPECT_EQ(0u, generated.find(L"[" + Text(IDS_TIP_NEW_GROUP))) << generated;  // the unnamed group got a name
    EXPECT_EQ(std::vector<std::wstring>{L"Dora"}, groups.begin()->second);
}

TEST_F(PhonebookConversionTest, ExistingReadOnlyTargetIsLeftAlone) {
    MakeTeamBook();
    // The content is no book at all, so any write by the conversion would show in the comparison
    // at the end.
    WriteFileBytes(m_new, "keep me");
    ASSERT_TRUE(SetFileAttributesW(m_new.c_str(), FILE_ATTRIBUTE_READONLY));
    PhonebookDB db;
    EXPECT_FALSE(Convert(db));
    ASSERT_EQ(1u, m_answerer.Shown().size());
    const ShownMessage& shown = m_answerer.Shown()[0];
    EXPECT_FALSE(shown.isMessageDialog);
    EXPECT_EQ(Text(IDS_CONVERT_CAPTION), shown.caption);
    EXPECT_EQ(Text(IDS_TARGET_READONLY), shown.text);
    // No cancel button: the user is told of the refusal, not asked.
    EXPECT_FALSE(shown.hasCancel);
    EXPECT_EQ(nullptr, shown.owner);
    EXPECT_EQ("keep me", ReadFileBytes(m_new));
    EXPECT_NE(0u, GetFileAttributesW(m_new.c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(PhonebookConversionTest, ExistingWritableTargetIsReplacedOnlyWithOk) {
    MakeTeamBook();
    struct Case {
        int answer;
        bool converted;
    } cases[] = {{IDCANCEL, false}, {IDOK, true}};
    // The old book is made once for both passes, so the second also shows that a cancelled
    // conversion leaves its source usable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        WriteFileBytes(m_new, "old copy");
        // Drops the messages of the earlier pass, so that the count of one below covers this
        // conversion alone.
        m_answerer.Reset();
        m_answerer.Answer(c.answer);
        PhonebookDB db;
        EXPECT_EQ(c.converted, Convert(db));
        ASSERT_EQ(1u, m_answerer.Shown().size());
        EXPECT_EQ(Text(IDS_CONVERT_CAPTION), m_answerer.Shown()[0].caption);
        EXPECT_EQ(Text(IDS_TARGET_EXISTS), m_answerer.Shown()[0].text);
        EXPECT_TRUE(m_answerer.Shown()[0].hasCancel);
        EXPECT_EQ(nullptr, m_answerer.Shown()[0].owner);
        if (!c.converted) {
            EXPECT_EQ("old copy", ReadFileBytes(m_new));
        } else {
            PhonebookDB converted;
            Init(converted);
            ASSERT_TRUE(converted.Open(m_new.c_str(), false));
            // Four entries and three groups.
            EXPECT_EQ(7u, AllRecords(converted).size());
        }
    }
}

TEST_F(PhonebookConversionTest, UnsuitableSourcesCreateNothing) {
    // An old book that can be opened read-only only.
    MakeTeamBook();
    {
        // The lock lasts to the end of this block, so it is gone before the book is deleted below.
        WriteLock lock(m_old);
        PhonebookDB db;
        EXPECT_FALSE(Convert(db));
        EXPECT_FALSE(FileExists(m_new));
        EXPECT_TRUE(m_answerer.Shown().empty());
    }
    DeleteFileW(m_old.c_str());

    // A book in the current format under the old extension.
    MakeBook(m_old, true, {Entry(L"Anna", L"1")});
    PhonebookDB current;
    // Refused silently: neither a message nor a new file.
    EXPECT_FALSE(Convert(current));
    EXPECT_FALSE(FileExists(m_new));
    EXPECT_TRUE(m_answerer.Shown().empty());

    // A missing book: the open error, and an empty file name.
    DeleteFileW(m_old.c_str());
    PhonebookDB missing;
    EXPECT_FALSE(Convert(missing));
    EXPECT_FALSE(FileExists(m_new));
    // The cases above showed nothing, so this one message belongs to the missing book.
    ASSERT_EQ(1u, m_answerer.Shown().size());
    EXPECT_EQ(Text(IDS_OPEN_FAILED_CAPTION), m_answerer.Shown()[0].caption);
    EXPECT_TRUE(missing.GetFileName().IsEmpty());

    // An old-format book that already carries the new extension is not
    // converted onto itself.
    std::wstring misnamed = m_folder.File(L"odd.xpb");
    MakeBook(misnamed, false, {Entry(L"Anna", L"1")});
    std::string bytes = ReadFileBytes(misnamed);
    PhonebookDB self;
    Init(self);
    self.SetFileName(misnamed.c_str());
    EXPECT_FALSE(self.ConvertToCurrentFormat());
    // Source and target would be the same file here, so unchanged bytes prove that the book was
    // not overwritten.
    EXPECT_EQ(bytes, ReadFileBytes(misnamed));
}

TEST_F(PhonebookConversionTest, FullOldBookConvertsWhole) {
    {
        PhonebookDB db;
        Init(db);
        ASSERT_TRUE(db.Create(m_old.c_str(), false));
        // 980 entries and the 20 groups below make 1000 records. The zero-padded numbers let the
        // names sort in numeric order, which the member list at the end relies on.
        for (int i = 0; i < 980; ++i) {
            wchar_t name[32], fax[16];
            swprintf(name, 32, L"Entry %03d", i);
            swprintf(fax, 16, L"%d", 5550000 + i);
            ASSERT_EQ(0, AddRecord(db, Entry(name, fax))) << i;
        }
        for (int g = 0; g < 20; ++g) {
            wchar_t name[32];
            swprintf(name, 32, L"Group %02d", g);
            uint16_t id = 0;
            ASSERT_TRUE(db.CreateGroup(name, &id, false));
            for (int m = 0; m < 5; ++m) {
                wchar_t member[32], fax[16];
                // Group g takes five entries from g * 49 on: group 1 holds 049 to 053, group 19
                // holds 931 to 935. No two groups share a member, and all numbers stay below 980.
                swprintf(member, 32, L"Entry %03d", g * 49 + m);
                // Must follow the same formula as the entries above, since members are looked up
                // by name and fax together: Entry 049 has 5550049.
                swprintf(fax, 16, L"%d", 5550000 + g * 49 + m);
                ASSERT_TRUE(db.AddMemberByName(id, member, fax));
            }
        }
        // Makes sure the old book really holds everything before the conversion is judged.
        ASSERT_EQ(1000u, AllRecords(db).size());
    }
    PhonebookDB db;
    ASSERT_TRUE(Convert(db));
    PhonebookDB converted;
    Init(converted);
    ASSERT_TRUE(converted.Open(m_new.c_str(), false));
    EntryList entries;
    auto groups = Groups(converted, &entries);
    EXPECT_EQ(980u, entries.size());
    ASSERT_EQ(20u, groups.size());
    // A conversion that dropped members would still pass the two counts above, so every group is
    // checked for its five.
    for (const auto& group : groups) EXPECT_EQ(5u, group.second.size()) << group.first;
    EXPECT_EQ((std::vector<std::wstring>{L"Entry 049", L"Entry 050", L"Entry 051", L"Entry 052", L"Entry 053"}),
              groups[L"[Group 01]"]);
}

// The second path has a dot only in its folder name, so the extension is appended and the folder
// stays as it is. In the third only the last part, .pb, is replaced and a.b is kept.
TEST(CurrentFormatPath, ReplacesTheExtension) {
    EXPECT_EQ(L"C:\\books\\team.xpb", PhonebookDB::CurrentFormatPath(L"C:\\books\\team.pb").str());
    EXPECT_EQ(L"C:\\my.books\\team.xpb", PhonebookDB::CurrentFormatPath(L"C:\\my.books\\team").str());
    EXPECT_EQ(L"C:\\books\\a.b.xpb", PhonebookDB::CurrentFormatPath(L"C:\\books\\a.b.pb").str());
}

}  // namespace
