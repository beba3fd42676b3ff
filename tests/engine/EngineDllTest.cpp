// The engine library through its 22 exports, under the conditions the
// program meets: both formats with both sets, read-only books, the limits,
// groups, searching, damaged files and two editors at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "EngineLoader.h"
#include "ImportPatch.h"

namespace {

const EngineApi& E() {
    return Engine();
}

// A folder of scratch books, removed with everything in it.
class TempDir {
public:
    TempDir() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"nvpb-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter_++) + L"\\";
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempDir() {
        WIN32_FIND_DATAW fd;
        HANDLE f = FindFirstFileW((path_ + L"*").c_str(), &fd);
        if (f != INVALID_HANDLE_VALUE) {
            do {
                std::wstring p = path_ + fd.cFileName;
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(p.c_str());
            } while (FindNextFileW(f, &fd));
            FindClose(f);
        }
        RemoveDirectoryW(path_.c_str());
    }
    std::wstring File(const wchar_t* name) const { return path_ + name; }

private:
    std::wstring path_;
    static inline int counter_ = 0;
};

std::string Narrow(const std::wstring& w) {
    std::string s(w.size() * 2 + 1, '\0');
    int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, &s[0], static_cast<int>(s.size()), nullptr, nullptr);
    s.resize(n > 0 ? n - 1 : 0);
    return s;
}

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
    std::vector<uint8_t> out;
    HANDLE f =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    LARGE_INTEGER size;
    GetFileSizeEx(f, &size);
    out.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!out.empty()) ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    CloseHandle(f);
    return out;
}

void WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(f);
}

// Entry buffers as the program makes them: the record, one pointer per user
// field, a 60-unit buffer per field and the 2000-byte member buffer.
template <class Rec, class Ch>
struct EntryBuffer {
    Rec e;
    Ch fields[5][60];
    Ch* pointers[5];
    uint16_t members[1000];

    EntryBuffer() { Clear(); }
    void Clear() {
        std::memset(&e, 0, sizeof e);
        std::memset(fields, 0, sizeof fields);
        e.kind = PB_KIND_ENTRY;
        for (int i = 0; i < 5; ++i) pointers[i] = fields[i];
        e.fields = pointers;
        e.members = members;
    }
};
using WideEntry = EntryBuffer<WPBE, wchar_t>;
using NarrowEntry = EntryBuffer<PBE, char>;

WideEntry MakeEntry(const wchar_t* name, const wchar_t* fax, const wchar_t* org = L"", const wchar_t* email = L"",
                    uint8_t kind = PB_KIND_ENTRY) {
    WideEntry b;
    b.e.kind = kind;
    wcsncpy(b.e.name, name, 31);
    wcsncpy(b.e.fax, fax, 46);
    wcsncpy(b.fields[PB_FIELD_ORGANISATION], org, 59);
    wcsncpy(b.fields[PB_FIELD_EMAIL], email, 59);
    return b;
}

NarrowEntry MakeNarrowEntry(const std::string& name, const std::string& fax, uint8_t kind = PB_KIND_ENTRY) {
    NarrowEntry b;
    b.e.kind = kind;
    strncpy(b.e.name, name.c_str(), 31);
    strncpy(b.e.fax, fax.c_str(), 46);
    return b;
}

// Headers as the program keeps them, closed the program's way.
struct WideBook {
    WPB h;
    WideBook() {
        std::memset(&h, 0, sizeof h);
        h.hFile = -1;
    }
    ~WideBook() { Close(); }
    void Close() {
        if (h.hFile != -1) CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(h.hFile)));
        h.hFile = -1;
        h.signature = h.engineWord4 = h.userFieldCount = 0;
    }
    int Create(const std::wstring& path) {
        Close();
        int st = -1;
        E().WPbCreatePhonebook(&h, path.c_str(), &st);
        return st;
    }
    int Open(const std::wstring& path, int readOnly = 0) {
        Close();
        int st = -1;
        E().WPbOpenPhonebook(&h, path.c_str(), readOnly, &st);
        return st;
    }
    int Add(WideEntry& b) {
        int st = -1;
        E().WPbAddEntry(&h, &b.e, &st);
        return st;
    }
    uint16_t AddOk(const wchar_t* name, const wchar_t* fax, uint8_t kind = PB_KIND_ENTRY) {
        WideEntry b = MakeEntry(name, fax, L"", L"", kind);
        EXPECT_EQ(0, Add(b)) << "adding " << Narrow(name);
        return b.e.id;
    }
    int Get(int id, WideEntry& out, const wchar_t* name = L"", const wchar_t* fax = L"") {
        out.Clear();
        int st = -1;
        E().WPbGetEntry(&h, &out.e, name, fax, id, &st);
        return st;
    }
    int Call(PFN_WPbAddToGroup fn, int a, int b) {
        int st = -1;
        fn(&h, a, b, &st);
        return st;
    }
    int Remove(int id) {
        int st = -1;
        E().WPbRemoveEntry(&h, id, &st);
        return st;
    }
    // Names of the records found, groups in square brackets, as the
    // database's enumeration loop collects them.
    std::vector<std::wstring> Find(const std::vector<std::wstring>& patterns = {}) {
        std::vector<std::vector<wchar_t>> texts;
        std::vector<SearchPatternHolder> holders(patterns.size() + 1);
        std::vector<SearchPatternHolder*> list;
        for (size_t i = 0; i < patterns.size(); ++i) {
            texts.emplace_back(32, L'\0');
            wcsncpy(texts.back().data(), patterns[i].c_str(), 31);
            holders[i] = {texts.back().data(), 1, 1, {0, 0, 0}};
        }
        holders.back() = {nullptr, 1, 1, {0, 0, 0}};
        for (auto& hd : holders) list.push_back(&hd);
        std::vector<std::wstring> names;
        int cursor = -1, done = 0;
        WideEntry b;
        for (int guard = 0; guard < 5000 && !done; ++guard) {
            b.Clear();
            if (E().WPbFindFirstOrNext2(&h, &b.e, list.data(), &cursor, &done))
                names.push_back(b.e.kind == PB_KIND_GROUP ? L"[" + std::wstring(b.e.name) + L"]" : b.e.name);
        }
        EXPECT_TRUE(done) << "the enumeration must end";
        return names;
    }
};

struct NarrowBook {
    PB h;
    NarrowBook() {
        std::memset(&h, 0, sizeof h);
        h.hFile = -1;
    }
    ~NarrowBook() { Close(); }
    void Close() {
        if (h.hFile != -1) _lclose(static_cast<HFILE>(h.hFile));
        h.hFile = -1;
        h.signature = h.engineWord4 = h.userFieldCount = 0;
    }
    int Create(const std::wstring& path) {
        Close();
        int st = -1;
        E().PbCreatePhonebook(&h, Narrow(path).c_str(), &st);
        return st;
    }
    int Open(const std::wstring& path, int readOnly = 0) {
        Close();
        int st = -1;
        E().PbOpenPhonebook(&h, Narrow(path).c_str(), readOnly, &st);
        return st;
    }
    int Add(NarrowEntry& b) {
        int st = -1;
        E().PbAddEntry(&h, &b.e, &st);
        return st;
    }
    std::vector<std::string> Find(const std::vector<std::string>& patterns = {}) {
        std::vector<std::vector<char>> texts;
        std::vector<SearchPatternHolder> holders(patterns.size() + 1);
        std::vector<SearchPatternHolder*> list;
        for (size_t i = 0; i < patterns.size(); ++i) {
            texts.emplace_back(32, '\0');
            strncpy(texts.back().data(), patterns[i].c_str(), 31);
            holders[i] = {texts.back().data(), 1, 1, {0, 0, 0}};
        }
        holders.back() = {nullptr, 1, 1, {0, 0, 0}};
        for (auto& hd : holders) list.push_back(&hd);
        std::vector<std::string> names;
        int cursor = -1, done = 0;
        NarrowEntry b;
        for (int guard = 0; guard < 5000 && !done; ++guard) {
            b.Clear();
            if (E().PbFindFirstOrNext2(&h, &b.e, list.data(), &cursor, &done)) names.push_back(b.e.name);
        }
        EXPECT_TRUE(done);
        return names;
    }
};

