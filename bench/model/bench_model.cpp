// Times what the user waits for in the main window: filling the list from a
// search of a full book (1000 records) and of a narrow search (50 records,
// from a list of 50 and, as when typing, from a list of 1000),
// and sorting 1000 rows by a column. A refresh of 50 rows is also taken
// apart step by step, each step done by itself on the same list, to show
// where the time of a small refresh goes.
#include "../BareList.h"
#include "../BenchClock.h"
#include "../Samples.h"
#include "controls/ListViewUIControl.h"
#include "model/CPhonebook.h"
#include "storage/EntryTexts.h"
#include "util/TextResourceLoader.h"
#include "util/WaitCursor.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The list object is built with kList and attached to the dialog made from template kDialog, so
// the template must hold a list view under that id.
constexpr int kDialog = 30101;
constexpr WORD kList = 1045;
// Record numbers are taken modulo kRecords and the first kMatching of them get the shared surname,
// so the row checks below depend on both values.
constexpr int kRecords = 1000;
constexpr int kMatching = 50;
constexpr int kRounds = 11;

// The list whose notifications the dialog passes on, as the main window does.
ListViewUIControl* g_list = nullptr;

// g_list is null until the list is attached and again before the dialog is destroyed, so
// notifications sent outside that span are ignored. WM_NOTIFY still returns FALSE, which leaves it
// to the dialog's default handling.
INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && g_list) g_list->HandleNotify(message, wParam, reinterpret_cast<const NMHDR*>(lParam));
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Windows hands out WM_PAINT once the queue holds nothing more urgent, so emptying the queue also
// paints what a call has invalidated. The loop returns as soon as no message is left and does not
// wait for later ones.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

struct Timing {
    Samples total;  // the call and painting its result
    Samples call;   // the call alone
};

// Runs `round` kRounds times, passing the round's index. The clock is read once before Pump and
// once after it, so `call` leaves painting out and `total` takes it in. Work that should not be
// timed has to be done before calling Measure, since there is no hook between rounds.
template <class F>
Timing Measure(F&& round) {
    Timing timing;
    for (int i = 0; i < kRounds; ++i) {
        double start = Now();
        round(i);
        double called = Now();
        Pump();
        double end = Now();
        timing.total.Add(end - start);
        timing.call.Add(called - start);
    }
    return timing;
}

// The steps of a refresh, each timed by itself, in the order the model
// takes them.
struct Step {
    const char* name;
    Samples samples;
};

// Before each round the model fills the list with what `before` finds.
std::vector<Step> BreakDownRefresh(CPhonebook& model, ListViewUIControl& list, const wchar_t* searchText,
                                   const wchar_t* before) {
    std::vector<Step> steps;
    // The names are matched to the measurements by position: ten names for the ten lap() calls in
    // each round, in the same order. A step added or removed below needs the same change here, or
    // times land under the wrong name or past the end of the vector.
    for (const char* name : {"wait cursor", "search", "redraw off", "empty", "reserve", "columns", "rows", "sort",
                             "count+select", "redraw on"})
        steps.push_back(Step{name, Samples()});
    PhonebookDB& db = model.GetDatabase();
    EntryList found;
    for (int round = 0; round < kRounds; ++round) {
        model.SetSearchText(before);
        model.Refresh(true);
        // Painting the starting list here keeps it out of the first steps.
        Pump();
        size_t step = 0;
        double last = Now();
        // Each lap runs from the previous clock reading to this one, so the steps join without
        // gaps. The sample is stored after the clock is read, which puts that small cost into the
        // next step.
        auto lap = [&] {
            double now = Now();
            steps[step++].samples.Add(now - last);
            last = now;
        };
        { WaitCursor wait; }
        lap();
        db.SetSearchText(searchText);
        // `found` outlives the rounds and is handed to each search again; the rows below are built
        // from it.
        db.FindEntries(found, true);
        lap();
        list.SetRedraw(false);
        lap();
        list.DeleteAllItems();
        lap();
        list.ReserveItems(static_cast<int>(found.size()));
        lap();
        const int columns = list.GetColumnCount();
        lap();
        for (const PhonebookEntryPtr& entry : found) {
            const EntryTexts texts = TextsOfEntry(*entry);
            const int row = list.AppendItem(static_cast<LPARAM>(texts.id), false);
            // A group fills just its first column, while other entries fill as many columns as the
            // list reports.
            for (int column = 0; column < (texts.isGroup ? 1 : columns); ++column)
                list.SetItemText(row, column, texts[column], false);
        }
        lap();
        list.SortByColumn(0, false);
        lap();
        list.ClearSelection();
        list.SelectItem(0);
        lap();
        list.SetRedraw(true);
        lap();
        // The last lap is already taken, so this painting belongs to no step.
        Pump();
    }
    return steps;
}

