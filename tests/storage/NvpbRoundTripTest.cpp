// The Windows console program nvpb.exe on books the editor's database wrote,
// and the database on books the program wrote: one engine library, one
// format, the same records either way. Also the console program's smoke run
// under Wine (redirected output is UTF-8).
#include <string>

#include "StorageTestSupport.h"
#include "util/Handles.h"

namespace {

using NvpbRun = nvtest::ProgramRun;

class NvpbRoundTripTest : public StorageTest {
protected:
    // Runs nvpb.exe from the build's bin folder with the command line,
    // standard output and error redirected to files (standard output to
    // `output` when given).
    NvpbRun Nvpb(const std::wstring& arguments, HANDLE output = nullptr) {
        return nvtest::RunProgram(TestBinFolder() + L"nvpb.exe", arguments, m_folder, output);
    }
    static std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }
};

TEST_F(NvpbRoundTripTest, ProgramReadsWhatTheDatabaseWrote) {
    const std::wstring book = m_folder.File(L"team book.xpb");
    MakeBook(book, true, {Entry(L"Zo\u00eb Lee", L"555 1", L"Acme, Inc."), Entry(L"Bob", L"555 2", L"", L"", L"", 7)});

    NvpbRun list = Nvpb(L"list " + Quoted(book) + L" --format json");
    EXPECT_EQ(list.exit, 0u) << list.err;
    EXPECT_EQ(list.out,
              "{\"id\":1,\"type\":\"entry\",\"name\":\"Zo\xc3\xab Lee\",\"fax\":\"555 1\",\"organisation\":\"Acme, "
              "Inc.\",\"phone\":\"\",\"email\":\"\",\"mailbox\":\"\"}\n"
              "{\"id\":2,\"type\":\"entry\",\"name\":\"Bob\",\"fax\":\"555 2\",\"organisation\":\"\",\"phone\":\"\","
              "\"email\":\"\",\"mailbox\":\"007\"}\n");

    NvpbRun missing = Nvpb(L"list " + Quoted(m_folder.File(L"none.xpb")));
    EXPECT_EQ(missing.exit, 2u);
    EXPECT_NE(missing.err.find("none.xpb: no such file"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
}

// A folder named as the book is told as a folder, not as a file that
// cannot be written; data that cannot reach standard output (a pipe whose
// reader has gone) fails the command.
TEST_F(NvpbRoundTripTest, AFolderAndALostOutputAreTold) {
    const std::wstring folder = m_folder.File(L"books");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    NvpbRun list = Nvpb(L"list " + Quoted(folder));
    EXPECT_EQ(list.exit, 2u);
    EXPECT_NE(list.err.find("books: a folder, not a file"), std::string::npos) << list.err;
    EXPECT_EQ(list.err.find("read-only"), std::string::npos) << list.err;

    const std::wstring book = m_folder.File(L"team.xpb");
    MakeBook(book, true, {Entry(L"Anna", L"1")});
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr, writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, &inherit, 0));
    CloseHandle(reader);
    UniqueHandle pipe(writer);
    for (const wchar_t* command : {L"list ", L"export "}) {
        SCOPED_TRACE(command);
        const std::wstring line = command + Quoted(book) + (command[0] == L'e' ? L" -" : L"");
        NvpbRun lost = Nvpb(line, pipe.get());
        EXPECT_EQ(lost.exit, 2u) << lost.err;
        EXPECT_NE(lost.err.find("nvpb: standard output cannot be written: "), std::string::npos) << lost.err;
    }
}

TEST_F(NvpbRoundTripTest, DatabaseReadsWhatTheProgramWrote) {
    const std::wstring book = m_folder.File(L"new.xpb");
    NvpbRun create = Nvpb(L"create " + Quoted(book));
    ASSERT_EQ(create.exit, 0u) << create.err;
    {
        PhonebookDB db;
        Init(db);
        ASSERT_TRUE(db.Open(book.c_str(), false));
        EXPECT_TRUE(db.IsUnicode());
        EXPECT_FALSE(db.IsReadOnly());
        ASSERT_EQ(0, AddRecord(db, Entry(L"Anna", L"1")));
        ASSERT_EQ(0, AddRecord(db, Entry(L"Bob", L"2")));
    }
    NvpbRun remove = Nvpb(L"delete " + Quoted(book) + L" Anna");
    ASSERT_EQ(remove.exit, 0u) << remove.err;
    PhonebookDB db;
    Init(db);
    ASSERT_TRUE(db.Open(book.c_str(), true));
    EXPECT_EQ(Names(AllRecords(db)), std::vector<std::wstring>{L"Bob"});
}

