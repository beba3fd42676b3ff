// Times what the user waits for in the main window: filling the list from a
// search of a full book (1000 records) and of a narrow search (50 records),
// and sorting 1000 rows by a column.
#include "../BenchClock.h"
#include "controls/ListViewUIControl.h"
#include "model/CPhonebook.h"
#include "util/TextResourceLoader.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kDialog = 30101;
constexpr WORD kList = 1045;
constexpr int kRecords = 1000;
constexpr int kMatching = 50;
constexpr int kRounds = 9;

INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

struct Timing {
    double total;    // the call and painting its result
    double call;     // the call alone
};

// Medians of several rounds.
template <class F>
Timing Median(F&& round) {
    std::vector<double> totals, calls;
    for (int i = 0; i < kRounds; ++i) {
        double start = Now();
        round(i);
        double called = Now();
        Pump();
        double end = Now();
        totals.push_back(end - start);
        calls.push_back(called - start);
    }
    std::sort(totals.begin(), totals.end());
    std::sort(calls.begin(), calls.end());
    return {totals[totals.size() / 2], calls[calls.size() / 2]};
}

std::wstring TempBookPath() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"bench_model_" + std::to_wstring(GetCurrentProcessId()) + L".xpb";
}

}  // namespace

int main() {
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    if (!TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false)) {
        fprintf(stderr, "bench_model: no language pack beside the program\n");
        return 1;
    }
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialog), nullptr,
                                     DialogProc, 0);
    if (!dialog) {
        fprintf(stderr, "bench_model: cannot create the dialog\n");
        return 1;
    }
    ListViewUIControl list(kList);
    list.Attach(dialog);
    Pump();

    const std::wstring path = TempBookPath();
    DeleteFileW(path.c_str());
    int status = 0;
    {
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
            int n = (i * 7919) % kRecords;
            wchar_t name[32], fax[32], organisation[40], phone[32], email[48], mailbox[8];
            if (n < kMatching)
                swprintf(name, 32, L"Miller %03d", n);
            else
                swprintf(name, 32, L"Person %04d", n);
            swprintf(fax, 32, L"+49 (30) %06d", (n * 37) % 1000000);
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
        Timing refresh1000 = Median([&](int) { model.Refresh(true); });
        if (model.GetItemCount() != kRecords) {
            fprintf(stderr, "bench_model: full search shows %d rows\n", model.GetItemCount());
            status = 1;
        }
        Timing sort1000 = Median([&](int round) { model.SortActiveList(1 + round % 5); });

        // The database's share of a refresh: the engine search alone.
        EntryList found;
        double find1000 = Median([&](int) {
            model.GetDatabase().SetSearchText(L"");
            model.GetDatabase().FindEntries(found, true);
        }).call;

        model.SetSearchText(L"miller");
        Timing refresh50 = Median([&](int) { model.Refresh(true); });
        double find50 = Median([&](int) {
            model.GetDatabase().SetSearchText(L"miller");
            model.GetDatabase().FindEntries(found, true);
        }).call;
        if (model.GetItemCount() != kMatching) {
            fprintf(stderr, "bench_model: narrow search shows %d rows\n", model.GetItemCount());
            status = 1;
        }

        printf("model.book_setup_1000: %.0f ms\n", setup);
        printf("model.refresh_1000: %.1f ms\n", refresh1000.total);
        printf("model.refresh_50: %.1f ms\n", refresh50.total);
        printf("model.sort_1000: %.1f ms\n", sort1000.total);
        printf("model.refresh_1000 without painting: %.1f ms\n", refresh1000.call);
        printf("model.refresh_50 without painting: %.1f ms\n", refresh50.call);
        printf("model.sort_1000 without painting: %.1f ms\n", sort1000.call);
        printf("model.find_1000 (search only): %.1f ms\n", find1000);
        printf("model.find_50 (search only): %.1f ms\n", find50);
        fflush(stdout);
        model.Close();
    }
    DestroyWindow(dialog);
    DeleteFileW(path.c_str());
    return status;
}