// The two-process test starts this executable twice with NVPB_CHILD_BOOK set;
// such a child adds its entries as soon as both children are ready, and
// exits with the number of adds that failed, before any test runs.
constexpr int kChildAdds = 150;

int RunChildIfAsked() {
    wchar_t path[MAX_PATH], prefix[16];
    if (!GetEnvironmentVariableW(L"NVPB_CHILD_BOOK", path, MAX_PATH) ||
        !GetEnvironmentVariableW(L"NVPB_CHILD_PREFIX", prefix, 16))
        return 0;
    HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, L"nvpb-two-process-ready");
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, L"nvpb-two-process-go");
    if (ready == nullptr || go == nullptr) ExitProcess(200);
    ReleaseSemaphore(ready, 1, nullptr);
    WaitForSingleObject(go, 60000);
    WideBook w;
    if (w.Open(path) != 0) ExitProcess(201);
    int failures = 0;
    for (int i = 0; i < kChildAdds; ++i) {
        // Halfway, wait (a bounded time) until the other child's entries
        // show, so the two really overlap.
        for (DWORD start = GetTickCount(); i == kChildAdds / 2;) {
            std::vector<std::wstring> names = w.Find();
            if (std::any_of(names.begin(), names.end(), [&](const std::wstring& n) { return n[0] != prefix[0]; }))
                break;
            if (GetTickCount() - start > 30000) ExitProcess(202);
            Sleep(1);
        }
        WideEntry b = MakeEntry((std::wstring(prefix) + std::to_wstring(i)).c_str(), L"555");
        if (w.Add(b) != 0) ++failures;
    }
    w.Close();
    ExitProcess(static_cast<UINT>(failures));
}

const int g_child = RunChildIfAsked();

class EngineDll : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(22, E().resolved) << "nvfpd02.dll must export all 22 functions"; }
    TempDir dir_;
};

TEST_F(EngineDll, CreateWritesARealBookOfEachFormat) {
    WideBook w;
    ASSERT_EQ(0, w.Create(dir_.File(L"new.xpb")));
    EXPECT_EQ(PB_SIGNATURE_WIDE, w.h.signature);
    EXPECT_NE(0u, w.h.formatMarker);
    EXPECT_GE(w.h.userFieldCount, 5);
    EXPECT_NE(-1, w.h.hFile);
    NarrowBook n;
    ASSERT_EQ(0, n.Create(dir_.File(L"old.pb")));
    EXPECT_EQ(PB_SIGNATURE_NARROW, n.h.signature);
    EXPECT_EQ(0u, n.h.formatMarker);
    EXPECT_GE(n.h.userFieldCount, 5);
    w.Close();
    n.Close();
    auto xpb = ReadFileBytes(dir_.File(L"new.xpb"));
    auto pb = ReadFileBytes(dir_.File(L"old.pb"));
    ASSERT_GE(xpb.size(), 4u);
    ASSERT_GE(pb.size(), 4u);
    EXPECT_EQ(0, std::memcmp(xpb.data(), "NVXB", 4));
    EXPECT_EQ(0, std::memcmp(pb.data(), "NVPB", 4));
}

// Either set opens either format and tells through the marker which set the
// file needs; the signature is always the opening set's.
TEST_F(EngineDll, OpenReportsTheFormatThroughTheMarker) {
    {
        WideBook w;
        ASSERT_EQ(0, w.Create(dir_.File(L"cur.xpb")));
        NarrowBook n;
        ASSERT_EQ(0, n.Create(dir_.File(L"old.pb")));
    }
    struct Case {
        const wchar_t* file;
        bool wideSet;
        int readOnly;
        uint32_t marker;
    } cases[] = {
        {L"cur.xpb", true, 0, 1}, {L"cur.xpb", false, 0, 1}, {L"old.pb", true, 0, 0},
        {L"old.pb", false, 0, 0}, {L"cur.xpb", true, 1, 1},  {L"old.pb", false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.file) + (c.wideSet ? " wide" : " narrow") + (c.readOnly ? " read-only" : ""));
        if (c.wideSet) {
            WideBook w;
            ASSERT_EQ(0, w.Open(dir_.File(c.file), c.readOnly));
            EXPECT_EQ(PB_SIGNATURE_WIDE, w.h.signature);
            EXPECT_EQ(c.marker, w.h.formatMarker != 0 ? 1u : 0u);
            EXPECT_NE(-1, w.h.hFile);
        } else {
            NarrowBook n;
            ASSERT_EQ(0, n.Open(dir_.File(c.file), c.readOnly));
            EXPECT_EQ(PB_SIGNATURE_NARROW, n.h.signature);
            EXPECT_EQ(c.marker, n.h.formatMarker != 0 ? 1u : 0u);
        }
    }
    // A set refuses to work on a book of the other format.
    WideBook w;
    ASSERT_EQ(0, w.Open(dir_.File(L"old.pb")));
    WideEntry b = MakeEntry(L"Anna", L"1");
    EXPECT_NE(0, w.Add(b));
    EXPECT_TRUE(w.Find().empty());
}

TEST_F(EngineDll, MissingOrDamagedFilesFailWithoutChange) {
    WideBook w;
    EXPECT_NE(0, w.Open(dir_.File(L"missing.xpb")));
    EXPECT_EQ(-1, w.h.hFile);
    std::vector<uint8_t> garbage(3000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    struct Case {
        const wchar_t* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{L"empty.xpb", {}}, {L"garbage.xpb", garbage}, {L"text.pb", {'N', 'V', 'X', 'B', '\n'}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        WriteFileBytes(dir_.File(c.name), c.bytes);
        EXPECT_NE(0, w.Open(dir_.File(c.name)));
        NarrowBook n;
        EXPECT_NE(0, n.Open(dir_.File(c.name)));
        EXPECT_EQ(c.bytes, ReadFileBytes(dir_.File(c.name))) << "a failed open must not rewrite the file";
    }
    // A book cut short anywhere opens in one of the states it went through
    // or not at all, never with damaged records; cutting through the last
    // change gives the state before it.
    ASSERT_EQ(0, w.Create(dir_.File(L"cut.xpb")));
    w.AddOk(L"Anna", L"1");
    w.AddOk(L"Bob", L"2");
    w.Close();
    const auto whole = ReadFileBytes(dir_.File(L"cut.xpb"));
    const std::vector<std::vector<std::wstring>> states = {{}, {L"Anna"}, {L"Anna", L"Bob"}};
    bool sawBefore = false;
    // Byte by byte across the meta blocks' ends and the frames, coarser beyond.
    auto fine = [](size_t len) { return (len >= 500 && len < 600) || (len >= 1000 && len < 1500); };
    for (size_t len = 0; len < whole.size(); len += fine(len) ? 1 : len < 1500 ? 37 : 997) {
        w.Close();
        WriteFileBytes(dir_.File(L"cut.xpb"), std::vector<uint8_t>(whole.begin(), whole.begin() + len));
        if (w.Open(dir_.File(L"cut.xpb"), 1) != 0) continue;
        auto names = w.Find();
        EXPECT_NE(states.end(), std::find(states.begin(), states.end(), names)) << "cut at " << len;
        sawBefore = sawBefore || names == states[1];
    }
    EXPECT_TRUE(sawBefore);
}

TEST_F(EngineDll, ReadOnlyOpensRefuseEveryChange) {
    std::wstring path = dir_.File(L"ro.xpb");
    uint16_t anna, team;
    {
        WideBook w;
        ASSERT_EQ(0, w.Create(path));
        anna = w.AddOk(L"Anna", L"1");
        team = w.AddOk(L"Team", L"", PB_KIND_GROUP);
        ASSERT_EQ(0, w.Call(E().WPbAddToGroup, team, anna));
    }
    auto before = ReadFileBytes(path);
    WideBook w;
    ASSERT_EQ(0, w.Open(path, 1));
    WideEntry b = MakeEntry(L"Bob", L"2");
    EXPECT_NE(0, w.Add(b));
    int st = 0;
    E().WPbModifyEntry(&w.h, anna, &b.e, &st);
    EXPECT_NE(0, st);
    EXPECT_NE(0, w.Remove(anna));
    EXPECT_NE(0, w.Call(E().WPbRemoveFromGroup, team, anna));
    EXPECT_NE(0, w.Call(E().WPbAddToGroup, team, anna));
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"[Team]"}), w.Find());
    w.Close();
    EXPECT_EQ(before, ReadFileBytes(path));

    // A file that cannot be written refuses a read-write open, so the caller
    // can retry read-only. (Another program holding it without sharing
    // writes; a read-only attribute is not enforced for root under Wine.)
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_NE(0, w.Open(path, 0));
    EXPECT_EQ(-1, w.h.hFile);
    EXPECT_EQ(0, w.Open(path, 1));
    EXPECT_EQ(2u, w.Find().size());
    NarrowBook n;
    EXPECT_NE(0, n.Open(path, 0));
    EXPECT_EQ(0, n.Open(path, 1));
    CloseHandle(holder);
}

