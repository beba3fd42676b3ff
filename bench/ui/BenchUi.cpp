// UI benchmark under Wine:
//   ui.start_1000          process start of the program with a 1000-record
//                          book until its list holds the rows, window shown;
//   ui.start_empty_program the same for the smallest Win32 program, to show
//                          Wine's own share;
//   ui.keystroke_1000      a change of the search box until the list is
//                          refilled with 1000 rows and painted.
#include "../BenchClock.h"
#include "ProgramWindow.h"

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "storage/PhonebookDB.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const int kRecords = 1000;
const int kStartRuns = 5;
const int kKeystrokes = 20;

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
double TimeStart(const std::wstring& program, const std::wstring& arguments,
                 const std::function<HWND(DWORD)>& ready) {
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

double MeasureStart(const std::wstring& program, const std::wstring& arguments,
                    const std::function<HWND(DWORD)>& ready) {
    TimeStart(program, arguments, ready);  // warms the file cache
    std::vector<double> runs;
    for (int i = 0; i < kStartRuns; ++i) {
        const double ms = TimeStart(program, arguments, ready);
        if (ms < 0) return -1;
        runs.push_back(ms);
    }
    return Median(runs);
}

double MeasureKeystroke(const std::wstring& book) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = g_hInstance;
    wc.lpszClassName = L"BenchOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, L"BenchOwner", L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                 g_hInstance, nullptr);
    std::vector<double> times;
    {
        CPhoneBookDlg dlg;
        dlg.SetStartupOptions(CNvString(book.c_str()), false, false);
        HWND window = dlg.Create(owner);
        ShowWindow(window, SW_SHOW);
        Pump();
        HWND search = GetDlgItem(window, IDC_SEARCH_BOX);
        HWND list = GetDlgItem(window, IDC_PHONEBOOK_LIST);
        // Every other change narrows the list to about a third, every other
        // one brings all rows back: the refill measured is the full one.
        for (int i = 0; i < 2 * kKeystrokes; ++i) {
            const bool full = i % 2 == 1;
            const double start = Now();
            SetWindowTextW(search, full ? L"" : L"smith");
            UpdateWindow(list);
            const double elapsed = Now() - start;
            Pump();
            if (!full) continue;
            if (ListRowCount(window) != kRecords) {
                fprintf(stderr, "bench_ui: the list holds %d rows, not %d\n", ListRowCount(window), kRecords);
                return -1;
            }
            times.push_back(elapsed);
        }
    }
    DestroyWindow(owner);
    return Median(times);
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
    const double start = MeasureStart(folder + L"NvPhoneBook.exe", L"-f \"" + book + L"\"", [](DWORD pid) {
        HWND window = FindMainWindow(pid);
        return window && ListRowCount(window) == kRecords ? window : nullptr;
    });
    const double empty = MeasureStart(folder + L"bench_ui_empty.exe", L"", [](DWORD pid) { return FindAnyWindow(pid); });
    const double keystroke = MeasureKeystroke(book);
    DeleteFileW(book.c_str());

    printf("ui.start_1000: %.0f ms\n", start);
    printf("ui.start_empty_program: %.0f ms\n", empty);
    printf("ui.keystroke_1000: %.1f ms\n", keystroke);
    return start < 0 || empty < 0 || keystroke < 0 ? 1 : 0;
}
