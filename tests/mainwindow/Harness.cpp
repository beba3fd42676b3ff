/*
 * Drives the real main window inside the test process. Input is sent to it as messages, and the
 * queue is then pumped so that posted follow-up work is done before a test looks at the result.
 * Modal windows would block such a send, so a hook notices them and a timer answers them from
 * within their own message loop. Test books are written and read back through the program's own
 * storage classes, in folders that are deleted afterwards.
 */
#include "Harness.h"

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "storage/PhonebookDB.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>

namespace {

// Also the mark by which CbtProc tells the main window from the dialogs it should answer.
const wchar_t kOwnerClass[] = L"NvTestOwner";

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Reserves one character more than the length for the closing zero and cuts it off again: "owner"
// needs a buffer of 6 and comes back with 5 characters.
std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(length);
    return text;
}

// Swallows WM_CLOSE and leaves a window property instead, so the owner stays alive and
// ownerClosed() can still ask it.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        SetPropW(window, L"closed", reinterpret_cast<HANDLE>(1));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The hook and timer callbacks carry no user pointer and find the object here, so only one
// DialogAnswerer may exist at a time.
DialogAnswerer* g_answerer = nullptr;

}  // namespace

// Returns as soon as the queue is empty; it does not wait for timers that are not yet due.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::wstring LoadText(UINT id) {
    return TextResourceLoader::LoadStringW(id).str();
}

// ---- TempFolder ---------------------------------------------------------

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    wchar_t name[MAX_PATH];
    // The temp path already ends with a backslash. The process id keeps parallel runs apart, the
    // counter keeps folders within one run apart, as in "nvmain-4242-1" and "nvmain-4242-2".
    swprintf(name, MAX_PATH, L"%lsnvmain-%lu-%d", base, GetCurrentProcessId(), ++counter);
    m_path = name;
    CreateDirectoryW(m_path.c_str(), nullptr);
}