TEST_F(EngineDll, EntriesRoundTripWithEveryField) {
    WideBook w;
    ASSERT_EQ(0, w.Create(dir_.File(L"rt.xpb")));
    WideEntry b = MakeEntry(L"Zoë Ørsted", L"+45 33 12 34 56", L"Ørsted A/S", L"zoe@orsted.dk");
    wcscpy(b.fields[PB_FIELD_PHONE], L"+45 33 00 00 00");
    wcscpy(b.fields[PB_FIELD_MAILBOX], L"007");
    wcscpy(b.fields[PB_FIELD_UNUSED], L"kept");
    ASSERT_EQ(0, w.Add(b));
    uint16_t id = b.e.id;
    EXPECT_NE(0, id);

    WideEntry got;
    ASSERT_EQ(0, w.Get(id, got));
    EXPECT_EQ(id, got.e.id);
    EXPECT_EQ(PB_KIND_ENTRY, got.e.kind);
    EXPECT_STREQ(L"Zoë Ørsted", got.e.name);
    EXPECT_STREQ(L"+45 33 12 34 56", got.e.fax);
    EXPECT_STREQ(L"Ørsted A/S", got.fields[PB_FIELD_ORGANISATION]);
    EXPECT_STREQ(L"kept", got.fields[PB_FIELD_UNUSED]);
    EXPECT_STREQ(L"007", got.fields[PB_FIELD_MAILBOX]);
    EXPECT_STREQ(L"+45 33 00 00 00", got.fields[PB_FIELD_PHONE]);
    EXPECT_STREQ(L"zoe@orsted.dk", got.fields[PB_FIELD_EMAIL]);

    // By name (without regard to case) and fax number, with id -1.
    ASSERT_EQ(0, w.Get(-1, got, L"ZOË ØRSTED", L"+45 33 12 34 56"));
    EXPECT_EQ(id, got.e.id);
    EXPECT_NE(0, w.Get(-1, got, L"Zoë Ørsted", L"+45 33 12 34 57"));
    EXPECT_NE(0, w.Get(id + 100, got));

    // Modify keeps the id; the change survives reopening.
    WideEntry m = MakeEntry(L"Zoë Ørsted-Berg", L"+45 33 12 34 56", L"Berg ApS");
    int st = -1;
    E().WPbModifyEntry(&w.h, id, &m.e, &st);
    ASSERT_EQ(0, st);
    ASSERT_EQ(0, w.Open(dir_.File(L"rt.xpb")));
    ASSERT_EQ(0, w.Get(id, got));
    EXPECT_STREQ(L"Zoë Ørsted-Berg", got.e.name);
    EXPECT_STREQ(L"Berg ApS", got.fields[PB_FIELD_ORGANISATION]);
    EXPECT_STREQ(L"", got.fields[PB_FIELD_EMAIL]);

    EXPECT_EQ(0, w.Remove(id));
    EXPECT_NE(0, w.Get(id, got));
    EXPECT_NE(0, w.Remove(id));
    EXPECT_TRUE(w.Find().empty());
}

TEST_F(EngineDll, CallerBuffersBoundWhatIsReadAndWritten) {
    WideBook w;
    ASSERT_EQ(0, w.Create(dir_.File(L"buf.xpb")));
    // Unterminated name and fax: read up to the buffer, stored cut to fit.
    WideEntry b;
    for (auto& c : b.e.name) c = L'N';
    for (auto& c : b.e.fax) c = L'7';
    for (auto& c : b.fields[PB_FIELD_EMAIL]) c = L'e';
    ASSERT_EQ(0, w.Add(b));
    WideEntry got;
    ASSERT_EQ(0, w.Get(b.e.id, got));
    EXPECT_EQ(31u, wcslen(got.e.name));
    EXPECT_EQ(46u, wcslen(got.e.fax));
    EXPECT_EQ(59u, wcslen(got.fields[PB_FIELD_EMAIL]));

    // With a field count of 3 only three field buffers are touched.
    got.Clear();
    for (auto& c : got.fields[3]) c = L'#';
    got.pointers[4] = nullptr;
    uint16_t saved = w.h.userFieldCount;
    w.h.userFieldCount = 3;
    int st = -1;
    E().WPbGetEntry(&w.h, &got.e, L"", L"", b.e.id, &st);
    w.h.userFieldCount = saved;
    ASSERT_EQ(0, st);
    EXPECT_EQ(L'#', got.fields[3][0]);
    EXPECT_EQ(L'#', got.fields[3][59]);
}

