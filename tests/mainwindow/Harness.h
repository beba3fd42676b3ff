// Helpers of the main window tests: the window created from its real
// template in this process, answers for the modal windows it opens, and
// phone books made for a test.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPhoneBookDlg;

// Dispatches whatever is queued for this thread.
void PumpMessages();

// A temporary folder, removed with everything in it when the object dies.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::wstring& path() const { return m_path; }
    std::wstring File(const wchar_t* name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

struct BookEntry {
    const wchar_t* name;
    const wchar_t* fax;  // empty: a group
};

// Creates a phone book with these entries: current format (".xpb") or the
// older one (".pb").
void MakeBook(const std::wstring& path, bool currentFormat, const std::vector<BookEntry>& entries);
// Names stored in a book, sorted, read through the storage layer.
std::vector<std::wstring> NamesInBook(const std::wstring& path);

// Modal windows (message boxes, file dialogs, the convert question) shown by
// this thread while the object lives are answered from a queue, one answer
// per window, in order. Each window's caption and texts are recorded.
class DialogAnswerer {
public:
    using Answer = std::function<void(HWND dialog)>;
    struct Shown {
        std::wstring caption;
        std::wstring text;  // every static text of the window, joined by '\n'
    };

    DialogAnswerer();
    ~DialogAnswerer();

    void Queue(Answer answer) { m_answers.push_back(std::move(answer)); }
    const std::vector<Shown>& shown() const { return m_shown; }
    size_t pending() const { return m_answers.size() - m_next; }

    // Ready-made answers.
    static Answer Press(int button);
    // Closes the window as its close box would.
    static Answer Close();
    // Types a path into a file dialog's name box and presses OK.
    static Answer ChooseFile(const std::wstring& path);

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);

    HHOOK m_hook = nullptr;
    std::vector<Answer> m_answers;
    size_t m_next = 0;
    std::vector<Shown> m_shown;
    std::vector<HWND> m_waiting;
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

// Language text by number, as the program shows it.
std::wstring LoadText(UINT id);
