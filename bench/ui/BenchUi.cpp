// UI benchmark under Wine:
//   ui.start_1000           process start of the program with a 1000-record
//                           book until its list holds the rows and has been
//                           painted;
//   ui.start_empty_program  the same for the smallest Win32 program (shown
//                           and painted), to show Wine's own share;
//   ui.start_list_program   the same for the smallest program with a window
//                           of the phone book's kind (owner, menu bar, search
//                           box, buttons, owner-data list of 1000 rows in six
//                           columns, common controls 6), so that Wine's share
//                           for such a window shows too;
//   ui.keystroke_1000       a key typed into the search box (WM_CHAR) until
//                           the list is refilled with 1000 rows and painted,
//                           GDI flushed; every step of the typing is checked
//                           to have narrowed the list to the search's count;
//   ui.start_1000 breakdown where that time goes, from a copy of this
//                           benchmark that starts as the program does, step
//                           by step, and reports the time of each;
//   ui.keystroke_floor_1000 the list view's own floor, in the same process
//                           and rounds: a bare owner-data list view of the
//                           same size and columns, its count set to 1000 and
//                           painted.
#include "../BareList.h"
#include "../BenchClock.h"
#include "../Samples.h"
#include "ProcessClock.h"
#include "ProgramWindow.h"

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "app/Startup.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "storage/PhonebookDB.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const int kRecords = 1000;
const int kStartRuns = 11;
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

BOOL CALLBACK DescribeWindow(HWND window, LPARAM pid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != static_cast<DWORD>(pid)) return TRUE;
    wchar_t name[64] = {}, title[128] = {};
    GetClassNameW(window, name, 64);
    GetWindowTextW(window, title, 128);
    fprintf(stderr, "bench_ui:   window %ls \"%ls\"%s\n", name, title, IsWindowVisible(window) ? " (shown)" : "");
    return TRUE;
}