TEST_F(EngineDll, DuplicatesAreRefusedWith18) {
    WideBook w;
    ASSERT_EQ(0, w.Create(dir_.File(L"dup.xpb")));
    uint16_t anna = w.AddOk(L"Anna Lee", L"+1 555 0100");
    w.AddOk(L"Team", L"", PB_KIND_GROUP);
    uint16_t bob = w.AddOk(L"Bob", L"+1 555 0101");
    struct Case {
        const wchar_t* name;
        const wchar_t* fax;
        uint8_t kind;
        int status;
    } cases[] = {
        {L"ANNA LEE", L"+1 555 0100", PB_KIND_ENTRY, 18},
        {L"Anna Lee", L"+1 555 0199", PB_KIND_ENTRY, 0},  // same name, another fax
        {L"team", L"", PB_KIND_GROUP, 18},
        {L"Team", L"", PB_KIND_ENTRY, 0},  // an entry may share a group's name
        {L"Anna Lee", L"", PB_KIND_GROUP, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        WideEntry b = MakeEntry(c.name, c.fax, L"", L"", c.kind);
        EXPECT_EQ(c.status, w.Add(b));
    }
    // Changing an entry to another's name and fax is refused; to its own
    // name in another case is not.
    WideEntry m = MakeEntry(L"anna lee", L"+1 555 0100");
    int st = -1;
    E().WPbModifyEntry(&w.h, bob, &m.e, &st);
    EXPECT_EQ(18, st);
    E().WPbModifyEntry(&w.h, anna, &m.e, &st);
    EXPECT_EQ(0, st);
}

TEST_F(EngineDll, TheBookHoldsAtMost1000RecordsWithValidIds) {
    WideBook w;
    ASSERT_EQ(0, w.Create(dir_.File(L"full.xpb")));
    std::vector<bool> seen(65536);
    for (int i = 0; i < 1000; ++i) {
        WideEntry b = MakeEntry((L"Person " + std::to_wstring(i)).c_str(), L"555", L"", L"",
                                i % 100 == 0 ? PB_KIND_GROUP : PB_KIND_ENTRY);
        ASSERT_EQ(0, w.Add(b)) << i;
        uint16_t id = b.e.id;
        EXPECT_TRUE(id != 0 && id != 255 && id != 0xFFFF) << id;
        EXPECT_FALSE(seen[id]) << "id " << id << " given twice";
        seen[id] = true;
    }
    WideEntry extra = MakeEntry(L"One too many", L"1");
    EXPECT_EQ(16, w.Add(extra));
    EXPECT_EQ(16, w.Add(extra));
    ASSERT_EQ(0, w.Open(dir_.File(L"full.xpb")));
    EXPECT_EQ(1000u, w.Find().size());
    // Removing one makes room again, and the freed id is not handed out.
    WideEntry first;
    ASSERT_EQ(0, w.Get(-1, first, L"Person 1", L"555"));
    ASSERT_EQ(0, w.Remove(first.e.id));
    ASSERT_EQ(0, w.Add(extra));
    EXPECT_NE(first.e.id, extra.e.id);
}

TEST_F(EngineDll, GroupsHoldEntriesOnly) {
    WideBook w;
    ASSERT_EQ(0, w.Create(dir_.File(L"grp.xpb")));
    uint16_t anna = w.AddOk(L"Anna", L"1");
    uint16_t bob = w.AddOk(L"Bob", L"2");
    uint16_t team = w.AddOk(L"Team", L"", PB_KIND_GROUP);
    uint16_t other = w.AddOk(L"Other", L"", PB_KIND_GROUP);
    EXPECT_EQ(0, w.Call(E().WPbAddToGroup, team, anna));
    EXPECT_EQ(0, w.Call(E().WPbAddToGroup, team, bob));
    EXPECT_EQ(0, w.Call(E().WPbAddToGroup, team, anna));  // again: no change
    EXPECT_EQ(0, w.Call(E().WPbAddToGroup, other, bob));
    EXPECT_NE(0, w.Call(E().WPbAddToGroup, team, other));  // a group in a group
    EXPECT_NE(0, w.Call(E().WPbAddToGroup, anna, bob));    // an entry is no group
    EXPECT_NE(0, w.Call(E().WPbAddToGroup, team, 999));

    WideEntry g;
    ASSERT_EQ(0, w.Get(team, g));
    EXPECT_EQ(PB_KIND_GROUP, g.e.kind);
    ASSERT_EQ(2, g.e.memberCount);
    EXPECT_EQ(anna, g.members[0]);
    EXPECT_EQ(bob, g.members[1]);

    // Renaming keeps the members.
    WideEntry rename = MakeEntry(L"Team A", L"", L"", L"", PB_KIND_GROUP);
    int st = -1;
    E().WPbModifyEntry(&w.h, team, &rename.e, &st);
    ASSERT_EQ(0, st);

    EXPECT_EQ(0, w.Call(E().WPbRemoveFromGroup, team, anna));
    EXPECT_NE(0, w.Call(E().WPbRemoveFromGroup, team, anna));
    // Removing an entry removes it from every group, in the same change.
    EXPECT_EQ(0, w.Remove(bob));
    ASSERT_EQ(0, w.Open(dir_.File(L"grp.xpb")));
    ASSERT_EQ(0, w.Get(team, g));
    EXPECT_STREQ(L"Team A", g.e.name);
    EXPECT_EQ(0, g.e.memberCount);
    ASSERT_EQ(0, w.Get(other, g));
    EXPECT_EQ(0, g.e.memberCount);
    // Removing a group leaves its entries.
    EXPECT_EQ(0, w.Remove(other));
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"[Team A]"}), w.Find());
}

