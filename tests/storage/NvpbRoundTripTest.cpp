// The Windows console program nvpb.exe on books the editor's database wrote,
// and the database on books the program wrote: one engine library, one
// format, the same records either way. Also the console program's smoke run
// under Wine (redirected output is UTF-8).
#include <string>

#include "StorageTestSupport.h"
#include "util/Handles.h"

namespace {

struct NvpbRun {
    DWORD exit = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

class NvpbRoundTripTest : public StorageTest {
protected:
    // Runs nvpb.exe from the build's bin folder with the command line,
    // standard output and error redirected to files.
    NvpbRun Nvpb(const std::wstring& arguments) {
        // Files of their own for every run: Wine may still hold the last
        // run's inherited handles for a moment.
        ++m_runs;
        const std::wstring outPath = m_folder.File((L"nvpb" + std::to_wstring(m_runs) + L".out").c_str());
        const std::wstring errPath = m_folder.File((L"nvpb" + std::to_wstring(m_runs) + L".err").c_str());
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        NvpbRun run;
        {
            UniqueHandle out(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                                         nullptr));
            UniqueHandle err(CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                                         nullptr));
            if (!out || !err) {
                ADD_FAILURE() << "cannot make the output files: " << GetLastError();
                return run;
            }
            STARTUPINFOW start = {};
            start.cb = sizeof start;
            start.dwFlags = STARTF_USESTDHANDLES;
            start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            start.hStdOutput = out.get();
            start.hStdError = err.get();
            const std::wstring program = TestBinFolder() + L"nvpb.exe";
            std::wstring line = L"\"" + program + L"\" " + arguments;
            PROCESS_INFORMATION process = {};
            if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                &start, &process)) {
                ADD_FAILURE() << "nvpb.exe did not start: " << GetLastError();
                return run;
            }
            WaitForSingleObject(process.hProcess, 60000);
            GetExitCodeProcess(process.hProcess, &run.exit);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        run.out = ReadFileBytes(outPath);
        run.err = ReadFileBytes(errPath);
        return run;
    }
    static std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }
    int m_runs = 0;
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

}  // namespace