// The sum adds the medians of the single steps. These may come from different rounds, so it need
// not equal the time of any one refresh.
void PrintBreakdown(const char* name, const std::vector<Step>& steps) {
    printf("%s breakdown (medians, ms):", name);
    double sum = 0;
    for (const Step& step : steps) {
        printf(" %s %.2f;", step.name, step.samples.Median());
        sum += step.samples.Median();
    }
    printf(" sum %.2f\n", sum);
    for (const Step& step : steps) {
        printf("  %s step %-13s %.2f ms (spread %.2f-%.2f)\n", name, step.name, step.samples.Median(),
               step.samples.Min(), step.samples.Max());
    }
}

// The control's own share of a refill after a full search: a bare
// owner-data list of the same size, styles and columns, told 1000 rows and
// then 50 with the flags the list object uses; only the second is timed.
Samples CountChangeOfBareList(HWND dialog, HWND model) {
    RECT rect = {};
    GetWindowRect(model, &rect);
    // The list's corners come in screen coordinates, but a child window is placed in its parent's
    // client coordinates. A RECT is laid out as two POINTs, hence the count of 2.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    HWND bare = CreateWindowExW(static_cast<DWORD>(GetWindowLongPtrW(model, GWL_EXSTYLE)), WC_LISTVIEWW, L"",
                                static_cast<DWORD>(GetWindowLongPtrW(model, GWL_STYLE)), rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, dialog, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    Samples samples;
    // Without a window the caller gets an empty set of samples.
    if (!bare) return samples;
    CopyListLook(model, bare, CPhonebook::kColumnCount);
    // With these flags the list view keeps its scroll position and does not repaint everything
    // when the count changes.
    const LPARAM flags = LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL;
    for (int round = 0; round < kRounds; ++round) {
        // Going back to 1000 rows and painting them happens before the clock starts, so each
        // sample covers one change from 1000 to 50.
        SendMessageW(bare, LVM_SETITEMCOUNT, kRecords, flags);
        Pump();
        const double start = Now();
        SendMessageW(bare, LVM_SETITEMCOUNT, kMatching, flags);
        samples.Add(Now() - start);
        Pump();
    }
    DestroyWindow(bare);
    return samples;
}

// The process id keeps the books of two simultaneous runs apart; process 1234 uses
// bench_model_1234.xpb. GetTempPathW ends its result with a backslash, so the name can follow
// directly.
std::wstring TempBookPath() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"bench_model_" + std::to_wstring(GetCurrentProcessId()) + L".xpb";
}

}  // namespace