TEST_F(EngineDll, SearchMatchesWordBeginningsOfEverySearchedField) {
    WideBook w;
    ASSERT_EQ(0, w.Create(dir_.File(L"find.xpb")));
    struct Person {
        const wchar_t *name, *fax, *org, *email;
    } people[] = {
        {L"Anna Lee", L"+1 212 555 0100", L"Lee & Partners", L"anna.lee@leepartners.com"},
        {L"Søren Ørsted", L"+45 33 12 34 56", L"Ørsted A/S", L"soren@orsted.dk"},
        {L"Björn Müller", L"+49 30 1234567", L"Müller GmbH", L"bm@mueller.de"},
        {L"Ελένη Παπαδοπούλου", L"+30 210 1234567", L"", L""},
        {L"山田太郎", L"+81 3 1234 5678", L"", L""},
    };
    for (const Person& p : people) {
        WideEntry b = MakeEntry(p.name, p.fax, p.org, p.email);
        ASSERT_EQ(0, w.Add(b));
    }
    w.AddOk(L"Lee Family", L"", PB_KIND_GROUP);
    struct Case {
        std::vector<std::wstring> patterns;
        std::vector<std::wstring> found;
    } cases[] = {
        {{}, {L"Anna Lee", L"Søren Ørsted", L"Björn Müller", L"Ελένη Παπαδοπούλου", L"山田太郎", L"[Lee Family]"}},
        {{L"lee*"}, {L"Anna Lee", L"[Lee Family]"}},
        {{L"ørs*"}, {L"Søren Ørsted"}},         // not ASCII-only
        {{L"müller*"}, {L"Björn Müller"}},      // organisation and name
        {{L"παπα*"}, {L"Ελένη Παπαδοπούλου"}},  // Greek, folded
        {{L"太郎*"}, {L"山田太郎"}},            // every ideograph starts a word
        {{L"ee*"}, {}},                         // not the middle of a word
        {{L"anna*", L"lee*"}, {L"Anna Lee"}},
        {{L"lee*", L"anna*"}, {L"Anna Lee"}},  // any order
        {{L"anna*", L"müller*"}, {}},          // all must match
        {{L"+45*"}, {L"Søren Ørsted"}},        // fax number
        {{L"1234*"}, {L"Björn Müller", L"Ελένη Παπαδοπούλου", L"山田太郎"}},
        {{L"orsted*"}, {L"Søren Ørsted"}},  // e-mail address
        {{L"leepartners*"}, {L"Anna Lee"}},
        {{L"lee"}, {L"Anna Lee", L"[Lee Family]"}},  // whole word without "*"
        {{L"le"}, {}},
        {{L"*"}, {L"Anna Lee", L"Søren Ørsted", L"Björn Müller", L"Ελένη Παπαδοπούλου", L"山田太郎", L"[Lee Family]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patterns.empty() ? std::string("no pattern") : Narrow(c.patterns[0]));
        EXPECT_EQ(c.found, w.Find(c.patterns));
    }
}

TEST_F(EngineDll, OldFormatKeepsAnsiTextAndWorksThroughTheNarrowSet) {
    std::wstring path = dir_.File(L"old.pb");
    NarrowBook n;
    ASSERT_EQ(0, n.Create(path));
    NarrowEntry a = MakeNarrowEntry(Narrow(L"José Müller"), "+34 91 123 45 67");
    strcpy(a.fields[PB_FIELD_ORGANISATION],
           "Compa\xF1\xED"
           "a");
    ASSERT_EQ(0, n.Add(a));
    NarrowEntry dup = MakeNarrowEntry(Narrow(L"JOSÉ MÜLLER"), "+34 91 123 45 67");
    EXPECT_EQ(18, n.Add(dup));
    NarrowEntry g = MakeNarrowEntry("Friends", "", PB_KIND_GROUP);
    ASSERT_EQ(0, n.Add(g));
    int st = -1;
    E().PbAddToGroup(&n.h, g.e.id, a.e.id, &st);
    ASSERT_EQ(0, st);
    ASSERT_EQ(0, n.Open(path, 1));
    EXPECT_EQ((std::vector<std::string>{Narrow(L"José Müller"), "Friends"}), n.Find());
    EXPECT_EQ((std::vector<std::string>{Narrow(L"José Müller")}), n.Find({Narrow(L"mül*")}));
    NarrowEntry got;
    E().PbGetEntry(&n.h, &got.e, "", "", g.e.id, &st);
    ASSERT_EQ(0, st);
    ASSERT_EQ(1, got.e.memberCount);
    EXPECT_EQ(a.e.id, got.members[0]);
    E().PbGetEntry(&n.h, &got.e, "", "", a.e.id, &st);
    ASSERT_EQ(0, st);
    EXPECT_STREQ(
        "Compa\xF1\xED"
        "a",
        got.fields[PB_FIELD_ORGANISATION]);
    // The wide set opens it, says it is old, and leaves it alone.
    WideBook w;
    ASSERT_EQ(0, w.Open(path));
    EXPECT_EQ(0u, w.h.formatMarker);
}

// The engine's memory of a book never outlives the file's truth: another
// handle's change shows at once, a closed handle whose value comes back for
// another book shows that book, and an enumeration keeps the state it began
// with.
TEST_F(EngineDll, CachedStateIsCheckedAgainstTheFile) {
    WideBook a, b;
    ASSERT_EQ(0, a.Create(dir_.File(L"a.xpb")));
    a.AddOk(L"Anna", L"1");
    ASSERT_EQ(0, b.Open(dir_.File(L"a.xpb")));
    EXPECT_EQ(std::vector<std::wstring>{L"Anna"}, b.Find());
    a.AddOk(L"Bob", L"2");
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Bob"}), b.Find());
    WideEntry dup = MakeEntry(L"BOB", L"2");
    EXPECT_EQ(18, b.Add(dup)) << "a change checks against the newest state";

    // An enumeration started before another editor's change finishes on the
    // state it started from.
    SearchPatternHolder end = {nullptr, 1, 1, {0, 0, 0}};
    SearchPatternHolder* list[1] = {&end};
    int cursor = -1, done = 0;
    WideEntry e;
    ASSERT_EQ(1, E().WPbFindFirstOrNext2(&b.h, &e.e, list, &cursor, &done));
    EXPECT_STREQ(L"Anna", e.e.name);
    a.AddOk(L"Carl", L"3");
    std::vector<std::wstring> rest;
    while (!done)
        if (E().WPbFindFirstOrNext2(&b.h, &e.e, list, &cursor, &done)) rest.push_back(e.e.name);
    EXPECT_EQ(std::vector<std::wstring>{L"Bob"}, rest);

    WideBook other;
    ASSERT_EQ(0, other.Create(dir_.File(L"b.xpb")));
    other.AddOk(L"Zed", L"9");
    other.Close();
    b.Close();
    ASSERT_EQ(0, b.Open(dir_.File(L"b.xpb")));
    EXPECT_EQ(std::vector<std::wstring>{L"Zed"}, b.Find());
    a.Close();
    ASSERT_EQ(0, a.Open(dir_.File(L"a.xpb")));
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Bob", L"Carl"}), a.Find());
}

// Another editor holding the book lock past the bounded wait makes a change
// report busy without touching the book; readers share the lock.
TEST_F(EngineDll, AHeldBookLockMakesChangesBusy) {
    std::wstring path = dir_.File(L"locked.xpb");
    WideBook w;
    ASSERT_EQ(0, w.Create(path));
    w.AddOk(L"Anna", L"1");
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    OVERLAPPED at = {};
    at.Offset = 0x7FFFFFF0;                           // the engine's lock byte
    ASSERT_TRUE(LockFileEx(other, 0, 0, 1, 0, &at));  // shared, as a reader holds it
    EXPECT_EQ(std::vector<std::wstring>{L"Anna"}, w.Find());
    auto before = ReadFileBytes(path);
    DWORD start = GetTickCount();
    WideEntry b = MakeEntry(L"Bob", L"2");
    EXPECT_EQ(PB_STATUS_BUSY, w.Add(b));
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_EQ(before, ReadFileBytes(path));
    UnlockFileEx(other, 0, 1, 0, &at);
    EXPECT_EQ(0, w.Add(b));
    CloseHandle(other);
}

// A find call ends the enumeration whether it reached the end or could not
// read the book; the header's word at offset 4 tells which.
TEST_F(EngineDll, AFailedEnumerationIsToldApartFromItsEnd) {
    std::wstring path = dir_.File(L"held.xpb");
    WideBook w;
    ASSERT_EQ(0, w.Create(path));
    w.AddOk(L"Anna", L"1");
    SearchPatternHolder end = {nullptr, 1, 1, {0, 0, 0}};
    SearchPatternHolder* list[1] = {&end};
    WideEntry e;
    auto findAll = [&](std::vector<std::wstring>* names) {
        int cursor = -1, done = 0;
        w.h.engineWord4 = 0xFFFF;  // whatever an earlier call left
        for (int guard = 0; guard < 10 && !done; ++guard)
            if (E().WPbFindFirstOrNext2(&w.h, &e.e, list, &cursor, &done)) names->push_back(e.e.name);
        EXPECT_TRUE(done);
        return w.h.engineWord4;
    };
    std::vector<std::wstring> names;
    EXPECT_EQ(0, findAll(&names));
    EXPECT_EQ(std::vector<std::wstring>{L"Anna"}, names);

    // Another editor holds the lock as a writer does, past the bounded wait.
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    OVERLAPPED at = {};
    at.Offset = 0x7FFFFFF0;  // the engine's lock byte
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
    names.clear();
    EXPECT_EQ(PB_STATUS_BUSY, findAll(&names));
    EXPECT_TRUE(names.empty());
    UnlockFileEx(other, 0, 1, 0, &at);
    CloseHandle(other);

    names.clear();
    EXPECT_EQ(0, findAll(&names));
    EXPECT_EQ(std::vector<std::wstring>{L"Anna"}, names);
    // A header that holds no book: done at once, and why.
    WideBook closed;
    int cursor = -1, done = 0;
    EXPECT_EQ(0, E().WPbFindFirstOrNext2(&closed.h, &e.e, list, &cursor, &done));
    EXPECT_TRUE(done);
    EXPECT_EQ(PB_STATUS_BAD_HANDLE, closed.h.engineWord4);
}

// The library's calls of the system's flush, counted between it and kernel32.
std::atomic<int> g_flushes{0};
std::atomic<HANDLE> g_flushed{nullptr};
BOOL(WINAPI* g_realFlush)(HANDLE) = nullptr;
BOOL WINAPI CountingFlush(HANDLE file) {
    ++g_flushes;
    g_flushed = file;
    return g_realFlush(file);
}

// Durability rests on the system's flush: each committed change must reach
// it exactly once, compacting changes and growth steps included, and a change
// that writes nothing must not.
TEST_F(EngineDll, EveryCommittedChangeFlushesTheFileOnceThroughTheSystem) {
    ImportPatch patch(E().module, "kernel32.dll", "FlushFileBuffers", reinterpret_cast<void*>(&CountingFlush));
    ASSERT_TRUE(patch.Active()) << "the library flushes through kernel32";
    g_realFlush = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(patch.Original());

    WideBook w;
    g_flushes = 0;
    ASSERT_EQ(0, w.Create(dir_.File(L"flush.xpb")));
    EXPECT_EQ(1, g_flushes) << "create";
    EXPECT_EQ(reinterpret_cast<HANDLE>(static_cast<intptr_t>(w.h.hFile)), g_flushed.load());
    uint16_t anna = w.AddOk(L"Anna", L"1");
    uint16_t team = w.AddOk(L"Team", L"", PB_KIND_GROUP);
    EXPECT_EQ(0, w.Call(E().WPbAddToGroup, team, anna));
    EXPECT_EQ(0, w.Call(E().WPbRemoveFromGroup, team, anna));
    WideEntry changed = MakeEntry(L"Anna Lee", L"1");
    int st = -1;
    E().WPbModifyEntry(&w.h, anna, &changed.e, &st);
    EXPECT_EQ(0, st);
    EXPECT_EQ(0, w.Remove(team));
    EXPECT_EQ(7, g_flushes) << "six changes after the create";

    // Refused changes, changes that change nothing, and reads flush nothing.
    WideEntry dup = MakeEntry(L"ANNA LEE", L"1");
    EXPECT_EQ(PB_STATUS_NAME_EXISTS, w.Add(dup));
    E().WPbModifyEntry(&w.h, anna, &changed.e, &st);
    EXPECT_EQ(0, st);
    EXPECT_NE(0, w.Remove(team));
    EXPECT_EQ(std::vector<std::wstring>{L"Anna Lee"}, w.Find());
    EXPECT_EQ(7, g_flushes) << "nothing written";

    // Enough changes to grow the file and to compact the log.
    std::wstring path = dir_.File(L"flush.xpb");
    size_t size0 = ReadFileBytes(path).size();
    int changes = 0;
    for (int i = 0; i < 600; ++i, ++changes) {
        WideEntry e = MakeEntry(L"Anna Lee", L"1", std::wstring(59, wchar_t(L'a' + i % 2)).c_str());
        E().WPbModifyEntry(&w.h, anna, &e.e, &st);
        ASSERT_EQ(0, st);
    }
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    EXPECT_GT(bytes.size(), size0) << "the file grew";
    EXPECT_EQ('N', bytes[512]) << "the log was compacted under the second meta block";
    EXPECT_EQ(7 + changes, g_flushes);

    NarrowBook n;
    g_flushes = 0;
    ASSERT_EQ(0, n.Create(dir_.File(L"flush.pb")));
    NarrowEntry ne = MakeNarrowEntry("Anna", "1");
    ASSERT_EQ(0, n.Add(ne));
    EXPECT_EQ(2, g_flushes) << "the narrow set commits the same way";
}

// A batch through both sets: statuses as the single calls give them, one
// flush for the whole commit, nothing written before it or without it, and
// every misuse of a handle a status.
TEST_F(EngineDll, ABatchCommitsManyChangesWithOneFlush) {
    ASSERT_EQ(11, E().batchResolved);
    ImportPatch patch(E().module, "kernel32.dll", "FlushFileBuffers", reinterpret_cast<void*>(&CountingFlush));
    ASSERT_TRUE(patch.Active());
    g_realFlush = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(patch.Original());

    WideBook w;
    const std::wstring path = dir_.File(L"batch.xpb");
    ASSERT_EQ(0, w.Create(path));
    uint16_t anna = w.AddOk(L"Anna", L"1");
    PbBatch batch = nullptr;
    int st = -1;
    EXPECT_EQ(0, E().WPbBeginBatch(&w.h, &batch, &st));
    ASSERT_NE(nullptr, batch);
    g_flushes = 0;
    const std::vector<uint8_t> before = ReadFileBytes(path);
    for (int i = 0; i < 1000; ++i) {
        WideEntry e = MakeEntry((L"Entry " + std::to_wstring(i)).c_str(), L"555");
        E().WPbBatchAddEntry(&w.h, batch, &e.e, &st);
        EXPECT_EQ(i < 999 ? 0 : PB_STATUS_FULL, st) << i;
        if (i == 0) {
            WideEntry dup = MakeEntry(L"ENTRY 0", L"555");
            E().WPbBatchAddEntry(&w.h, batch, &dup.e, &st);
            EXPECT_EQ(PB_STATUS_NAME_EXISTS, st) << "a duplicate within the batch";
            EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, E().PbBatchAddToGroup(batch, anna, e.e.id, &st))
                << "Anna is no group";
            EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, st);
        }
    }
    EXPECT_EQ(before, ReadFileBytes(path)) << "nothing written before the commit";
    EXPECT_EQ(1, w.Find({L"Anna"}).size());
    EXPECT_EQ(0, E().WPbCommitBatch(&w.h, batch, &st));
    EXPECT_EQ(1, g_flushes) << "one flush for 999 records";
    EXPECT_EQ(1000u, w.Find().size());
    EXPECT_EQ(0, E().PbEndBatch(batch));

    // Misuse: each a status, nothing written.
    const std::vector<uint8_t> full = ReadFileBytes(path);
    EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, E().PbEndBatch(batch)) << "ended already";
    WideEntry e = MakeEntry(L"Late", L"1");
    E().WPbBatchAddEntry(&w.h, batch, &e.e, &st);
    EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, st);
    E().WPbCommitBatch(&w.h, batch, &st);
    EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, st);
    E().WPbBeginBatch(&w.h, nullptr, &st);
    EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, st);
    E().PbBeginBatch(reinterpret_cast<PB*>(&w.h), &batch, &st);
    EXPECT_NE(0, st) << "the narrow set on a wide header";
    EXPECT_EQ(nullptr, batch);
    ASSERT_EQ(0, w.Open(path, 1));
    E().WPbBeginBatch(&w.h, &batch, &st);
    EXPECT_EQ(PB_STATUS_READ_ONLY, st);
    EXPECT_EQ(full, ReadFileBytes(path));

    // The narrow set, abandoned and then committed.
    NarrowBook n;
    ASSERT_EQ(0, n.Create(dir_.File(L"batch.pb")));
    for (int commit = 0; commit < 2; ++commit) {
        ASSERT_EQ(0, E().PbBeginBatch(&n.h, &batch, &st));
        NarrowEntry ne = MakeNarrowEntry("Bj\xF6rn", "1");
        E().PbBatchAddEntry(&n.h, batch, &ne.e, &st);
        EXPECT_EQ(0, st);
        if (commit) {
            EXPECT_EQ(0, E().PbCommitBatch(&n.h, batch, &st));
        }
        EXPECT_EQ(0, E().PbEndBatch(batch));
    }
    NarrowEntry got;
    int found = -1;
    E().PbGetEntry(&n.h, &got.e, "", "", 1, &found);
    EXPECT_EQ(0, found);
    EXPECT_STREQ("Bj\xF6rn", got.e.name);
    NarrowEntry second;
    E().PbGetEntry(&n.h, &second.e, "", "", 2, &found);
    EXPECT_EQ(PB_STATUS_NOT_FOUND, found) << "the abandoned batch left nothing";
}

