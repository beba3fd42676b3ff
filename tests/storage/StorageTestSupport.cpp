/*
 * Gives the storage tests their common ground: answers for message boxes, a lock on a file, the
 * loaded texts, and phone book records written and read through PhonebookDB. A global environment
 * loads the texts before the first test, and Text and Formatted look them up from then on. The
 * record helpers turn a PhonebookEntry into the wide or narrow record that the open book needs, so
 * one test body can serve both formats.
 */
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "resources/resource.h"
#include "util/TextResourceLoader.h"

MessageAnswerer::MessageAnswerer() {
    // Nothing is ever queued on the inner answerer, so this default handles each dialog it sees.
    m_answerer.SetDefault([this](HWND window) {
        int box = IDOK;
        // The answerer records a window before it calls the answer, so back() is the window being
        // answered. The message dialog takes no queued button: with IDNO queued, a message dialog
        // followed by a box still gives IDNO to the box.
        if (!m_boxAnswers.empty() && !m_answerer.shown().back().isMessageDialog) {
            box = m_boxAnswers.front();
            m_boxAnswers.pop_front();
        }
        nvtest::DialogAnswerer::Reply(box)(window);
    });
}

// Sharing only reads makes any later open that asks for write access fail while the handle lives.
// If this open itself fails, nothing is locked.
WriteLock::WriteLock(const std::wstring& path)
    : m_file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}

WriteLock::~WriteLock() {
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    // For "C:\bin\t.exe" rfind gives 6, so the first 7 characters, "C:\bin\", are kept.
    return full.substr(0, full.rfind(L'\\') + 1);
}

std::wstring TestBinFolder() {
    wchar_t value[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"NV_STORAGE_TEST_BIN", value, MAX_PATH);
    // The length is 0 when the variable is unset and at least MAX_PATH when the value does not
    // fit; both fall back to the program's folder. The value is used as it is, so it must end in a
    // backslash for LoadTestTexts to append to it.
    if (length > 0 && length < MAX_PATH) return value;
    return ProgramFolder();
}

void LoadTestTexts() {
    TextResourceLoader::Initialize((TestBinFolder() + L"storage_texts\\nvtxtGT.dll").c_str(), false);
}

namespace {

// The texts are loaded before any test runs.
class TextEnvironment : public ::testing::Environment {
public:
    void SetUp() override { LoadTestTexts(); }
};
// Registered during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest owns the object and
// deletes it.
const auto* const kTextEnvironment = ::testing::AddGlobalTestEnvironment(new TextEnvironment);

}  // namespace

std::wstring Text(unsigned id) {
    return TextResourceLoader::LoadStringW(id).str();
}

std::wstring Formatted(unsigned id, ...) {
    va_list args;
    va_start(args, id);
    CNvString text;
    text.FormatV(TextResourceLoader::LoadStringW(id), args);
    va_end(args);
    return text.str();
}

PhonebookEntry Entry(const wchar_t* name, const wchar_t* fax, const wchar_t* organisation, const wchar_t* phone,
                     const wchar_t* email, int mailbox) {
    PhonebookEntry entry;
    // lstrcpynW counts the terminator in its limit, so a text that is too long is cut, not
    // refused.
    lstrcpynW(entry.name, name, PBENTRY_NAME_UNITS);
    lstrcpynW(entry.fax, fax, PBENTRY_FAX_UNITS);
    lstrcpynW(entry.organisation, organisation, PBENTRY_ORGANISATION_UNITS);
    lstrcpynW(entry.phone, phone, PBENTRY_PHONE_UNITS);
    lstrcpynW(entry.email, email, PBENTRY_EMAIL_UNITS);
    entry.mailbox = mailbox;
    entry.typeCode = PB_TYPE_ENTRY;
    return entry;
}

int AddRecord(PhonebookDB& db, const PhonebookEntry& entry, bool showMessages) {
    if (db.IsUnicode()) {
        WPBEPtr record = db.MakeWideEntry();
        PhonebookDB::EntryToRecord(entry, record.get());
        return db.AddEntry(record.get(), showMessages);
    }
    PBEPtr record = db.MakeNarrowEntry();
    PhonebookDB::EntryToRecord(entry, record.get());
    return db.AddEntry(record.get(), showMessages);
}

int ModifyRecord(PhonebookDB& db, int id, const PhonebookEntry& entry) {
    if (db.IsUnicode()) {
        WPBEPtr record = db.MakeWideEntry();
        PhonebookDB::EntryToRecord(entry, record.get());
        return db.ModifyEntry(id, record.get());
    }
    PBEPtr record = db.MakeNarrowEntry();
    PhonebookDB::EntryToRecord(entry, record.get());
    return db.ModifyEntry(id, record.get());
}

std::vector<std::wstring> Names(const EntryList& list) {
    std::vector<std::wstring> names;
    // A null entry shows up as "<null>" in the comparison instead of crashing the test.
    for (const PhonebookEntryPtr& entry : list) names.push_back(entry ? entry->name : L"<null>");
    std::sort(names.begin(), names.end());
    return names;
}

EntryList AllRecords(PhonebookDB& db) {
    EntryList list;
    // Replaces the search text set on the database before and does not restore it.
    db.SetSearchText(CNvString());
    db.FindEntries(list, true);
    return list;
}

const PhonebookEntry* FindByName(const EntryList& list, const wchar_t* name) {
    // The first match wins when names repeat. The pointer belongs to the list's entry and must not
    // outlive it.
    for (const PhonebookEntryPtr& entry : list)
        if (entry && lstrcmpW(entry->name, name) == 0) return entry.get();
    return nullptr;
}

StorageTest::StorageTest() {
    m_owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
}

StorageTest::~StorageTest() {
    DestroyWindow(m_owner);
}

void StorageTest::MakeBook(const std::wstring& path, bool unicode, const std::vector<PhonebookEntry>& entries) {
    PhonebookDB db;
    Init(db);
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks
    // HasFatalFailure itself.
    ASSERT_TRUE(db.Create(path.c_str(), unicode));
    for (const PhonebookEntry& entry : entries) ASSERT_EQ(0, AddRecord(db, entry)) << entry.name;
    db.Close();
}
