// UI benchmark under Wine:
//   ui.start_1000           process start of the program with a 1000-record
//                           book until its list holds the rows and has been
//                           painted;
//   ui.start_empty_program  the same for the smallest Win32 program (shown
//                           and painted), to show Wine's own share;
//   ui.keystroke_1000       a key typed into the search box (WM_CHAR) until
//                           the list is refilled with 1000 rows and painted,
//                           GDI flushed; every step of the typing is checked
//                           to have narrowed the list to the search's count;
//   ui.keystroke_floor_1000 the list view's own floor, in the same process
//                           and rounds: a bare owner-data list view of the
//                           same size and columns, its count set to 1000 and
//                           painted.
#include "../BenchClock.h"
#include "../Samples.h"
#include "ProgramWindow.h"

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "storage/PhonebookDB.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const int kRecords = 1000;
const int kStartRuns = 7;
const int kKeystrokes = 11;
// Typed letter by letter, each narrowing the list; then taken back with
// Backspace, the last of which brings every row back.
const wchar_t kTyped[] = L"smith";

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool MakeBook(const std::wstring& path) {
    DeleteFileW(path.c_str());
    {
        PhonebookDB db;
        db.Initialize(nullptr, false);
        if (!db.Create(CNvString(path.c_str()), true)) return false;
        db.Close();
    }
    CPhonebook book(nullptr);
    if (!book.Open(CNvString(path.c_str()), false)) return false;
    for (int i = 0; i < kRecords; ++i) {
        CNvString name, fax, organisation, phone, email, mailbox;
        name.Format(L"Contact %04d %s", i, i % 3 ? L"Berger" : L"Smith");
        fax.Format(L"+49 30 %07d", 1000000 + i * 37);
        organisation.Format(L"Company %03d", i % 150);
        phone.Format(L"+49 30 %07d", 2000000 + i);
        email.Format(L"contact%04d@example.com", i);
        mailbox.Format(L"%d", i % 100);
        if (book.AddEntry(name, fax, organisation, phone, email, mailbox, false, false) != 0) return false;
    }
    return true;
}