// A batch belongs to the open it was begun on. Closing the book and opening
// another one under the same header gives the same handle value back at
// once here; the batch's adds and commit must still be refused and write
// nothing into the other book, in both sets.
TEST_F(EngineDll, ABatchThatOutlivedItsOpenIsRefused) {
    const std::wstring first = dir_.File(L"first.xpb"), second = dir_.File(L"second.xpb");
    int st = -1;
    {
        WideBook w;
        ASSERT_EQ(0, w.Create(first));
        PbBatch batch = nullptr;
        ASSERT_EQ(0, E().WPbBeginBatch(&w.h, &batch, &st));
        WideEntry e = MakeEntry(L"Anna", L"1");
        ASSERT_EQ(0, E().WPbBatchAddEntry(&w.h, batch, &e.e, &st));
        const int32_t handle = w.h.hFile;
        ASSERT_EQ(0, w.Create(second));
        EXPECT_EQ(handle, w.h.hFile) << "the case needs the handle value reused";
        const std::vector<uint8_t> before = ReadFileBytes(second);
        WideEntry late = MakeEntry(L"Bob", L"2");
        EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, E().WPbBatchAddEntry(&w.h, batch, &late.e, &st));
        EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, E().WPbCommitBatch(&w.h, batch, &st));
        EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, st);
        EXPECT_EQ(before, ReadFileBytes(second));
        EXPECT_TRUE(w.Find().empty());
        EXPECT_EQ(0, E().PbEndBatch(batch));
    }
    NarrowBook n;
    ASSERT_EQ(0, n.Create(dir_.File(L"first.pb")));
    PbBatch batch = nullptr;
    ASSERT_EQ(0, E().PbBeginBatch(&n.h, &batch, &st));
    NarrowEntry e = MakeNarrowEntry("Anna", "1");
    ASSERT_EQ(0, E().PbBatchAddEntry(&n.h, batch, &e.e, &st));
    ASSERT_EQ(0, n.Open(dir_.File(L"first.pb")));
    EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, E().PbCommitBatch(&n.h, batch, &st)) << "a reopen of the same file too";
    EXPECT_TRUE(n.Find().empty());
    EXPECT_EQ(0, E().PbEndBatch(batch));
}