// The import through the engine library: a dry run that changes nothing,
// then the import as one batch, read by the database; and compaction.
TEST_F(NvpbRoundTripTest, ImportAndCompactThroughTheEngineLibrary) {
    const std::wstring book = m_folder.File(L"import.xpb");
    MakeBook(book, true, {Entry(L"Anna", L"1")});
    const std::wstring file = m_folder.File(L"contacts.csv");
    const std::string csv =
        "\xef\xbb\xbf"
        "Name;Business Fax;Company\r\n"
        "Zo\xc3\xab Lee;555 2;Acme\r\n"
        "Anna;1;\r\n"
        "Bob;;\r\n";
    WriteFileBytes(file, csv);
    const std::string before = ReadFileBytes(book);

    NvpbRun dry = Nvpb(L"import " + Quoted(book) + L" " + Quoted(file) + L" --dry-run --format csv");
    EXPECT_EQ(dry.exit, 0u) << dry.err;
    EXPECT_EQ(dry.out,
              "row,verdict,name,fax,organisation,phone,email,mailbox\r\n"
              "2,added,Zo\xc3\xab Lee,555 2,Acme,,,\r\n"
              "3,already in the book,Anna,1,,,,\r\n"
              "4,no fax number,Bob,,,,,\r\n");
    EXPECT_EQ(ReadFileBytes(book), before) << "a dry run writes nothing";

    NvpbRun real = Nvpb(L"import " + Quoted(book) + L" " + Quoted(file));
    EXPECT_EQ(real.exit, 0u) << real.err;
    EXPECT_NE(real.out.find("3 read, 1 added, 1 already in the book, 1 no fax number, 0 invalid, 0 book full"),
              std::string::npos)
        << real.out;
    {
        PhonebookDB db;
        Init(db);
        ASSERT_TRUE(db.Open(book.c_str(), true));
        EXPECT_EQ(Names(AllRecords(db)), (std::vector<std::wstring>{L"Anna", L"Zo\u00eb Lee"}));
    }

    NvpbRun compact = Nvpb(L"compact " + Quoted(book));
    EXPECT_EQ(compact.exit, 0u) << compact.err;
    PhonebookDB db;
    Init(db);
    ASSERT_TRUE(db.Open(book.c_str(), false));
    EXPECT_EQ(Names(AllRecords(db)), (std::vector<std::wstring>{L"Anna", L"Zo\u00eb Lee"}));
}

// The console program's ANSI export through the system's code page: an
// export that would lose a character is refused, and when allowed the
// character becomes "?", as the editor writes it, never a look-alike.
TEST_F(NvpbRoundTripTest, AnsiExportNeverWritesALookAlike) {
    const std::wstring book = m_folder.File(L"ansi.xpb");
    MakeBook(book, true, {Entry(L"\u0141ukasz", L"1"), Entry(L"Zo\u00eb", L"2")});
    const std::wstring file = m_folder.File(L"ansi.csv");
    NvpbRun refused = Nvpb(L"export " + Quoted(book) + L" " + Quoted(file) + L" --encoding ansi --fields name");
    EXPECT_EQ(refused.exit, 1u);
    EXPECT_NE(refused.err.find("1 entry holds characters the ANSI code page lacks, the first \"\xc5\x81ukasz\""),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(FileExists(file));
    NvpbRun allowed =
        Nvpb(L"export " + Quoted(book) + L" " + Quoted(file) + L" --encoding ansi --allow-loss --fields name");
    EXPECT_EQ(allowed.exit, 0u) << allowed.err;
    EXPECT_EQ(ReadFileBytes(file), "?ukasz\r\nZo\xeb\r\n");
}

}  // namespace
