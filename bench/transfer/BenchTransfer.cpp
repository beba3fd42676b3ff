// Export and import of 1000 entries under Wine through the writer and reader
// behind the import/export dialog's OK (ExportToFile, ImportFromFile): the
// real engine, a book opened by the main window as the program opens it, the
// dialog's own field list and a real file. The import goes each time into a
// new, empty current-format book, all entries in one batch written through
// to the disk with one flush. Beside it, one durable add to that same book,
// timed before each import (and removed again), gives the ratio. Last, the
// choice of a 1000-record file with a header row in the import dialog, until
// its proposal is in the boxes and the preview painted. After each import
// the same list with every fax number changed is imported again with
// "Update entries already in the book": 1000 entries found by name and
// changed in one batch, against the same single add.
#include "../BenchClock.h"
#include "../Samples.h"
#include "Rows.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "storage/EntryTexts.h"
#include "transfer/CImportExportDlg.h"
#include "util/TextResourceLoader.h"

namespace {

constexpr int kRows = 1000;
constexpr int kExportSamples = 11;
constexpr int kImportSamples = 5;
constexpr int kDetectSamples = 11;

// wchar_t has 16 bits on Windows, so the UTF-16 text can be read in place up to its terminating
// zero.
CNvString Text(const std::u16string& text) {
    return CNvString(reinterpret_cast<const wchar_t*>(text.c_str()));
}

// The process id gives each run a folder of its own. The result ends in a backslash, so callers
// append bare file names.
std::wstring MakeFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    const std::wstring folder = std::wstring(base) + L"nvbench_transfer_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\";
}

// The model is local, so it is gone before the main window opens the same file. AddEntry reports
// success as 0, and the first other status gives up the whole book.
bool MakeBook(HWND owner, const std::wstring& path) {
    CPhonebook model(owner);
    if (!model.Create(CNvString(path.c_str()))) return false;
    for (const BenchRow& r : MakeBenchRows(kRows))
        if (model.AddEntry(Text(r.name), Text(r.fax), Text(r.organisation), Text(r.phone), Text(r.email),
                           Text(r.mailbox), false, false) != 0)
            return false;
    return true;
}

// The file's bytes with every `from` replaced by `to` (of the same length),
// written to `target`.
bool WriteReplaced(const std::wstring& source, const std::wstring& target, const std::string& from,
                   const std::string& to) {
    std::string bytes;
    if (FILE* in = _wfopen(source.c_str(), L"rb")) {
        char block[4096];
        for (size_t n; (n = fread(block, 1, sizeof block, in)) > 0;) bytes.append(block, n);
        fclose(in);
    }
    if (bytes.empty()) return false;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
    FILE* out = _wfopen(target.c_str(), L"wb");
    if (!out) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return fclose(out) == 0 && written;
}