// Compaction through both sets: the records stay, the file shrinks to the
// snapshot, and a read-only open, a held lock or a header without a book
// each give their status without writing.
TEST_F(EngineDll, CompactionRewritesTheLogAndKeepsEveryRecord) {
    ASSERT_EQ(4, E().maintenanceResolved);
    WideBook w;
    const std::wstring path = dir_.File(L"compact.xpb");
    ASSERT_EQ(0, w.Create(path));
    std::vector<uint16_t> ids;
    for (int i = 0; i < 400; ++i) {
        WideEntry e = MakeEntry((L"Entry " + std::to_wstring(i) + L" with a longer name").c_str(), L"555 0100",
                                L"An organisation with a long name to fill the log");
        ASSERT_EQ(0, w.Add(e));
        ids.push_back(e.e.id);
    }
    for (int i = 0; i < 390; ++i) ASSERT_EQ(0, w.Remove(ids[i]));
    const std::vector<std::wstring> names = w.Find();
    const size_t sizeBefore = ReadFileBytes(path).size();
    int st = -1;
    EXPECT_EQ(0, E().WPbCompactPhonebook(&w.h, &st));
    EXPECT_EQ(0, st);
    EXPECT_LT(ReadFileBytes(path).size(), sizeBefore);
    EXPECT_EQ(names, w.Find());
    WideBook reader;
    ASSERT_EQ(0, reader.Open(path, 1));
    EXPECT_EQ(names, reader.Find()) << "another editor reads the same book";
    E().WPbCompactPhonebook(&reader.h, &st);
    EXPECT_EQ(PB_STATUS_READ_ONLY, st);
    EXPECT_EQ(ids.back() + 1, w.AddOk(L"After", L"1")) << "ids are not handed out again";

    const std::vector<uint8_t> held = ReadFileBytes(path);
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    OVERLAPPED at = {};
    at.Offset = 0x7FFFFFF0;
    ASSERT_TRUE(LockFileEx(other, 0, 0, 1, 0, &at));
    E().WPbCompactPhonebook(&w.h, &st);
    EXPECT_EQ(PB_STATUS_BUSY, st);
    UnlockFileEx(other, 0, 1, 0, &at);
    CloseHandle(other);
    EXPECT_EQ(held, ReadFileBytes(path));

    WideBook closed;
    E().WPbCompactPhonebook(&closed.h, &st);
    EXPECT_EQ(PB_STATUS_BAD_HANDLE, st);
    EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, E().WPbCompactPhonebook(nullptr, &st));
    E().PbCompactPhonebook(reinterpret_cast<PB*>(&w.h), &st);
    EXPECT_NE(0, st) << "the narrow set on a wide header";

    NarrowBook n;
    ASSERT_EQ(0, n.Create(dir_.File(L"compact.pb")));
    NarrowEntry ne = MakeNarrowEntry("Bj\xF6rn", "1");
    ASSERT_EQ(0, n.Add(ne));
    EXPECT_EQ(0, E().PbCompactPhonebook(&n.h, &st));
    NarrowEntry got;
    E().PbGetEntry(&n.h, &got.e, "", "", ne.e.id, &st);
    EXPECT_EQ(0, st);
    EXPECT_STREQ("Bj\xF6rn", got.e.name);
}

// A damaged book opens with its intact records, and the damage report says
// what was lost, by name, through both sets; a compaction writes the book
// afresh, and no lost id is given again.
TEST_F(EngineDll, ADamagedBookOpensAndTellsWhatWasLost) {
    ASSERT_EQ(4, E().maintenanceResolved);
    struct Case {
        const wchar_t* file;
        bool wide;
    } cases[] = {{L"damaged.xpb", true}, {L"damaged.pb", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wide ? "wide" : "narrow");
        const std::wstring path = dir_.File(c.file);
        WideBook w;
        NarrowBook n;
        int st = -1;
        std::vector<int> ids;
        ASSERT_EQ(0, c.wide ? w.Create(path) : n.Create(path));
        for (int i = 0; i < 5; ++i) {
            std::wstring name = L"Entry " + std::to_wstring(i), fax = L"555010" + std::to_wstring(i);
            if (c.wide) {
                WideEntry e = MakeEntry(name.c_str(), fax.c_str());
                ASSERT_EQ(0, w.Add(e));
                ids.push_back(e.e.id);
            } else {
                NarrowEntry e = MakeNarrowEntry(Narrow(name), Narrow(fax));
                ASSERT_EQ(0, n.Add(e));
                ids.push_back(e.e.id);
            }
        }
        PbDamage damage = {9, 9, 9, 9};
        if (c.wide)
            E().WPbGetDamage(&w.h, &damage, 0, nullptr, &st);
        else
            E().PbGetDamage(&n.h, &damage, 0, nullptr, &st);
        EXPECT_EQ(0, st);
        EXPECT_EQ(0u, damage.found + damage.framesSkipped + damage.recordsLost + damage.recordsNamed);
        w.Close();
        n.Close();

        // Two wrong bytes in the second entry's fax number (one would be
        // mended from the record's checksum).
        std::vector<uint8_t> bytes = ReadFileBytes(path);
        std::vector<uint8_t> needle;
        for (char ch : std::string("5550101")) {
            needle.push_back(uint8_t(ch));
            if (c.wide) needle.push_back(0);
        }
        auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
        ASSERT_NE(bytes.end(), at);
        const size_t unit = c.wide ? 2 : 1;
        at[1 * unit] ^= 0x01;
        at[3 * unit] ^= 0x01;
        WriteFileBytes(path, bytes);

        ASSERT_EQ(0, c.wide ? w.Open(path, 1) : n.Open(path, 1));
        if (c.wide) {
            EXPECT_EQ((std::vector<std::wstring>{L"Entry 0", L"Entry 2", L"Entry 3", L"Entry 4"}), w.Find());
            E().WPbGetDamage(&w.h, &damage, 0, nullptr, &st);
        } else {
            EXPECT_EQ((std::vector<std::string>{"Entry 0", "Entry 2", "Entry 3", "Entry 4"}), n.Find());
            E().PbGetDamage(&n.h, &damage, 0, nullptr, &st);
        }
        EXPECT_EQ(0, st);
        EXPECT_EQ(1u, damage.found);
        EXPECT_EQ(1u, damage.framesSkipped);
        EXPECT_EQ(1u, damage.recordsLost);
        ASSERT_EQ(1u, damage.recordsNamed);
        if (c.wide) {
            WideEntry lost;
            E().WPbGetDamage(&w.h, nullptr, 0, &lost.e, &st);
            EXPECT_EQ(0, st);
            EXPECT_STREQ(L"Entry 1", lost.e.name);
            EXPECT_EQ(ids[1], lost.e.id);
            E().WPbGetDamage(&w.h, nullptr, 1, &lost.e, &st);
            EXPECT_EQ(PB_STATUS_NOT_FOUND, st);
            E().WPbGetDamage(&w.h, nullptr, 0, nullptr, &st);
            EXPECT_EQ(PB_STATUS_INVALID_ARGUMENT, st);
        } else {
            NarrowEntry lost;
            E().PbGetDamage(&n.h, nullptr, 0, &lost.e, &st);
            EXPECT_EQ(0, st);
            EXPECT_STREQ("Entry 1", lost.e.name);
            EXPECT_EQ(ids[1], lost.e.id);
        }

        // Written afresh: whole, and the lost entry's id stays used.
        ASSERT_EQ(0, c.wide ? w.Open(path) : n.Open(path));
        if (c.wide)
            E().WPbCompactPhonebook(&w.h, &st);
        else
            E().PbCompactPhonebook(&n.h, &st);
        ASSERT_EQ(0, st);
        ASSERT_EQ(0, c.wide ? w.Open(path) : n.Open(path));
        if (c.wide)
            E().WPbGetDamage(&w.h, &damage, 0, nullptr, &st);
        else
            E().PbGetDamage(&n.h, &damage, 0, nullptr, &st);
        EXPECT_EQ(0u, damage.found);
        int id = 0;
        if (c.wide) {
            WideEntry e = MakeEntry(L"Newcomer", L"1");
            ASSERT_EQ(0, w.Add(e));
            id = e.e.id;
        } else {
            NarrowEntry e = MakeNarrowEntry("Newcomer", "1");
            ASSERT_EQ(0, n.Add(e));
            id = e.e.id;
        }
        EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), id)) << "id " << id << " given again";
    }
}

