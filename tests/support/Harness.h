// Helpers of the main window tests: the window created from its real
// template in this process, answers for the modal windows it opens, and
// phone books made for a test.
#pragma once

#include <windows.h>

#include "DialogAnswerer.h"
#include "TestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPhoneBookDlg;

using nvtest::LoadText;
using nvtest::PumpMessages;
using nvtest::TempFolder;

struct BookEntry {
    const wchar_t* name;
    const wchar_t* fax;  // empty: a group
};

// Creates a phone book with these entries: current format (".xpb") or the
// older one (".pb").
void MakeBook(const std::wstring& path, bool currentFormat, const std::vector<BookEntry>& entries);
// Names stored in a book, sorted, read through the storage layer.
std::vector<std::wstring> NamesInBook(const std::wstring& path);

// The shared answerer (modal windows answered from a queue, one answer per
// window, each recorded), leaving the main window alone: it is active again
// after every window it owns.
class DialogAnswerer : public nvtest::DialogAnswerer {
public:
    DialogAnswerer();
};

// The main window as WinMain makes it, owned by a stand-in for the invisible
// window that records the WM_CLOSE the main window posts it.
class MainWindow {
public:
    struct Options {
        std::wstring path;
        bool fixedFile = false;
        bool readOnly = false;
    };
    explicit MainWindow(const Options& options);
    ~MainWindow();

    CPhoneBookDlg& dlg() { return *m_dlg; }
    HWND hwnd() const { return m_hwnd; }
    HWND item(int id) const { return GetDlgItem(m_hwnd, id); }
    bool ownerClosed() const;

    // Menu item state: true when the item exists and is not greyed.
    bool MenuEnabled(UINT command) const;
    std::wstring Title() const;
    // Column-0 texts of the list, top to bottom.
    std::vector<std::wstring> Rows() const;
    void SelectRows(const std::vector<int>& rows);
    void Command(UINT command, WORD code = 0);
    void TypeSearch(const wchar_t* text);
    void ClickColumn(int column);
    // Drops these files on the window, as the shell would.
    void Drop(const std::vector<std::wstring>& files);

private:
    std::unique_ptr<CPhoneBookDlg> m_dlg;
    HWND m_owner = nullptr;
    HWND m_hwnd = nullptr;
};
