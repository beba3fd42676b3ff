// Engines the real one cannot stand in for: none at all, one that does not
// load, one with only one function set, one whose search never ends. The
// database loads the engine from the program's own folder, so each case runs
// in a copy of this test program placed beside its engine, in a folder of its
// own (bin\storage_engines\<variant>\), as a child process.
#include "StorageTestSupport.h"

namespace {

const wchar_t kVariantVariable[] = L"NV_STORAGE_VARIANT";
const wchar_t kBooksVariable[] = L"NV_STORAGE_TEST_BOOKS";

std::wstring Environment(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length < MAX_PATH ? value : L"";
}

// --- the parent ------------------------------------------------------------------

class EngineVariantTest : public StorageTest {
protected:
    void SetUp() override {
        MakeBook(m_folder.File(L"current.xpb"), true, {Entry(L"Anna", L"1")});
        MakeBook(m_folder.File(L"old.pb"), false, {Entry(L"Bob", L"2")});
    }

    // Runs the variant's checks in a copy of this program beside its engine.
    void RunChild(const wchar_t* variant) {
        const std::wstring bin = ProgramFolder();
        const std::wstring folder = bin + L"storage_engines\\" + variant + L"\\";
        CreateDirectoryW((bin + L"storage_engines").c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const std::wstring child = folder + L"storage_variant_child.exe";
        ASSERT_TRUE(CopyFileW(self, child.c_str(), FALSE));
        if (lstrcmpW(variant, L"none") == 0) {
            DeleteFileW((folder + L"nvfpd02.dll").c_str());
        } else {
            ASSERT_TRUE(FileExists(folder + L"nvfpd02.dll")) << "test engine not built";
            ASSERT_TRUE(CopyFileW((bin + L"nvfpd02.dll").c_str(), (folder + L"nvfpd02_real.dll").c_str(), FALSE));
        }
        const std::wstring marker = m_folder.File(variant) + L".passed";

        SetEnvironmentVariableW(kVariantVariable, variant);
        SetEnvironmentVariableW(kBooksVariable, (m_folder.Path() + L"\\").c_str());
        SetEnvironmentVariableW(L"NV_STORAGE_TEST_BIN", bin.c_str());
        std::wstring command = L"\"" + child + L"\" --gtest_brief=1 --gtest_filter=EngineVariantChild.*";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        BOOL started = CreateProcessW(child.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                      &startup, &process);
        SetEnvironmentVariableW(kVariantVariable, nullptr);
        SetEnvironmentVariableW(kBooksVariable, nullptr);
        SetEnvironmentVariableW(L"NV_STORAGE_TEST_BIN", nullptr);
        ASSERT_TRUE(started);
        DWORD waited = WaitForSingleObject(process.hProcess, 120000);
        DWORD exitCode = 1;
        GetExitCodeProcess(process.hProcess, &exitCode);
        if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(WAIT_OBJECT_0, waited);
        EXPECT_EQ(0u, exitCode);
        EXPECT_TRUE(FileExists(marker)) << "the child did not run its checks";
    }
};

TEST_F(EngineVariantTest, MissingOrUnloadableEngineIsLookedForAgain) {
    RunChild(L"none");
}
TEST_F(EngineVariantTest, WideSetOnly) {
    RunChild(L"wide");
}
TEST_F(EngineVariantTest, NarrowSetOnly) {
    RunChild(L"narrow");
}
TEST_F(EngineVariantTest, EndlessSearchStopsAndUnfinishedConversionLeavesNoCopy) {
    RunChild(L"endless");
}
TEST_F(EngineVariantTest, GroupInsideAGroupIsLeftOutOfMembersAndConversion) {
    RunChild(L"nested");
}
TEST_F(EngineVariantTest, ASearchThatCannotReadTheBookIsNoEndOfIt) {
    RunChild(L"failing");
}

// --- the child -------------------------------------------------------------------

class EngineVariantChild : public StorageTest {
protected:
    std::wstring Book(const wchar_t* name) { return m_books + name; }