// Returns -1 when the file cannot be queried, so the caller's test for a size above zero catches a
// missing file as well as an empty one. The high half is widened before the shift, or its bits
// would be lost.
long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int main() {
    g_hInstance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
    g_appTitle = TextResourceLoader::LoadStringW(IDS_APP_TITLE);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = g_hInstance;
    wc.lpszClassName = L"BenchOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                 g_hInstance, nullptr);
    const std::wstring folder = MakeFolder();
    const std::wstring book = folder + L"book.xpb";
    const std::wstring file = folder + L"entries.csv";
    if (!MakeBook(owner, book)) {
        fprintf(stderr, "bench_transfer: cannot make the book of %d entries\n", kRows);
        return 1;
    }

    Samples exported, imported, updated, addOne, detected;
    int status = 0;
    {
        CPhoneBookDlg main;
        main.SetStartupOptions(CNvString(book.c_str()), false, false);
        HWND window = main.Create(owner);
        CPhonebook* model = main.GetPhonebook();
        if (!window || !model || model->GetItemCount() != kRows) {
            fprintf(stderr, "bench_transfer: the main window did not show the book\n");
            return 1;
        }

        CImportExportDlg exportDialog;
        exportDialog.SetPhonebook(model);
        exportDialog.SetMode(CImportExportDlg::kExport);
        if (!exportDialog.Create(window)) return 1;
        for (int i = 0; i < kExportSamples && status == 0; ++i) {
            DeleteFileW(file.c_str());  // an existing target would be asked about
            const double start = Now();
            const bool done = exportDialog.ExportToFile(CNvString(file.c_str()));
            exported.Add(Now() - start);
            if (!done || FileSize(file) <= 0) status = 1;
        }
        if (status) fprintf(stderr, "bench_transfer: the export failed\n");
        // Every fax number (and no phone number: those start with 2) changed.
        const std::wstring changed = folder + L"changed.csv";
        if (status == 0 && !WriteReplaced(file, changed, "+49 30 1", "+49 30 9")) {
            fprintf(stderr, "bench_transfer: cannot write the changed list\n");
            status = 1;
        }

        CImportExportDlg importDialog;
        importDialog.SetPhonebook(model);
        importDialog.SetMode(CImportExportDlg::kImport);
        if (!importDialog.Create(window)) return 1;
        for (int i = 0; i < kImportSamples && status == 0; ++i) {
            const std::wstring target = folder + L"import" + std::to_wstring(i) + L".xpb";
            if (!model->Create(CNvString(target.c_str()))) {
                fprintf(stderr, "bench_transfer: cannot create an empty book\n");
                status = 1;
                break;
            }
            model->Refresh(true);
            PhonebookDB& database = model->GetDatabase();
            const bool probed = database.WithRecord([&](auto* record) {
                record->kind = PB_KIND_ENTRY;
                EntryTexts probe;
                probe[kColumnName] = L"Bench probe";
                probe[kColumnFax] = L"1";
                PutTexts(record, probe);
                const double at = Now();
                const int added = database.AddEntry(record, false);
                addOne.Add(Now() - at);
                return added == 0 && database.RemoveEntry(record->id) == 0;
            });
            if (!probed) {
                fprintf(stderr, "bench_transfer: the single add failed\n");
                status = 1;
                break;
            }
            const double start = Now();
            const bool done = importDialog.ImportFromFile(CNvString(file.c_str()));
            imported.Add(Now() - start);
            model->Refresh(true);
            if (!done || importDialog.GetCounters().added != kRows || model->GetItemCount() != kRows) {
                fprintf(stderr, "bench_transfer: the import added %d of %d entries\n", importDialog.GetCounters().added,
                        kRows);
                status = 1;
            }
            if (status) break;
            CheckDlgButton(importDialog.GetWindow(), IDC_TRANSFER_UPDATE, BST_CHECKED);
            const double again = Now();
            const bool redone = importDialog.ImportFromFile(CNvString(changed.c_str()));
            updated.Add(Now() - again);
            CheckDlgButton(importDialog.GetWindow(), IDC_TRANSFER_UPDATE, BST_UNCHECKED);
            model->Refresh(true);
            if (!redone || importDialog.GetCounters().updated != kRows || model->GetItemCount() != kRows) {
                fprintf(stderr, "bench_transfer: the update changed %d of %d entries\n",
                        importDialog.GetCounters().updated, kRows);
                status = 1;
            }
        }

        // Two files, so every choice is of another file and proposed anew.
        const std::wstring chosen[2] = {folder + L"header-a.csv", folder + L"header-b.csv"};
        CheckDlgButton(exportDialog.GetWindow(), IDC_TRANSFER_HEADER, BST_CHECKED);
        for (const std::wstring& path : chosen)
            if (status == 0 && !exportDialog.ExportToFile(CNvString(path.c_str()))) status = 1;
        const std::wstring empty = folder + L"detect.xpb";
        if (status == 0 && !model->Create(CNvString(empty.c_str()))) status = 1;
        model->Refresh(true);
        CImportExportDlg chooser;
        chooser.SetPhonebook(model);
        chooser.SetMode(CImportExportDlg::kImport);
        HWND dialog = status == 0 ? chooser.Create(window) : nullptr;
        if (dialog) ShowWindow(dialog, SW_SHOW);
        HWND preview = dialog ? GetDlgItem(dialog, IDC_TRANSFER_PREVIEW) : nullptr;
        for (int i = 0; i < kDetectSamples && preview; ++i) {
            const double start = Now();
            SetDlgItemTextW(dialog, IDC_TRANSFER_FILE, chosen[i % 2].c_str());
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_TRANSFER_FILE, EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_TRANSFER_FILE)));
            UpdateWindow(dialog);
            UpdateWindow(preview);
            detected.Add(Now() - start);
            if (SendMessageW(preview, LVM_GETITEMCOUNT, 0, 0) != 20) {
                fprintf(stderr, "bench_transfer: the preview shows %d rows, expected 20\n",
                        static_cast<int>(SendMessageW(preview, LVM_GETITEMCOUNT, 0, 0)));
                status = 1;
                break;
            }
        }
        if (!preview) {
            fprintf(stderr, "bench_transfer: no import dialog to choose a file in\n");
            status = 1;
        }
        model->Close();
    }
    DestroyWindow(owner);

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            DeleteFileW((folder + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());

    if (status) return status;
    exported.Print("transfer.export_1000");
    imported.Print("transfer.import_1000");
    updated.Print("transfer.import_update_1000");
    addOne.Print("transfer.add_one", 3);
    detected.Print("transfer.detect_1000");
    printf("transfer.import_1000 ratio to one add: %.1f\n", imported.Median() / addOne.Median());
    printf("transfer.import_update_1000 ratio to one add: %.1f\n", updated.Median() / addOne.Median());
    return 0;
}
