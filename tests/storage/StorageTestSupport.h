// Shared pieces of the storage tests: the answering hook for message boxes
// and the message dialog, temporary folders, a watchdog and record helpers.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "storage/PhonebookDB.h"

// What the user was shown.
struct ShownMessage {
    bool isMessageDialog = false;  // the database's own dialog, else a message box
    std::wstring caption;
    std::wstring text;
    std::wstring button;  // the message dialog's button text
    HWND owner = nullptr;
    bool hasCancel = false;
    bool rightToLeft = false;  // WS_EX_LAYOUTRTL
};

// Answers every modal message box and message dialog of this thread through
// a WH_CBT hook, recording what it showed. Answers are taken from the queue
// (IDOK when it is empty); the message dialog is answered with its button.
class MessageAnswerer {
public:
    MessageAnswerer();
    ~MessageAnswerer();
    void Answer(int id) { m_answers.push_back(id); }
    const std::vector<ShownMessage>& Shown() const { return m_shown; }
    void Reset() {
        m_shown.clear();
        m_answers.clear();
    }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    static MessageAnswerer* s_current;
    HHOOK m_hook;
    std::deque<int> m_answers;
    std::vector<ShownMessage> m_shown;
    // Windows already answered: a box without an owner can be activated
    // more than once before it closes.
    std::vector<HWND> m_answered;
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

// A fresh folder below the temporary folder, removed with its files.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    std::wstring Path(const wchar_t* name) const { return m_path + name; }
    const std::wstring& Get() const { return m_path; }

private:
    std::wstring m_path;  // ends with a backslash
};

// Ends the process when a test hangs (a dialog that nobody answers).
class Watchdog {
public:
    explicit Watchdog(DWORD milliseconds);
    ~Watchdog();

private:
    static DWORD WINAPI Run(LPVOID self);
    HANDLE m_done;
    HANDLE m_thread;
    DWORD m_milliseconds;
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
bool FileExists(const std::wstring& path);
std::string ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);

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

    Watchdog m_watchdog{180000};
    MessageAnswerer m_answerer;
    TempFolder m_folder;
    HWND m_owner = nullptr;
};
