// Shared pieces of the storage tests: the answers to message boxes and the
// message dialog, the test fixture and record helpers.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "DialogAnswerer.h"
#include "TestSupport.h"
#include "resources/texts.h"
#include "storage/PhonebookDB.h"

using nvtest::FileExists;
using nvtest::ReadFileBytes;
using nvtest::WriteFileBytes;

// What the user was shown.
using ShownMessage = nvtest::DialogAnswerer::Shown;

// The database's answers, on the shared answerer: each message box gets the
// next queued button (IDOK when none is queued), the message dialog its one
// button; everything shown is recorded.
class MessageAnswerer {
public:
    MessageAnswerer();
    void Answer(int id) { m_boxAnswers.push_back(id); }
    const std::vector<ShownMessage>& Shown() const { return m_answerer.shown(); }
    void Reset() {
        m_answerer.Clear();
        m_boxAnswers.clear();
    }

private:
    std::deque<int> m_boxAnswers;
    nvtest::DialogAnswerer m_answerer;
};

// Holds a file open for reading and lets nobody else write it, as another
// program may: the file can then be opened read-only only.
class WriteLock {
public:
    explicit WriteLock(const std::wstring& path);
    ~WriteLock();

private:
    HANDLE m_file;
};

std::wstring ProgramFolder();  // with a trailing backslash
std::wstring TestBinFolder();  // the build's bin folder (also from a copied test exe)
void LoadTestTexts();
std::wstring Text(unsigned id);
std::wstring Formatted(unsigned id, ...);

PhonebookEntry Entry(const wchar_t* name, const wchar_t* fax, const wchar_t* organisation = L"",
                     const wchar_t* phone = L"", const wchar_t* email = L"", int mailbox = 0);
// Adds the record through the current mode of the database; the engine status.
int AddRecord(PhonebookDB& db, const PhonebookEntry& entry, bool showMessages = false);
// Stores the record under the id through the current mode; the engine status.
int ModifyRecord(PhonebookDB& db, int id, const PhonebookEntry& entry);
std::vector<std::wstring> Names(const EntryList& list);  // sorted
// Every record of the open book (groups included) by an empty search.
EntryList AllRecords(PhonebookDB& db);
const PhonebookEntry* FindByName(const EntryList& list, const wchar_t* name);

#include <gtest/gtest.h>

// A test with an owner window, a temporary folder, the answering hook and a
// watchdog.
class StorageTest : public ::testing::Test {
protected:
    StorageTest();
    ~StorageTest() override;
    // A database initialised with the owner window.
    void Init(PhonebookDB& db, bool alternateTypeCodes = false) { db.Initialize(m_owner, alternateTypeCodes); }
    // A new book at path (current format when unicode) holding the entries.
    void MakeBook(const std::wstring& path, bool unicode, const std::vector<PhonebookEntry>& entries);

    nvtest::Watchdog m_watchdog{180000};
    MessageAnswerer m_answerer;
    nvtest::TempFolder m_folder;
    HWND m_owner = nullptr;
};