TempFolder::~TempFolder() {
    std::wstring from = m_path;
    from.push_back(L'\0');  // the list of paths ends with two zeros
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

// ---- Books --------------------------------------------------------------

void MakeBook(const std::wstring& path, bool currentFormat, const std::vector<BookEntry>& entries) {
    {
        // The inner block closes and destroys this database object before CPhonebook opens the
        // same file.
        PhonebookDB db;
        db.Initialize(nullptr, false);
        if (!db.Create(CNvString(path.c_str()), currentFormat)) {
            fprintf(stderr, "cannot create test book %ls\n", path.c_str());
            return;
        }
        db.Close();
    }
    CPhonebook book(nullptr);
    book.Open(CNvString(path.c_str()), false);
    for (const BookEntry& e : entries) book.AddEntry(e.name, e.fax, L"", L"", L"", L"", false, false);
    book.Close();
}

std::vector<std::wstring> NamesInBook(const std::wstring& path) {
    std::vector<std::wstring> names;
    PhonebookDB db;
    db.Initialize(nullptr, false);
    // A book that cannot be opened yields an empty list, the same as a book without names.
    if (!db.Open(CNvString(path.c_str()), true)) return names;
    db.SetSearchText(CNvString());
    EntryList found;
    db.FindEntries(found, true);
    for (const PhonebookEntryPtr& e : found)
        if (e) names.push_back(e->name);
    db.Close();
    // Sorted so that expectations do not depend on the storage order.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- DialogAnswerer -----------------------------------------------------

DialogAnswerer::DialogAnswerer() {
    g_answerer = this;
    m_hook = SetWindowsHookExW(WH_CBT, &DialogAnswerer::CbtProc, nullptr, GetCurrentThreadId());
}

DialogAnswerer::~DialogAnswerer() {
    // Unhooked before the pointer is cleared; a timer still pending after that finds a null
    // g_answerer and does nothing.
    UnhookWindowsHookEx(m_hook);
    g_answerer = nullptr;
}

LRESULT CALLBACK DialogAnswerer::CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    DialogAnswerer* self = g_answerer;
    if (code == HCBT_ACTIVATE && self) {
        HWND window = reinterpret_cast<HWND>(wParam);
        HWND owner = GetWindow(window, GW_OWNER);
        // Static, so it covers all answerers of the run. A dialog is activated again when a box
        // above it closes, and without this list it would use up a second answer.
        static std::vector<HWND> seen;
        // The main window is a dialog of class #32770 too, but its owner has the test's owner
        // class, so it is left alone.
        const bool isMain = owner && ClassOf(owner) == kOwnerClass;
        if (ClassOf(window) == L"#32770" && !isMain && std::find(seen.begin(), seen.end(), window) == seen.end()) {
            seen.push_back(window);
            self->m_waiting.push_back(window);
            // Answer from the modal loop, once the window is fully up.
            SetTimer(nullptr, 0, 30, &DialogAnswerer::OnTimer);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK DialogAnswerer::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    // SetTimer repeats until killed, and each dialog started its own timer.
    KillTimer(nullptr, id);
    DialogAnswerer* self = g_answerer;
    if (!self) return;
    std::vector<HWND> waiting;
    // Emptied into a local list first, because an answer may open another window, and the hook
    // would then add to m_waiting during the loop.
    waiting.swap(self->m_waiting);
    for (HWND window : waiting) {
        if (!IsWindow(window)) continue;
        Shown shown;
        shown.caption = TextOf(window);
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (ClassOf(child) != L"Static") continue;
            const std::wstring text = TextOf(child);
            if (text.empty()) continue;
            if (!shown.text.empty()) shown.text += L"\n";
            shown.text += text;
        }
        self->m_shown.push_back(shown);
        // The index moves on and the answer is copied before the call, so an answer that opens a
        // further window or queues more answers does not disturb this one.
        if (self->m_next < self->m_answers.size()) {
            Answer answer = self->m_answers[self->m_next++];
            answer(window);
        } else {
            // Not expected by the test: close it so the test goes on and
            // fails on what it finds.
            PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
}

DialogAnswerer::Answer DialogAnswerer::Press(int button) {
    // Posted, not sent, so the timer callback returns before the dialog starts to close.
    return [button](HWND dialog) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); };
}

DialogAnswerer::Answer DialogAnswerer::Close() {
    return [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); };
}

DialogAnswerer::Answer DialogAnswerer::ChooseFile(const std::wstring& path) {
    return [path](HWND dialog) {
        // The name box is an edit in older dialogs and a combo box with an
        // edit in explorer-style ones.
        SetDlgItemTextW(dialog, cmb13, path.c_str());
        SetDlgItemTextW(dialog, edt1, path.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
}

// ---- MainWindow ---------------------------------------------------------

MainWindow::MainWindow(const Options& options) {
    // A window class can be registered once per process, while each test makes its own MainWindow.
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
    // Set before Create so that the options are in place when the window is built.
    m_dlg->SetStartupOptions(CNvString(options.path.c_str()), options.fixedFile, options.readOnly);
    m_hwnd = m_dlg->Create(m_owner);
    ShowWindow(m_hwnd, SW_SHOW);
    PumpMessages();
}

MainWindow::~MainWindow() {
    // The dialog object goes first: destroying the owner also destroys the windows it owns, which
    // would take the window away under a live object.
    m_dlg.reset();
    DestroyWindow(m_owner);
    PumpMessages();
}

bool MainWindow::ownerClosed() const {
    return GetPropW(m_owner, L"closed") != nullptr;
}

bool MainWindow::MenuEnabled(UINT command) const {
    // GetMenuState answers -1 for a command that is not in the menu, so a missing item counts as
    // not enabled.
    const UINT state = GetMenuState(GetMenu(m_hwnd), command, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

std::wstring MainWindow::Title() const {
    return TextOf(m_hwnd);
}

std::vector<std::wstring> MainWindow::Rows() const {
    HWND list = item(IDC_PHONEBOOK_LIST);
    std::vector<std::wstring> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        // Holds 127 characters and the closing zero; longer texts come back cut.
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
    // Index -1 addresses all rows, so the old selection and focus are cleared first; an empty list
    // of rows leaves nothing selected.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&lvi));
    lvi.stateMask = LVIS_SELECTED;
    lvi.state = LVIS_SELECTED;
    for (int row : rows) SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&lvi));
    PumpMessages();
}

void MainWindow::Command(UINT command, WORD code) {
    // Sent, so it returns only after the handler has finished, including any modal dialog it
    // opened; answers must be queued before the call.
    SendMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(command, code), 0);
    PumpMessages();
}

void MainWindow::TypeSearch(const wchar_t* text) {
    SetWindowTextW(item(IDC_SEARCH_BOX), text);
    PumpMessages();
}

void MainWindow::ClickColumn(int column) {
    // Imitates the notification a list view sends for a header click, where iItem is -1 and
    // iSubItem is the column.
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = item(IDC_PHONEBOOK_LIST);
    click.hdr.idFrom = IDC_PHONEBOOK_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageW(m_hwnd, WM_NOTIFY, IDC_PHONEBOOK_LIST, reinterpret_cast<LPARAM>(&click));
    PumpMessages();
}

void MainWindow::Drop(const std::vector<std::wstring>& files) {
    // Each name takes its length plus a zero, and the list ends with one more zero: "a.pb" and
    // "bc.pb" need 1 + 5 + 6 = 12 characters.
    size_t chars = 1;
    for (const std::wstring& f : files) chars += f.size() + 1;
    // GHND fills the block with zeros, so the loop below copies only the characters and the
    // terminators are already there.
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
    // By the shell's drop protocol the receiver frees the block with DragFinish, so it is not
    // freed here.
    SendMessageW(m_hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    PumpMessages();
}
