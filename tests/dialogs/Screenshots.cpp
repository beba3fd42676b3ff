// Scenes of the dialogs the main window's commands open, for
// scripts/screenshots-main, made in this process from the program's
// templates over the main window:
//   dialogs_screenshots BOOK OUTDIR [PREFIX]
// writes PREFIXentry and PREFIXnotice (the entry dialog, and its notice for
// an emptied name), PREFIXgroup and PREFIXadd-members (the group dialog and
// its add-members dialog), PREFIXexport and PREFIXimport (the import/export
// dialog in both modes), PREFIXimport-summary (the summary of an import
// that added only some records), PREFIXimport-header and PREFIXimport-vcard
// (the import's proposal and preview for an address book's export with a
// header row and for a file of vCards).
#include "SceneStage.h"
#include "resources/resource.h"
#include "util/Handles.h"

#include <commctrl.h>

#include <string>

namespace {

void Close(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// A file beside the book whose records are all refused by the demo book (a
// name it holds, a fax number with a letter), so the summary is the same on
// every run.
std::wstring WriteBeside(const std::wstring& book, const wchar_t* name, const std::string& bytes) {
    const std::wstring path = book.substr(0, book.find_last_of(L'\\') + 1) + name;
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file) WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return path;
}

std::wstring WriteRefusedRecords(const std::wstring& book) {
    return WriteBeside(book, L"refused.csv",
                       "Amara Okafor,+234 1 555 1234\r\nAna Souza,+55 11 5555 1234\r\nNew Contact,555 CALL ME\r\n");
}

// A mail program's export with a header row (UTF-8 with a mark, CR LF) and
// a file of vCards of three versions: every verdict of the preview, one of
// them a contact the demo book holds already.
std::wstring WriteHeaderRowFile(const std::wstring& book) {
    return WriteBeside(book, L"contacts.csv",
                       "\xef\xbb\xbf"
                       "First Name,Last Name,Company,Business Fax,Business Phone,Home Fax\r\n"
                       "Lena,Fischer,Fischer & S\xc3\xb6hne,+49 30 5555 0101,+49 30 5555 0100,\r\n"
                       "Amara,Okafor,,+234 1 555 1234,,\r\n"
                       "Mateo,Garc\xc3\xad"
                       "a,Hermanos Garc\xc3\xad"
                       "a,,+34 91 555 0199,\r\n"
                       "Sven,Olsen,,+47 22/55 12 34,,\r\n"
                       "Wei,Chen,Chen Trading,,,+86 10 5555 0123\r\n"
                       "Priya,Raman,Raman Consulting,+91 22 5555 0147,+91 22 5555 0140,\r\n");
}

std::wstring WriteVCardFile(const std::wstring& book) {
    return WriteBeside(book, L"contacts.vcf",
                       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Tanaka;Hiro\r\nFN:Hiro Tanaka\r\nORG:Tanaka Shoji\r\n"
                       "TEL;WORK;FAX:+81 3 5555 0188\r\nTEL;WORK;VOICE:+81 3 5555 0180\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Olivia Brown\r\nORG:Brown & Co.\r\n"
                       "TEL;TYPE=WORK,FAX:+44 20 5555 0166\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Noah Martin\r\n"
                       "TEL;VALUE=uri;TYPE=\"voice,work\":tel:+33-1-5555-0155\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Amara Okafor\r\nTEL;TYPE=FAX:+234 1 555 1234\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jos=C3=A9 Silva\r\n"
                       "TEL;FAX;HOME:+55 11 5555 0133\r\nEND:VCARD\r\n");
}

// The import dialog with the file chosen (typed and left, as a user would),
// its proposal in the boxes and its preview shown.
void ShootChosen(nvtest::SceneStage& stage, const wchar_t* name, const std::wstring& path) {
    stage.WhenDialogOpens([&stage, name, path](HWND transfer) {
        SetDlgItemTextW(transfer, IDC_TRANSFER_FILE, path.c_str());
        SendMessageW(transfer, WM_COMMAND, MAKEWPARAM(IDC_TRANSFER_FILE, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(GetDlgItem(transfer, IDC_TRANSFER_FILE)));
        stage.Shoot(name, {transfer});
        Close(transfer);
    });
    nvtest::SceneStage::Command(stage.Main(), IDM_FILE_IMPORT);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring refused = argc > 1 ? WriteRefusedRecords(argv[1]) : L"";
    const std::wstring headerRow = argc > 1 ? WriteHeaderRowFile(argv[1]) : L"";
    const std::wstring cards = argc > 1 ? WriteVCardFile(argv[1]) : L"";
    return nvtest::PlayScenes(argc, argv, L"dialogs_screenshots", [&](nvtest::SceneStage& stage) {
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

        ShootChosen(stage, L"import-header", headerRow);
        ShootChosen(stage, L"import-vcard", cards);

        // One contact twice, written two ways (the first run adds it; the
        // right-to-left run finds it in the book), then Find duplicates.
        wchar_t language[8] = {};
        GetEnvironmentVariableW(L"NV_UI_LANGUAGE", language, 8);
        if (std::wstring(language) != L"HEB") {
            stage.WhenDialogOpens([](HWND entry) {
                SetDlgItemTextW(entry, IDC_ENTRY_NAME, L"Lena Fischer");
                SetDlgItemTextW(entry, IDC_ENTRY_FAX, L"+49 30 5555 0101");
                SceneStage::Command(entry, IDOK);
            });
            SceneStage::Command(stage.Main(), IDM_EDIT_NEW_ENTRY);
            stage.WhenDialogOpens([](HWND entry) {
                SetDlgItemTextW(entry, IDC_ENTRY_NAME, L"lena fischer");
                SetDlgItemTextW(entry, IDC_ENTRY_FAX, L"+49 (0)30 5555-0101");
                SetDlgItemTextW(entry, IDC_ENTRY_ORGANISATION, L"Fischer & S\x00f6hne");
                SceneStage::Command(entry, IDOK);
            });
            stage.WhenDialogOpens([](HWND question) { SceneStage::Command(question, IDYES); });
            SceneStage::Command(stage.Main(), IDM_EDIT_NEW_ENTRY);
        }
        stage.WhenDialogOpens([&stage](HWND duplicates) {
            ListView_SetItemState(GetDlgItem(duplicates, IDC_DUP_RECORDS), 1, LVIS_SELECTED | LVIS_FOCUSED,
                                  LVIS_SELECTED | LVIS_FOCUSED);
            stage.Shoot(L"find-duplicates", {duplicates});
            Close(duplicates);
        });
        SceneStage::Command(stage.Main(), IDM_EDIT_FIND_DUPLICATES);
    });
}