    // The open error for the file, and nothing else, was shown.
    void ExpectOpenError(const std::wstring& file) {
        ASSERT_EQ(1u, m_answerer.Shown().size());
        EXPECT_EQ(Text(IDS_OPEN_FAILED_CAPTION), m_answerer.Shown()[0].caption);
        EXPECT_EQ(Formatted(IDS_OPEN_FAILED, file.c_str()), m_answerer.Shown()[0].text);
        m_answerer.Reset();
    }

    void NoEngine() {
        const std::wstring engine = ProgramFolder() + L"nvfpd02.dll";
        PhonebookDB db;
        Init(db);
        EXPECT_FALSE(db.IsEngineReady());
        EXPECT_FALSE(db.Open(Book(L"current.xpb").c_str(), false));
        ExpectOpenError(Book(L"current.xpb"));
        EXPECT_FALSE(db.Create(m_folder.File(L"new.xpb").c_str(), true));
        EXPECT_TRUE(m_answerer.Shown().empty());

        // A file that is no library: present, but not ready.
        WriteFileBytes(engine, "not a library");
        EXPECT_FALSE(db.IsEngineReady());
        EXPECT_FALSE(db.IsEngineReady());
        // The real engine in its place is loaded at the next check.
        ASSERT_TRUE(CopyFileW((TestBinFolder() + L"nvfpd02.dll").c_str(), engine.c_str(), FALSE));
        EXPECT_TRUE(db.IsEngineReady());
        EXPECT_TRUE(db.Open(Book(L"current.xpb").c_str(), false));
        EXPECT_EQ(std::vector<std::wstring>{L"Anna"}, Names(AllRecords(db)));
        db.Close();
        // A database made after the engine arrived finds it at once.
        PhonebookDB later;
        Init(later);
        EXPECT_TRUE(later.IsEngineReady());
    }

    void OneSet(bool wide) {
        PhonebookDB db;
        Init(db);
        ASSERT_TRUE(db.IsEngineReady());
        EXPECT_EQ(wide, db.IsWideSetAvailable());
        EXPECT_EQ(!wide, db.IsNarrowSetAvailable());
        const std::wstring own = Book(wide ? L"current.xpb" : L"old.pb");
        const std::wstring other = Book(wide ? L"old.pb" : L"current.xpb");
        ASSERT_TRUE(db.Open(own.c_str(), false));
        EXPECT_EQ(wide, db.IsUnicode());
        EXPECT_EQ(std::vector<std::wstring>{wide ? L"Anna" : L"Bob"}, Names(AllRecords(db)));

        EXPECT_FALSE(db.Open(other.c_str(), false));
        ExpectOpenError(other);
        EXPECT_FALSE(db.IsOpen());
        EXPECT_TRUE(db.GetFileName().IsEmpty());

        EXPECT_FALSE(db.Create(m_folder.File(L"other").c_str(), !wide));
        EXPECT_FALSE(db.IsOpen());
        EXPECT_TRUE(db.Create(m_folder.File(L"own").c_str(), wide));
        EXPECT_TRUE(db.IsOpen());
        EXPECT_EQ(0, AddRecord(db, Entry(L"Carl", L"3")));
        EXPECT_TRUE(m_answerer.Shown().empty());
    }

    void Endless() {
        PhonebookDB db;
        Init(db);
        ASSERT_TRUE(db.Open(Book(L"current.xpb").c_str(), false));
        EntryList list;
        db.SetSearchText(L"");
        db.FindEntries(list, true);
        EXPECT_EQ(1001u, list.size());
        EXPECT_STREQ(L"Entry 1001", list.back()->name);
        db.Close();

        // A conversion reads the old book to its end; this one never ends, so
        // it stops at the bound, and the new book cannot hold what was read:
        // the conversion fails and leaves no half-made copy.
        const std::wstring old = Book(L"old.pb");
        const std::string bytes = ReadFileBytes(old);
        PhonebookDB target;
        Init(target);
        target.SetFileName(old.c_str());
        EXPECT_FALSE(target.ConvertToCurrentFormat());
        EXPECT_FALSE(FileExists(m_books + L"old.xpb"));
        EXPECT_EQ(m_books + L"old.xpb", target.GetFileName().str());
        EXPECT_EQ(bytes, ReadFileBytes(old));
        EXPECT_TRUE(m_answerer.Shown().empty());
    }

