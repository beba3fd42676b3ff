// Batches through the database: many adds as one change of the book, written
// whole or not at all, also when the process is killed in the middle.
#include <random>

#include "StorageTestSupport.h"

namespace {

// Room is left for one more entry, added after each round.
constexpr int kImportCount = 1000 - 4;

std::wstring Numbered(const wchar_t* prefix, int i) {
    return prefix + std::to_wstring(i);
}

// The child of the kill test: imports kImportCount entries into the book
// named by NVPB_IMPORT_CHILD_BOOK in one batch, as the import does, then ends.
int RunImportChildIfAsked() {
    // GetEnvironmentVariableW returns 0 when the variable is not set, so an ordinary start of the
    // test program leaves here and goes on to its tests.
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"NVPB_IMPORT_CHILD_BOOK", path, MAX_PATH)) return 0;
    PhonebookDB db;
    db.Initialize(nullptr, false);
    // Each step has its own exit code, 201 to 204, so the parent's failed assertion tells which
    // step of the import stopped.
    if (!db.Open(path, false)) ExitProcess(201);
    if (db.BeginBatch() != 0) ExitProcess(202);
    for (int i = 0; i < kImportCount; ++i)
        if (AddRecord(db, Entry(Numbered(L"Imported ", i).c_str(), L"555")) != 0) ExitProcess(203);
    if (db.CommitBatch() != 0) ExitProcess(204);
    db.EndBatch();
    db.Close();
    ExitProcess(0);
}

// The initializer of this global runs before main, so a child process does its import and exits
// without ever starting the test runner.
const int g_child = RunImportChildIfAsked();

class PhonebookBatchTest : public StorageTest {
protected:
    void SetUp() override { MakeBook(m_path, true, {Entry(L"Anna", L"1"), Entry(L"Bob", L"2"), Entry(L"Carl", L"3")}); }
    // Counts through a connection of its own, so it sees what stands in the book and not what
    // another connection holds in a batch.
    size_t Count() {
        PhonebookDB db;
        Init(db);
        EXPECT_TRUE(db.Open(m_path.c_str(), true));
        return AllRecords(db).size();
    }
    // Built from m_folder of the base class, which exists by then, and set before SetUp makes the
    // book.
    std::wstring m_path = m_folder.File(L"book.xpb");
};

TEST_F(PhonebookBatchTest, AddsGoIntoTheBatchAndReachTheBookOnlyWithItsCommit) {
    // The abandoned round comes first because it must leave the book as it was: the committed
    // round needs a book without Dora and [Imported].
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        PhonebookDB db;
        Init(db);
        ASSERT_TRUE(db.Open(m_path.c_str(), false));
        ASSERT_EQ(0, db.BeginBatch());
        EXPECT_TRUE(db.InBatch());
        EXPECT_EQ(-1, db.BeginBatch()) << "one batch at a time";
        EXPECT_EQ(0, AddRecord(db, Entry(L"Dora", L"4")));
        EXPECT_EQ(PB_STATUS_NAME_EXISTS, AddRecord(db, Entry(L"ANNA", L"1"))) << "in the book";
        EXPECT_EQ(PB_STATUS_NAME_EXISTS, AddRecord(db, Entry(L"dora", L"4"))) << "in the batch";
        uint16_t group = 0;
        ASSERT_TRUE(db.CreateGroup(L"[Imported]", &group, false));
        // This second connection stays open past EndBatch, and the last check reads through it
        // again, so a commit must also reach a reader that opened the book before it.
        PhonebookDB other;
        Init(other);
        ASSERT_TRUE(other.Open(m_path.c_str(), true));
        EntryList seen = AllRecords(other);
        EXPECT_EQ(3u, seen.size()) << "nothing written before the commit";
        // The group exists only in the batch while Anna, the first record, is already in the book;
        // a batch may join the two.
        EXPECT_TRUE(db.AddToGroup(group, seen[0]->id));
        EXPECT_FALSE(db.RemoveFromGroup(group, seen[0]->id)) << "a removal is no part of a batch";
        EXPECT_TRUE(m_answerer.Shown().empty());
        if (commit) EXPECT_EQ(0, db.CommitBatch());
        db.EndBatch();
        EXPECT_FALSE(db.InBatch());
        EXPECT_EQ(commit ? (std::vector<std::wstring>{L"Anna", L"Bob", L"Carl", L"Dora", L"[Imported]"})
                         : (std::vector<std::wstring>{L"Anna", L"Bob", L"Carl"}),
                  Names(AllRecords(other)));
    }
}

