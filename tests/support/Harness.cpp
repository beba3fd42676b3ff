/*
 * Gives tests real books and a real main window. Books are written and read back through
 * PhonebookDB, while MainWindow hosts a CPhoneBookDlg under an owner window of its own and drives
 * it with the messages a user's actions would cause. The owner's class name also tells
 * DialogAnswerer which dialog to leave alone. Methods that act on the window pump messages before
 * they return, so a test can look at the outcome at once.
 */
#include "Harness.h"

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "storage/EntryTexts.h"
#include "storage/PhonebookDB.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>

namespace {

const wchar_t kOwnerClass[] = L"NvTestOwner";

// Notes a close request instead of obeying it. DefWindowProcW would destroy the window on
// WM_CLOSE, and ownerClosed could then no longer read the property from it.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        SetPropW(window, L"closed", reinterpret_cast<HANDLE>(1));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// ---- Books --------------------------------------------------------------

void MakeBook(const std::wstring& path, bool currentFormat, const std::vector<BookEntry>& entries) {
    // Stored as given, through the database: a book may hold what the
    // program's own checks would refuse (written by an older program,
    // another editor or a file).
    PhonebookDB db;
    db.Initialize(nullptr, false);
    if (!db.Create(CNvString(path.c_str()), currentFormat)) {
        // The failure is only printed, not returned, so the calling test carries on without the
        // book.
        fprintf(stderr, "cannot create test book %ls\n", path.c_str());
        return;
    }
    for (const BookEntry& e : entries) {
        EntryTexts texts;
        texts[kColumnName] = e.name;
        texts[kColumnFax] = e.fax;
        db.WithRecord([&](auto* record) {
            // A blank fax makes the record a group: {"Sales", ""} is stored as PB_KIND_GROUP,
            // {"Bob", "555"} as PB_KIND_ENTRY.
            record->kind = texts[kColumnFax].IsEmpty() ? PB_KIND_GROUP : PB_KIND_ENTRY;
            PutTexts(record, texts);
            return db.AddEntry(record, false);
        });
    }
    db.Close();
}

std::vector<std::wstring> NamesInBook(const std::wstring& path) {
    std::vector<std::wstring> names;
    PhonebookDB db;
    db.Initialize(nullptr, false);
    // A book that cannot be opened gives the same empty list as a book without entries.
    if (!db.Open(CNvString(path.c_str()), true)) return names;
    db.SetSearchText(CNvString());
    EntryList found;
    db.FindEntries(found, true);
    for (const PhonebookEntryPtr& e : found)
        if (e) names.push_back(e->name);
    db.Close();
    // Sorted, so tests can compare without depending on the order in which the entries were found.
    // The order is by character value, with "Z" before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// ---- DialogAnswerer -----------------------------------------------------

DialogAnswerer::DialogAnswerer() {
    // The main window is itself a dialog and would otherwise be recorded and answered like a
    // message box. Only windows owned directly by the test owner are left out; a box owned by the
    // main window is still answered. A later IgnoreWhere call replaces this test.
    IgnoreWhere([](HWND window) {
        HWND owner = GetWindow(window, GW_OWNER);
        return owner && nvtest::ClassName(owner) == kOwnerClass;
    });
}

// ---- MainWindow ---------------------------------------------------------

MainWindow::MainWindow(const Options& options) {
    // A window class can be registered only once per process, while tests may create many
    // MainWindow objects.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kOwnerClass;
        RegisterClassW(&wc);
        registered = true;
    }
    m_owner = CreateWindowExW(0, kOwnerClass, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    m_dlg = std::make_unique<CPhoneBookDlg>();
    // The options are set before Create so that they are in place when the window is made.
    m_dlg->SetStartupOptions(CNvString(options.path.c_str()), options.fixedFile, options.readOnly);
    m_hwnd = m_dlg->Create(m_owner);
    ShowWindow(m_hwnd, SW_SHOW);
    PumpMessages();
}

// The dialog goes first: destroying an owner also destroys the windows it owns, which would take
// the window away from under a live CPhoneBookDlg.
MainWindow::~MainWindow() {
    m_dlg.reset();
    DestroyWindow(m_owner);
    PumpMessages();
}

bool MainWindow::ownerClosed() const {
    return GetPropW(m_owner, L"closed") != nullptr;
}

bool MainWindow::MenuEnabled(UINT command) const {
    const UINT state = GetMenuState(GetMenu(m_hwnd), command, MF_BYCOMMAND);
    // An unknown command yields -1 and counts as not enabled. The state is read as last set;
    // asking for it does not make the window update its menu.
    return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

std::wstring MainWindow::Title() const {
    return nvtest::WindowText(m_hwnd);
}

std::vector<std::wstring> MainWindow::Rows() const {
    HWND list = item(IDC_PHONEBOOK_LIST);
    std::vector<std::wstring> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        // Only the first column is read, and a text over 127 characters comes back cut.
        wchar_t text[128] = {};
        LVITEMW lvi = {};
        lvi.iSubItem = 0;
        lvi.pszText = text;
        lvi.cchTextMax = 128;
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&lvi));
        rows.push_back(text);
    }
    return rows;
}

void MainWindow::SelectRows(const std::vector<int>& rows) {
    HWND list = item(IDC_PHONEBOOK_LIST);
    LVITEMW lvi = {};
    lvi.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    lvi.state = 0;
    // Index -1 addresses every row, so the old selection and focus are cleared first. The narrower
    // mask afterwards selects the given rows without moving the focus; an empty list leaves
    // nothing selected.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&lvi));
    lvi.stateMask = LVIS_SELECTED;
    lvi.state = LVIS_SELECTED;
    for (int row : rows) SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&lvi));
    PumpMessages();
}

void MainWindow::Command(UINT command, WORD code) {
    // SendMessageW returns only when the handler is done. If that handler shows a modal dialog,
    // the call waits until it ends, so any particular answer must be queued beforehand.
    SendMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(command, code), 0);
    PumpMessages();
}

void MainWindow::TypeSearch(const wchar_t* text) {
    SetWindowTextW(item(IDC_SEARCH_BOX), text);
    PumpMessages();
}

void MainWindow::ClickColumn(int column) {
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = item(IDC_PHONEBOOK_LIST);
    click.hdr.idFrom = IDC_PHONEBOOK_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    // A column click concerns no row: the item is -1 and the column travels in iSubItem.
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageW(m_hwnd, WM_NOTIFY, IDC_PHONEBOOK_LIST, reinterpret_cast<LPARAM>(&click));
    PumpMessages();
}

void MainWindow::Drop(const std::vector<std::wstring>& files) {
    // Each name takes its length plus a terminator, and one more null closes the list: "a.txt" and
    // "b" need 1 + 6 + 2 = 9 characters.
    size_t chars = 1;
    for (const std::wstring& f : files) chars += f.size() + 1;
    // GHND zero-fills the block, so the terminators are already there and only the names are
    // copied.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(drop + 1);
    for (const std::wstring& f : files) {
        std::copy(f.begin(), f.end(), names);
        names += f.size() + 1;
    }
    GlobalUnlock(memory);
    // The memory is not freed here: by the rules of WM_DROPFILES, the receiver releases it with
    // DragFinish.
    SendMessageW(m_hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    PumpMessages();
}