// Starts the program and waits until `ready` finds it ready; returns the
// milliseconds from the start, or -1 after saying why.
double TimeStart(const std::wstring& program, const std::wstring& arguments, const std::function<HWND(DWORD)>& ready) {
    const double start = Now();
    PROCESS_INFORMATION process = StartProgram(program, arguments);
    if (!process.hProcess) {
        fprintf(stderr, "bench_ui: %ls did not start (error %lu)\n", program.c_str(), GetLastError());
        return -1;
    }
    double elapsed = -1;
    HWND window = nullptr;
    bool ended = false;
    while (Now() - start < 30000) {
        window = ready(process.dwProcessId);
        if (window) {
            elapsed = Now() - start;
            break;
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        Sleep(1);
    }
    if (!window) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        if (ended)
            fprintf(stderr, "bench_ui: %ls ended before it was ready, exit code 0x%lx\n", program.c_str(), code);
        else
            fprintf(stderr, "bench_ui: %ls not ready after 30 s; its windows:\n", program.c_str());
        if (!ended) EnumWindows(DescribeWindow, static_cast<LPARAM>(process.dwProcessId));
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

struct Start {
    std::wstring program;
    std::wstring arguments;
    std::function<HWND(DWORD)> ready;
    Samples runs;
};

// Starts the programs in turn, run after run, so that a change in the
// machine's load falls on all of them alike.
bool MeasureStarts(std::vector<Start>& starts) {
    for (Start& start : starts) TimeStart(start.program, start.arguments, start.ready);  // warms the file cache
    for (int i = 0; i < kStartRuns; ++i) {
        for (Start& start : starts) {
            // Under Wine a new process now and then fails before its own
            // code runs ("failed to map the shared user data"): such a start
            // is tried again, and told.
            double ms = TimeStart(start.program, start.arguments, start.ready);
            for (int retry = 0; ms < 0 && retry < 2; ++retry) {
                fprintf(stderr, "bench_ui: start tried again\n");
                ms = TimeStart(start.program, start.arguments, start.ready);
            }
            if (ms < 0) return false;
            start.runs.Add(ms);
        }
    }
    return true;
}

const wchar_t kStepsBookVariable[] = L"NV_BENCH_START_STEPS_BOOK";
const wchar_t kStepsOutputVariable[] = L"NV_BENCH_START_STEPS_OUTPUT";

// The steps of the program's start, in its order, each timed in a process
// of its own started for it (a copy of this benchmark). The engine and
// the book are taken first by themselves, so that the main window's step is
// the window's own work.
const char* const kStartSteps[] = {"process start to main", "language pack", "engine DLL",
                                   "book open and search",  "owner window",  "main window and fill",
                                   "shown and painted"};
constexpr size_t kStartStepCount = sizeof(kStartSteps) / sizeof(kStartSteps[0]);

int RunStartSteps(const std::wstring& book, const std::wstring& output) {
    std::vector<double> times;
    double last = MillisecondsSinceProcessStart();
    times.push_back(last);
    auto lap = [&] {
        const double now = MillisecondsSinceProcessStart();
        times.push_back(now - last);
        last = now;
    };
    LoadLanguageTexts(CNvString());
    g_appTitle = g_textLibrary.LoadStringW(IDS_APP_TITLE);
    lap();
    HMODULE engine = LoadLibraryW((ExecutableFolder() + L"nvfpd02.dll").c_str());
    lap();
    {
        PhonebookDB db;
        db.Initialize(nullptr, false);
        EntryList found;
        if (db.Open(CNvString(book.c_str()), false)) {
            db.SetSearchText(CNvString());
            db.FindEntries(found, true);
        }
    }
    lap();
    RegisterMainWindowClass(g_hInstance);
    CreateHiddenMainWindow(g_hInstance);
    lap();
    int status = 1;
    {
        CPhoneBookDlg dlg;
        dlg.SetStartupOptions(CNvString(book.c_str()), false, false);
        HWND window = dlg.Create(g_hHiddenWindow);
        lap();
        if (window) {
            ShowWindow(window, SW_SHOW);
            HWND list = GetDlgItem(window, kPhonebookListId);
            for (int round = 0; round < 1000 && !(IsPainted(list) && ListRowCount(window) == kRecords); ++round) {
                Pump();
                if (!IsPainted(list)) Sleep(1);
            }
            lap();
            status = IsPainted(list) ? 0 : 1;
            DestroyWindow(window);
        }
    }
    if (engine) FreeLibrary(engine);
    std::ofstream out(output.c_str());
    for (double time : times) out << time << "\n";
    return times.size() == kStartStepCount ? status : 1;
}

std::vector<Samples> MeasureStartSteps(const std::wstring& book) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring output = std::wstring(temp) + L"nv-bench-ui-steps.txt";
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::vector<Samples> steps(kStartStepCount + 1);
    for (int run = 0; run < kStartRuns + 1; ++run) {
        // The smallest program's own way to its first line, beside ours.
        PROCESS_INFORMATION empty = StartProgram(ExecutableFolder() + L"bench_ui_empty.exe", output);
        if (!empty.hProcess) return {};
        WaitForSingleObject(empty.hProcess, 30000);
        CloseHandle(empty.hThread);
        CloseHandle(empty.hProcess);
        {
            std::ifstream in(output.c_str());
            double reached = -1;
            if (!(in >> reached)) return {};
            if (run > 0) steps[kStartStepCount].Add(reached);
        }

        SetEnvironmentVariableW(kStepsBookVariable, book.c_str());
        SetEnvironmentVariableW(kStepsOutputVariable, output.c_str());
        PROCESS_INFORMATION process = StartProgram(self, L"");
        SetEnvironmentVariableW(kStepsBookVariable, nullptr);
        SetEnvironmentVariableW(kStepsOutputVariable, nullptr);
        if (!process.hProcess) return {};
        WaitForSingleObject(process.hProcess, 30000);
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (code != 0) return {};
        std::ifstream in(output.c_str());
        std::vector<double> times;
        for (double time; in >> time;) times.push_back(time);
        if (times.size() != kStartStepCount) return {};
        // The first run warms the file cache, as for ui.start_1000.
        if (run == 0) continue;
        for (size_t i = 0; i < kStartStepCount; ++i) steps[i].Add(times[i]);
    }
    DeleteFileW(output.c_str());
    return steps;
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
        CopyListLook(model, m_list, CPhonebook::kColumnCount);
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
        if (ListRowCount(window) != kRecords) {
            wchar_t title[256] = {};
            GetWindowTextW(window, title, 256);
            fprintf(stderr, "bench_ui: before typing the list holds %d rows, not %d; window \"%ls\"\n",
                    ListRowCount(window), kRecords, title);
            return figures;
        }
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
                    wchar_t title[256] = {}, typed[64] = {};
                    GetWindowTextW(window, title, 256);
                    GetWindowTextW(search, typed, 64);
                    fprintf(
                        stderr,
                        "bench_ui: after typing %zu letters (round %d, box \"%ls\") the list holds %d rows, not %d; "
                        "window \"%ls\"\n",
                        i + 1, round, typed, ListRowCount(window), expected[i], title);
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
    // The copy that starts as the program does is told the book and where to
    // write its times in its environment, so that it imports nothing the
    // program does not (a command-line parser would bring the shell).
    wchar_t stepsBook[MAX_PATH] = {}, stepsOutput[MAX_PATH] = {};
    if (GetEnvironmentVariableW(kStepsBookVariable, stepsBook, MAX_PATH) &&
        GetEnvironmentVariableW(kStepsOutputVariable, stepsOutput, MAX_PATH))
        return RunStartSteps(stepsBook, stepsOutput);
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
    std::vector<Start> starts = {
        {folder + L"NvPhoneBook.exe", L"-f \"" + book + L"\"",
         [](DWORD pid) {
             HWND window = FindMainWindow(pid);
             if (!window || ListRowCount(window) != kRecords) return static_cast<HWND>(nullptr);
             return IsPainted(GetDlgItem(window, kPhonebookListId)) ? window : nullptr;
         },
         Samples()},
        {folder + L"bench_ui_empty.exe", L"",
         [](DWORD pid) {
             HWND window = FindAnyWindow(pid);
             return IsPainted(window) ? window : nullptr;
         },
         Samples()},
        {folder + L"bench_ui_list.exe", L"",
         [](DWORD pid) {
             HWND window = FindWindowWithControl(pid, kPhonebookListId);
             if (!window || ListRowCount(window) != kRecords) return static_cast<HWND>(nullptr);
             return IsPainted(window) && IsPainted(GetDlgItem(window, kPhonebookListId)) ? window : nullptr;
         },
         Samples()},
    };
    const bool started = MeasureStarts(starts);
    const Samples& start = started ? starts[0].runs : Samples();
    const Samples& empty = started ? starts[1].runs : Samples();
    const Samples& listProgram = started ? starts[2].runs : Samples();
    const std::vector<Samples> startSteps = MeasureStartSteps(book);
    const KeystrokeFigures keystroke = MeasureKeystroke(book);
    DeleteFileW(book.c_str());

    start.Print("ui.start_1000");
    empty.Print("ui.start_empty_program");
    if (start.Count() && empty.Count()) printf("ui.start ratio: %.2f\n", start.Median() / empty.Median());
    listProgram.Print("ui.start_list_program");
    if (start.Count() && listProgram.Count())
        printf("ui.start ratio to the list program: %.2f\n", start.Median() / listProgram.Median());
    if (startSteps.empty()) {
        fprintf(stderr, "bench_ui: the step-by-step start failed\n");
    } else {
        printf("ui.start_1000 breakdown (medians of %zu, ms):", startSteps[0].Count());
        double sum = 0;
        for (size_t i = 0; i < kStartStepCount; ++i) {
            printf(" %s %.1f;", kStartSteps[i], startSteps[i].Median());
            sum += startSteps[i].Median();
        }
        printf(" sum %.1f\n", sum);
        for (size_t i = 0; i < kStartStepCount; ++i)
            printf("  ui.start_1000 step %-22s %.1f ms (spread %.1f-%.1f)\n", kStartSteps[i], startSteps[i].Median(),
                   startSteps[i].Min(), startSteps[i].Max());
        startSteps[kStartStepCount].Print("  ui.start_empty_program process start to main");
    }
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
    return start.Count() && empty.Count() && keystroke.ok && !startSteps.empty() ? 0 : 1;
}