// Memory running out inside a call: the library's allocations go through its
// import of malloc, whose k-th call fails for each k in turn. Each call must
// come back with the out-of-memory status (a find: with the end of the
// enumeration) and leave the book as it was, holding no file handle, until k
// is large enough for the call to go through.
std::atomic<long> g_allocationsLeft{-1};  // -1: no limit
void*(__cdecl* g_realMalloc)(size_t) = nullptr;
void* __cdecl LimitedMalloc(size_t size) {
    long left = g_allocationsLeft;
    if (left >= 0) g_allocationsLeft = left - 1;
    if (left == 0) return nullptr;
    return g_realMalloc(size);
}

TEST_F(EngineDll, RunningOutOfMemoryGivesAStatusAndChangesNothing) {
    std::wstring path = dir_.File(L"oom.xpb");
    WideBook w;
    ASSERT_EQ(0, w.Create(path));
    uint16_t anna = w.AddOk(L"Anna", L"1");
    uint16_t team = w.AddOk(L"Team", L"", PB_KIND_GROUP);
    ImportPatch patch(E().module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&LimitedMalloc));
    ASSERT_TRUE(patch.Active()) << "the library allocates through msvcrt's malloc";
    g_realMalloc = reinterpret_cast<void*(__cdecl*)(size_t)>(patch.Original());

    struct Call {
        const char* name;
        std::wstring file;         // the book it works on
        std::function<int()> run;  // the status
    };
    WideEntry scratch;
    const Call calls[] = {
        {"open", path, [&] { return w.Open(path); }},
        {"add", path,
         [&] {
             WideEntry e = MakeEntry(L"Bob", L"2", L"Org");
             return w.Add(e);
         }},
        {"modify", path,
         [&] {
             WideEntry e = MakeEntry(L"Anna Lee", L"1");
             int st = -1;
             E().WPbModifyEntry(&w.h, anna, &e.e, &st);
             return st;
         }},
        {"add member", path, [&] { return w.Call(E().WPbAddToGroup, team, anna); }},
        {"get by name", path, [&] { return w.Get(-1, scratch, L"Anna Lee", L"1"); }},
        {"find", path,
         [&] {
             wchar_t text[32] = L"lee*";
             SearchPatternHolder holders[2] = {{text, 1, 1, {0, 0, 0}}, {nullptr, 1, 1, {0, 0, 0}}};
             SearchPatternHolder* list[2] = {&holders[0], &holders[1]};
             int cursor = -1, done = 0;
             if (E().WPbFindFirstOrNext2(&w.h, &scratch.e, list, &cursor, &done) == 1) return 0;
             return done ? int(w.h.engineWord4) : -1;  // a failed find ends the enumeration, and says why
         }},
        {"batch of an add and a membership", path,
         [&] {
             PbBatch batch = nullptr;
             int st = -1;
             E().WPbBeginBatch(&w.h, &batch, &st);
             if (st != 0) return st;
             WideEntry e = MakeEntry(L"Carl", L"3");
             E().WPbBatchAddEntry(&w.h, batch, &e.e, &st);
             if (st == 0) E().PbBatchAddToGroup(batch, team, e.e.id, &st);
             if (st == 0) E().WPbCommitBatch(&w.h, batch, &st);
             E().PbEndBatch(batch);
             return st;
         }},
        {"remove member", path, [&] { return w.Call(E().WPbRemoveFromGroup, team, anna); }},
        {"remove", path, [&] { return w.Remove(anna); }},
        {"create", dir_.File(L"oom-new.xpb"), [&] { return w.Create(dir_.File(L"oom-new.xpb")); }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> before = ReadFileBytes(path);
        int failures = 0, st = -1;
        for (long k = 0; k < 100000; ++k) {
            g_allocationsLeft = k;
            st = c.run();
            g_allocationsLeft = -1;
            if (st == 0) break;
            ++failures;
            ASSERT_EQ(PB_STATUS_OUT_OF_MEMORY, st) << "allocation " << k;
            ASSERT_EQ(before, ReadFileBytes(path)) << "allocation " << k;
            if (w.h.hFile != -1) continue;
            // A failed open or create keeps no handle: the file opens for
            // exclusive use.
            HANDLE only = CreateFileW(c.file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_NE(INVALID_HANDLE_VALUE, only) << "allocation " << k << ": a handle was left open";
            if (only != INVALID_HANDLE_VALUE) CloseHandle(only);
            if (c.file == path) {
                ASSERT_EQ(0, w.Open(path));
            }
        }
        EXPECT_EQ(0, st);
        EXPECT_GT(failures, 0) << "the call allocates, so it must have failed at first";
    }
    WideBook reread;
    ASSERT_EQ(0, reread.Open(path));
    EXPECT_EQ((std::vector<std::wstring>{L"[Team]", L"Bob", L"Carl"}), reread.Find());
}

// Two editors adding at once: the book lock serialises their changes and
// each change starts from the other's latest state, so nothing is lost, and
// their entries interleave in the book's order (the children wait for each
// other halfway, so a run where they never overlapped fails).
TEST_F(EngineDll, TwoProcessesAddingAtOnceLoseNothing) {
    (void)g_child;
    std::wstring path = dir_.File(L"shared.xpb");
    {
        WideBook w;
        ASSERT_EQ(0, w.Create(path));
    }
    HANDLE ready = CreateSemaphoreW(nullptr, 0, 2, L"nvpb-two-process-ready");
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, L"nvpb-two-process-go");
    ASSERT_NE(nullptr, ready);
    ASSERT_NE(nullptr, go);
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    PROCESS_INFORMATION pi[2] = {};
    const wchar_t* prefixes[2] = {L"Alpha ", L"Beta "};
    for (int c = 0; c < 2; ++c) {
        SetEnvironmentVariableW(L"NVPB_CHILD_BOOK", path.c_str());
        SetEnvironmentVariableW(L"NVPB_CHILD_PREFIX", prefixes[c]);
        std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_list_tests";
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        ASSERT_TRUE(CreateProcessW(exe, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi[c]));
    }
    SetEnvironmentVariableW(L"NVPB_CHILD_BOOK", nullptr);
    SetEnvironmentVariableW(L"NVPB_CHILD_PREFIX", nullptr);
    for (int c = 0; c < 2; ++c) ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 60000));
    SetEvent(go);
    HANDLE procs[2] = {pi[0].hProcess, pi[1].hProcess};
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, procs, TRUE, 120000));
    for (int c = 0; c < 2; ++c) {
        DWORD code = 999;
        GetExitCodeProcess(pi[c].hProcess, &code);
        EXPECT_EQ(0u, code) << "failed adds in child " << c << " (202: it never saw the other's entries)";
        CloseHandle(pi[c].hProcess);
        CloseHandle(pi[c].hThread);
    }
    CloseHandle(ready);
    CloseHandle(go);

    WideBook w;
    ASSERT_EQ(0, w.Open(path, 1));
    std::vector<std::wstring> names = w.Find();
    EXPECT_EQ(size_t(2 * kChildAdds), names.size());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kChildAdds; ++i)
            EXPECT_NE(names.end(), std::find(names.begin(), names.end(), prefixes[c] + std::to_wstring(i)));
    std::wstring runs;
    int next[2] = {0, 0};
    for (const std::wstring& n : names) {
        if (runs.empty() || runs.back() != n[0]) runs.push_back(n[0]);
        int c = n[0] == prefixes[0][0] ? 0 : 1;
        EXPECT_EQ(prefixes[c] + std::to_wstring(next[c]++), n) << "each writer's entries keep their order";
    }
    EXPECT_GE(runs.size(), 3u) << "the writers' entries do not interleave: " << Narrow(runs);
}

}  // namespace