// Starts the program and waits until `ready` finds it ready; returns the
// milliseconds from the start, or -1.
double TimeStart(const std::wstring& program, const std::wstring& arguments, const std::function<HWND(DWORD)>& ready) {
    const double start = Now();
    PROCESS_INFORMATION process = StartProgram(program, arguments);
    if (!process.hProcess) return -1;
    double elapsed = -1;
    HWND window = nullptr;
    while (Now() - start < 30000) {
        window = ready(process.dwProcessId);
        if (window) {
            elapsed = Now() - start;
            break;
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
        Sleep(1);
    }
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return elapsed;
}

// Painted: shown, and nothing of it waits to be painted.
bool IsPainted(HWND window) {
    return window && IsWindowVisible(window) && !GetUpdateRect(window, nullptr, FALSE);
}

Samples MeasureStart(const std::wstring& program, const std::wstring& arguments,
                     const std::function<HWND(DWORD)>& ready) {
    TimeStart(program, arguments, ready);  // warms the file cache
    Samples runs;
    for (int i = 0; i < kStartRuns; ++i) {
        const double ms = TimeStart(program, arguments, ready);
        if (ms < 0) return Samples();
        runs.Add(ms);
    }
    return runs;
}

// The floor: a bare owner-data report list view with the main list's
// size, styles and column widths, answering its texts from memory.
class FloorList {
public:
    // Placed at x, beside the main window, so that neither covers the other.
    FloorList(HWND model, int x) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = g_hInstance;
        wc.lpszClassName = L"BenchFloor";
        RegisterClassW(&wc);
        RECT rect = {};
        GetClientRect(model, &rect);
        m_parent = CreateWindowExW(0, L"BenchFloor", L"Floor", WS_POPUP | WS_VISIBLE, x, 0, rect.right + 20,
                                   rect.bottom + 20, nullptr, nullptr, g_hInstance, this);
        SetWindowLongPtrW(m_parent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(model, GWL_STYLE));
        m_list = CreateWindowExW(static_cast<DWORD>(GetWindowLongPtrW(model, GWL_EXSTYLE)), WC_LISTVIEWW, L"",
                                 style | LVS_OWNERDATA, 0, 0, rect.right, rect.bottom, m_parent, nullptr, g_hInstance,
                                 nullptr);
        SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, SendMessageW(model, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
        SendMessageW(m_list, WM_SETFONT, SendMessageW(model, WM_GETFONT, 0, 0), FALSE);
        for (int column = 0; column < CPhonebook::kColumnCount; ++column) {
            LVCOLUMNW lvc = {};
            lvc.mask = LVCF_TEXT | LVCF_WIDTH;
            lvc.cx = static_cast<int>(SendMessageW(model, LVM_GETCOLUMNWIDTH, column, 0));
            lvc.pszText = const_cast<wchar_t*>(L"Column");
            SendMessageW(m_list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&lvc));
        }
        for (int row = 0; row < kRecords; ++row) {
            wchar_t text[64];
            swprintf(text, 64, L"Contact %04d Berger", row);
            m_texts.push_back(text);
        }
    }
    ~FloorList() { DestroyWindow(m_parent); }
    HWND list() const { return m_list; }

    // Returns the time at which the count was set, before painting.
    double SetCount(int count) {
        SendMessageW(m_list, LVM_SETITEMCOUNT, count, 0);
        const double counted = Now();
        UpdateWindow(m_list);
        return counted;
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<FloorList*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_NOTIFY) {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
            if (info->hdr.code == LVN_GETDISPINFOW && (info->item.mask & LVIF_TEXT) && info->item.iItem >= 0 &&
                info->item.iItem < kRecords) {
                lstrcpynW(info->item.pszText, self->m_texts[static_cast<size_t>(info->item.iItem)].c_str(),
                          info->item.cchTextMax);
                return 0;
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_parent = nullptr;
    HWND m_list = nullptr;
    std::vector<std::wstring> m_texts;
};

// Rows the search finds in the book, found by a database of its own.
int SearchCount(PhonebookDB& db, const std::wstring& text) {
    EntryList found;
    db.SetSearchText(CNvString(text.c_str()));
    db.FindEntries(found, true);
    return static_cast<int>(found.size());
}

struct KeystrokeFigures {
    Samples ours;
    Samples oursKey;    // the key handled: box, search and refill of the list
    Samples oursPaint;  // then everything painted
    Samples floor;
    Samples floorCount;  // the count set
    Samples floorPaint;  // then painted
    Samples narrowing;   // one letter typed, the list narrowed and painted
    bool ok = false;
};

KeystrokeFigures MeasureKeystroke(const std::wstring& book) {
    KeystrokeFigures figures;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = g_hInstance;
    wc.lpszClassName = L"BenchOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, L"BenchOwner", L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                 g_hInstance, nullptr);
    PhonebookDB db;
    db.Initialize(nullptr, false);
    if (!db.Open(CNvString(book.c_str()), true)) {
        fprintf(stderr, "bench_ui: cannot open the book for the expected counts\n");
        return figures;
    }
    std::vector<int> expected;
    for (size_t typed = 1; typed < wcslen(kTyped) + 1; ++typed)
        expected.push_back(SearchCount(db, std::wstring(kTyped, typed)));
    {
        CPhoneBookDlg dlg;
        dlg.SetStartupOptions(CNvString(book.c_str()), false, false);
        HWND window = dlg.Create(owner);
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(window, SW_SHOW);
        Pump();
        RECT placed = {};
        GetWindowRect(window, &placed);
        HWND search = GetDlgItem(window, IDC_SEARCH_BOX);
        HWND list = GetDlgItem(window, IDC_PHONEBOOK_LIST);
        SetWindowTextW(search, L"");
        Pump();
        FloorList floor(list, placed.right);
        Pump();
        // A key as the user types it: the character reaches the box, then
        // whatever the program posted for it runs, then the list is painted
        // and everything drawn has left for the screen.
        auto type = [&](wchar_t ch) {
            SendMessageW(search, WM_CHAR, ch, 1);
            Pump();
            UpdateWindow(list);
            GdiFlush();
        };
        for (int round = 0; round < kKeystrokes; ++round) {
            for (size_t i = 0; kTyped[i]; ++i) {
                const double start = Now();
                type(kTyped[i]);
                const double elapsed = Now() - start;
                if (ListRowCount(window) != expected[i]) {
                    fprintf(stderr, "bench_ui: after typing %zu letters the list holds %d rows, not %d\n", i + 1,
                            ListRowCount(window), expected[i]);
                    return figures;
                }
                if (i == 0) figures.narrowing.Add(elapsed);
            }
            for (size_t i = wcslen(kTyped); i > 1; --i) type(L'\b');
            const double start = Now();
            SendMessageW(search, WM_CHAR, L'\b', 1);
            const double keyed = Now();
            Pump();
            UpdateWindow(list);
            GdiFlush();
            const double end = Now();
            figures.ours.Add(end - start);
            figures.oursKey.Add(keyed - start);
            figures.oursPaint.Add(end - keyed);
            if (ListRowCount(window) != kRecords) {
                fprintf(stderr, "bench_ui: the list holds %d rows, not %d\n", ListRowCount(window), kRecords);
                return figures;
            }
            // The floor's round, from a narrow list as ours.
            floor.SetCount(expected[0]);
            Pump();
            const double floorStart = Now();
            const double counted = floor.SetCount(kRecords);
            GdiFlush();
            const double floorEnd = Now();
            figures.floor.Add(floorEnd - floorStart);
            figures.floorCount.Add(counted - floorStart);
            figures.floorPaint.Add(floorEnd - counted);
            Pump();
        }
        DestroyWindow(window);
    }
    DestroyWindow(owner);
    figures.ok = true;
    return figures;
}

}  // namespace

int main() {
    g_hInstance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring book = std::wstring(temp) + L"nv-bench-ui-1000.xpb";
    if (!MakeBook(book)) {
        fprintf(stderr, "bench_ui: cannot create the 1000-record book\n");
        return 1;
    }

    const std::wstring folder = ExecutableFolder();
    const Samples start = MeasureStart(folder + L"NvPhoneBook.exe", L"-f \"" + book + L"\"", [](DWORD pid) {
        HWND window = FindMainWindow(pid);
        if (!window || ListRowCount(window) != kRecords) return static_cast<HWND>(nullptr);
        return IsPainted(GetDlgItem(window, kPhonebookListId)) ? window : nullptr;
    });
    const Samples empty = MeasureStart(folder + L"bench_ui_empty.exe", L"", [](DWORD pid) {
        HWND window = FindAnyWindow(pid);
        return IsPainted(window) ? window : nullptr;
    });
    const KeystrokeFigures keystroke = MeasureKeystroke(book);
    DeleteFileW(book.c_str());

    start.Print("ui.start_1000");
    empty.Print("ui.start_empty_program");
    if (start.Count() && empty.Count()) printf("ui.start ratio: %.2f\n", start.Median() / empty.Median());
    keystroke.ours.Print("ui.keystroke_1000");
    keystroke.floor.Print("ui.keystroke_floor_1000");
    if (keystroke.ok) printf("ui.keystroke ratio: %.2f\n", keystroke.ours.Median() / keystroke.floor.Median());
    keystroke.narrowing.Print("ui.keystroke_narrowing (one letter)");
    if (keystroke.ok)
        printf(
            "ui.keystroke_1000 breakdown (medians, ms): key and refill %.1f; painting %.1f | floor: count %.1f; "
            "painting %.1f\n",
            keystroke.oursKey.Median(), keystroke.oursPaint.Median(), keystroke.floorCount.Median(),
            keystroke.floorPaint.Median());
    return start.Count() && empty.Count() && keystroke.ok ? 0 : 1;
}