TEST_F(PhonebookBatchTest, ACommitThatNoLongerFitsTheBookAddsNothingAndIsToldWithTheBookName) {
    PhonebookDB db;
    Init(db);
    ASSERT_TRUE(db.Open(m_path.c_str(), false));
    ASSERT_EQ(0, db.BeginBatch());
    ASSERT_EQ(0, AddRecord(db, Entry(L"Dora", L"4")));
    ASSERT_EQ(0, AddRecord(db, Entry(L"Eve", L"5")));
    {
        // The second editor opens the book and adds Eve while the batch is open, so an open batch
        // does not keep other writers out. Its scope ends before the commit.
        PhonebookDB other;
        Init(other);
        ASSERT_TRUE(other.Open(m_path.c_str(), false));
        ASSERT_EQ(0, AddRecord(other, Entry(L"Eve", L"5")));
    }
    // Only Eve clashes, yet Dora must stay out as well: three entries from SetUp and the other
    // editor's Eve make the 4 counted next.
    EXPECT_EQ(PB_STATUS_CHANGED, db.CommitBatch());
    EXPECT_EQ(4u, Count()) << "the other editor's Eve, nothing of the batch";
    EXPECT_TRUE(db.ReportFailure(PB_STATUS_CHANGED));
    ASSERT_EQ(1u, m_answerer.Shown().size());
    EXPECT_EQ(Formatted(IDS_BOOK_CHANGED, m_path.c_str()), m_answerer.Shown()[0].text);
    db.EndBatch();
    // Tried again, the batch shows the duplicate at once and the rest goes in.
    ASSERT_EQ(0, db.BeginBatch());
    EXPECT_EQ(0, AddRecord(db, Entry(L"Dora", L"4")));
    EXPECT_EQ(PB_STATUS_NAME_EXISTS, AddRecord(db, Entry(L"Eve", L"5")));
    EXPECT_EQ(0, db.CommitBatch());
    EXPECT_EQ(5u, Count());
}

// A child process imports through the real library and is killed at random
// moments of its run: the book must hold all of the import or none of it,
// and stay usable.
TEST_F(PhonebookBatchTest, AnImportKilledAtAnyMomentLeavesAllOrNothing) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::string base = ReadFileBytes(m_path);
    // Puts the book back to its first bytes, starts this same program as the child and returns its
    // exit code: 0 when it finished, 99 when it was killed, 201 to 204 when a step failed.
    auto run = [&](DWORD killAfter, DWORD* took) {
        WriteFileBytes(m_path, base);
        SetEnvironmentVariableW(L"NVPB_IMPORT_CHILD_BOOK", m_path.c_str());
        STARTUPINFOW si = {sizeof si};
        PROCESS_INFORMATION pi = {};
        // CreateProcessW may write into the command line it is given, so it gets a buffer of its
        // own and not a constant string.
        std::wstring command = L"\"" + std::wstring(exe) + L"\"";
        BOOL started = CreateProcessW(exe, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        // The child got its copy of the environment when it was created, so the variable can go at
        // once and no later process inherits it.
        SetEnvironmentVariableW(L"NVPB_IMPORT_CHILD_BOOK", nullptr);
        EXPECT_TRUE(started);
        if (!started) return DWORD(-1);
        const DWORD start = GetTickCount();
        if (WaitForSingleObject(pi.hProcess, killAfter) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
        // TerminateProcess returns before the process has ended. Without this second wait the exit
        // code could still read as running and the child could still have the book open.
        WaitForSingleObject(pi.hProcess, INFINITE);
        if (took) *took = GetTickCount() - start;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return code;
    };
    DWORD whole = 0;
    ASSERT_EQ(0u, run(INFINITE, &whole)) << "the import runs to its end";
    ASSERT_EQ(3u + kImportCount, Count());

    const uint32_t seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    int none = 0, all = 0;
    for (int round = 0; round < 30; ++round) {
        // The range runs a quarter past the measured time: with 400 ms measured it is 0 to 500 ms,
        // so some rounds may end by themselves.
        const DWORD killAfter = std::uniform_int_distribution<DWORD>(0, whole + whole / 4)(rng);
        SCOPED_TRACE("killed after " + std::to_string(killAfter) + " ms of " + std::to_string(whole));
        const DWORD code = run(killAfter, nullptr);
        // The code does not decide the count: a child killed with 99 after its commit leaves the
        // whole import.
        ASSERT_TRUE(code == 0 || code == 99) << code;
        PhonebookDB db;
        Init(db);
        ASSERT_TRUE(db.Open(m_path.c_str(), false));
        const size_t count = AllRecords(db).size();
        // 3 + 996 = 999 entries at most, so Zoe still fits as the thousandth. The count is taken
        // before she is added.
        ASSERT_TRUE(count == 3u || count == 3u + kImportCount) << count;
        (count == 3u ? none : all) += 1;
        EXPECT_EQ(0, AddRecord(db, Entry(L"Zoe", L"9"))) << "the book goes on working";
    }
    RecordProperty("none", none);
    RecordProperty("all", all);
    std::printf("kill test: %d rounds left nothing, %d all (the whole import took %lu ms)\n", none, all,
                static_cast<unsigned long>(whole));
}

}  // namespace