int main() {
    // The list view class must be registered before a dialog holding such a control can be
    // created.
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    if (!TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false)) {
        fprintf(stderr, "bench_model: no language pack beside the program\n");
        return 1;
    }
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialog), nullptr, DialogProc, 0);
    if (!dialog) {
        fprintf(stderr, "bench_model: cannot create the dialog\n");
        return 1;
    }
    ListViewUIControl list(kList);
    list.Attach(dialog);
    g_list = &list;
    Pump();

    const std::wstring path = TempBookPath();
    DeleteFileW(path.c_str());
    // A wrong row count sets the status but lets the run go on, so the figures are still printed
    // and the exit code tells of the failure. Setup errors return at once.
    int status = 0;
    {
        // The model lives in this inner block so that it is gone before the dialog is destroyed
        // and the book's file deleted.
        CPhonebook model(dialog);
        if (!model.Create(path.c_str())) {
            fprintf(stderr, "bench_model: cannot create a book (engine missing?)\n");
            return 1;
        }
        model.AttachMainList(&list, CPhonebook::kFullLayout);

        // 1000 records in no particular order; 50 of them share a surname
        // that the narrow search finds.
        double setupStart = Now();
        for (int i = 0; i < kRecords; ++i) {
            // 7919 shares no factor with 1000, so n takes each value from 0 to 999 exactly once: i
            // = 0, 1, 2 give 0, 919, 838. That makes exactly 50 names with n below kMatching,
            // scattered through the order of adding.
            int n = (i * 7919) % kRecords;
            wchar_t name[32], fax[32], organisation[40], phone[32], email[48], mailbox[8];
            if (n < kMatching)
                swprintf(name, 32, L"Miller %03d", n);
            else
                swprintf(name, 32, L"Person %04d", n);
            swprintf(fax, 32, L"+49 (30) %06d", (n * 37) % 1000000);
            // The remainder gives 97 companies with 10 or 11 records each, so sorting by this
            // column meets many equal values.
            swprintf(organisation, 40, L"Company %03d", n % 97);
            swprintf(phone, 32, L"030 %05d", n);
            swprintf(email, 48, L"person%d@example.com", n);
            swprintf(mailbox, 8, L"%d", n % 50);
            int added = model.AddEntry(name, fax, organisation, phone, email, mailbox, false, false);
            if (added != 0) {
                fprintf(stderr, "bench_model: adding record %d gave status %d\n", i, added);
                return 1;
            }
        }
        double setup = Now() - setupStart;

        model.SetSearchText(L"");
        Timing refresh1000 = Measure([&](int) { model.Refresh(true); });
        // Makes sure the refresh just timed really produced the full list.
        if (model.GetItemCount() != kRecords) {
            fprintf(stderr, "bench_model: full search shows %d rows\n", model.GetItemCount());
            status = 1;
        }
        // The column changes with each round, so a round does not sort by the column the last one
        // used. Eleven rounds take columns 1 to 5 twice and then column 1 once more.
        Timing sort1000 = Measure([&](int round) { model.SortActiveList(1 + round % 5); });

        // The database's share of a refresh: the engine search alone.
        EntryList found;
        // This goes to the database directly and leaves the rows in `found`, so filling the list
        // has no part in it; `call` is kept because there is nothing to paint.
        Samples find1000 = Measure([&](int) {
                               model.GetDatabase().SetSearchText(L"");
                               model.GetDatabase().FindEntries(found, true);
                           }).call;

        model.SetSearchText(L"miller");
        // The search text is set before Measure, so setting it is not part of the time, whereas
        // the searches timed by themselves set it inside each round.
        Timing refresh50 = Measure([&](int) { model.Refresh(true); });
        Samples find50 = Measure([&](int) {
                             model.GetDatabase().SetSearchText(L"miller");
                             model.GetDatabase().FindEntries(found, true);
                         }).call;
        if (model.GetItemCount() != kMatching) {
            fprintf(stderr, "bench_model: narrow search shows %d rows\n", model.GetItemCount());
            status = 1;
        }

        // The common case while typing: the count changes with the refill.
        Timing refresh50From1000;
        // Measure cannot be used here, because the list has to be filled and painted with the wide
        // search before each round without being timed.
        for (int round = 0; round < kRounds; ++round) {
            model.SetSearchText(L"");
            model.Refresh(true);
            Pump();
            model.SetSearchText(L"miller");
            const double start = Now();
            model.Refresh(true);
            const double called = Now();
            Pump();
            refresh50From1000.call.Add(called - start);
            refresh50From1000.total.Add(Now() - start);
        }
        if (model.GetItemCount() != kMatching) {
            fprintf(stderr, "bench_model: narrow search after a full one shows %d rows\n", model.GetItemCount());
            status = 1;
        }

        // The first breakdown refills a list that already shows the same search; the second starts
        // each round from the other search text, so the row count changes.
        const std::vector<Step> steps = BreakDownRefresh(model, list, L"miller", L"miller");
        const std::vector<Step> stepsAfter1000 = BreakDownRefresh(model, list, L"miller", L"");
        // The breakdown writes its rows straight into the list, so the list itself is asked for
        // the count.
        if (list.GetItemCount() != kMatching) {
            fprintf(stderr, "bench_model: the step-by-step refresh shows %d rows\n", list.GetItemCount());
            status = 1;
        }

        printf("model.book_setup_1000: %.0f ms\n", setup);
        refresh1000.total.Print("model.refresh_1000");
        refresh50.total.Print("model.refresh_50");
        sort1000.total.Print("model.sort_1000");
        refresh1000.call.Print("model.refresh_1000 without painting");
        refresh50.call.Print("model.refresh_50 without painting");
        refresh50From1000.total.Print("model.refresh_50_after_1000");
        refresh50From1000.call.Print("model.refresh_50_after_1000 without painting");
        sort1000.call.Print("model.sort_1000 without painting");
        find1000.Print("model.find_1000 (search only)");
        find50.Print("model.find_50 (search only)");
        PrintBreakdown("model.refresh_50", steps);
        PrintBreakdown("model.refresh_50_after_1000", stepsAfter1000);
        // The bare list copies its size and look from the live list and is a child of the same
        // dialog, so this has to run while both still exist.
        CountChangeOfBareList(dialog, list.GetWindow())
            .Print("model.count_1000_to_50 of a bare list (the control alone; ours is in \"count+select\")");
        // Redirected output is buffered; flushing hands the figures over before the book is closed
        // and the windows go away.
        fflush(stdout);
        model.Close();
    }
    // Cleared first, because a list view still sends notifications to its parent while it is being
    // destroyed.
    g_list = nullptr;
    DestroyWindow(dialog);
    DeleteFileW(path.c_str());
    return status;
}
