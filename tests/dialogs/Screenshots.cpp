// Scenes of the dialogs the main window's commands open, for
// scripts/screenshots-main, made in this process from the program's
// templates over the main window:
//   dialogs_screenshots BOOK OUTDIR [PREFIX]
// writes PREFIXentry and PREFIXnotice (the entry dialog, and its notice for
// an emptied name), PREFIXgroup and PREFIXadd-members (the group dialog and
// its add-members dialog), PREFIXexport and PREFIXimport (the import/export
// dialog in both modes) and PREFIXimport-summary (the summary of an import
// that added only some records).
#include "SceneStage.h"
#include "resources/resource.h"
#include "util/Handles.h"

#include <string>

namespace {

void Close(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// A file beside the book whose records are all refused by the demo book (a
// name it holds, a fax number with a letter), so the summary is the same on
// every run.
std::wstring WriteRefusedRecords(const std::wstring& book) {
    const std::wstring path = book.substr(0, book.find_last_of(L'\\') + 1) + L"refused.csv";
    const char records[] = "Amara Okafor,+234 1 555 1234\r\nAna Souza,+55 11 5555 1234\r\nNew Contact,555 CALL ME\r\n";
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file) WriteFile(file.get(), records, sizeof records - 1, &written, nullptr);
    return path;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring refused = argc > 1 ? WriteRefusedRecords(argv[1]) : L"";
    return nvtest::PlayScenes(argc, argv, L"dialogs_screenshots", [&refused](nvtest::SceneStage& stage) {
        using nvtest::SceneStage;
        stage.WhenDialogOpens([&stage](HWND entry) {
            stage.Shoot(L"entry", {entry});
            SetDlgItemTextW(entry, IDC_ENTRY_NAME, L"");
            SceneStage::Command(entry, IDOK);
            Close(entry);
        });
        stage.WhenDialogOpens([&stage](HWND notice) {
            stage.Shoot(L"notice", {GetWindow(notice, GW_OWNER), notice});
            Close(notice);
        });
        stage.SelectFirst(false);
        SceneStage::Command(stage.Main(), IDM_EDIT_PROPERTIES);

        stage.WhenDialogOpens([&stage](HWND group) {
            stage.Shoot(L"group", {group});
            SceneStage::Command(group, IDC_BTN_ADD_MEMBER);
            Close(group);
        });
        stage.WhenDialogOpens([&stage](HWND members) {
            stage.Shoot(L"add-members", {GetWindow(members, GW_OWNER), members});
            Close(members);
        });
        stage.SelectFirst(true);
        SceneStage::Command(stage.Main(), IDM_EDIT_PROPERTIES);

        stage.WhenDialogOpens([&stage](HWND transfer) {
            stage.Shoot(L"export", {transfer});
            Close(transfer);
        });
        SceneStage::Command(stage.Main(), IDM_FILE_EXPORT);

        stage.WhenDialogOpens([&stage, &refused](HWND transfer) {
            stage.Shoot(L"import", {transfer});
            SetDlgItemTextW(transfer, IDC_TRANSFER_FILE, refused.c_str());
            PostMessageW(transfer, WM_COMMAND, IDOK, 0);
        });
        stage.WhenDialogOpens([&stage](HWND summary) {
            stage.Shoot(L"import-summary", {GetWindow(summary, GW_OWNER), summary});
            SceneStage::Command(summary, IDC_MESSAGE_BUTTON);
        });
        SceneStage::Command(stage.Main(), IDM_FILE_IMPORT);
    });
}