    // An old book where "All" holds Carl and the group "Sales" (which holds
    // Anna): its members are the entries only, in the book and after the
    // conversion.
    void Nested() {
        const std::wstring old = m_folder.File(L"nested.pb");
        {
            PhonebookDB db;
            Init(db);
            ASSERT_TRUE(db.Create(old.c_str(), false));
            ASSERT_EQ(0, AddRecord(db, Entry(L"Anna", L"1")));
            ASSERT_EQ(0, AddRecord(db, Entry(L"Carl", L"3")));
            uint16_t sales = 0, all = 0;
            ASSERT_TRUE(db.CreateGroup(L"Sales", &sales, false));
            ASSERT_TRUE(db.AddMemberByName(sales, L"Anna", L"1"));
            ASSERT_TRUE(db.CreateGroup(L"All", &all, false));
            ASSERT_TRUE(db.AddMemberByName(all, L"Carl", L"3"));
            ASSERT_TRUE(db.LoadEntryById(all));
            EXPECT_EQ(2u, db.GetCurrentMemberCount());
            EntryList members;
            db.FindGroupMembers(members);
            EXPECT_EQ(std::vector<std::wstring>{L"Carl"}, Names(members));
        }
        PhonebookDB target;
        Init(target);
        target.SetFileName(old.c_str());
        ASSERT_TRUE(target.ConvertToCurrentFormat());
        PhonebookDB converted;
        Init(converted);
        ASSERT_TRUE(converted.Open(m_folder.File(L"nested.xpb").c_str(), false));
        EntryList all = AllRecords(converted);
        EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Carl", L"[All]", L"[Sales]"}), Names(all));
        for (const wchar_t* group : {L"[All]", L"[Sales]"}) {
            ASSERT_TRUE(converted.LoadEntryById(FindByName(all, group)->id));
            EntryList members;
            converted.FindGroupMembers(members);
            EXPECT_EQ(std::vector<std::wstring>{group[1] == L'A' ? L"Carl" : L"Anna"}, Names(members)) << group;
        }
    }

    // Every search stops after its first record, as one stops that cannot
    // read the book. A search tells it; a conversion that read only part of
    // the old book fails, says why, and leaves no copy, so it is offered
    // again once the book can be read.
    void Failing() {
        PhonebookDB db;
        Init(db);
        ASSERT_TRUE(db.Open(Book(L"current.xpb").c_str(), false));
        ASSERT_EQ(0, AddRecord(db, Entry(L"Dora", L"4")));
        EntryList list;
        db.SetSearchText(L"");
        EXPECT_EQ(PB_STATUS_READ_FAULT, db.FindEntries(list, true));
        EXPECT_EQ(1u, list.size());
        db.Close();

        const std::wstring old = m_folder.File(L"two.pb");
        {
            PhonebookDB narrow;
            Init(narrow);
            ASSERT_TRUE(narrow.Create(old.c_str(), false));
            ASSERT_EQ(0, AddRecord(narrow, Entry(L"Anna", L"1")));
            ASSERT_EQ(0, AddRecord(narrow, Entry(L"Bob", L"2")));
        }
        m_answerer.Reset();
        PhonebookDB target;
        Init(target);
        target.SetFileName(old.c_str());
        EXPECT_FALSE(target.ConvertToCurrentFormat());
        EXPECT_FALSE(FileExists(m_folder.File(L"two.xpb")));
        ASSERT_EQ(1u, m_answerer.Shown().size());
        EXPECT_EQ(Formatted(IDS_BOOK_NOT_READ, old.c_str()), m_answerer.Shown()[0].text);
    }

    std::wstring m_books = Environment(kBooksVariable);
};

TEST_F(EngineVariantChild, Run) {
    const std::wstring variant = Environment(kVariantVariable);
    if (variant.empty()) GTEST_SKIP() << "runs only as the child of EngineVariantTest";
    if (variant == L"none")
        NoEngine();
    else if (variant == L"wide")
        OneSet(true);
    else if (variant == L"narrow")
        OneSet(false);
    else if (variant == L"endless")
        Endless();
    else if (variant == L"nested")
        Nested();
    else if (variant == L"failing")
        Failing();
    else
        FAIL() << "unknown variant";
    if (!HasFailure()) WriteFileBytes(m_books + variant + L".passed", "");
}

}  // namespace
