/*
 * Opens the program's windows one after another in a given language and hands each to a visitor
 * together with its template id. VisitEveryWindow queues the answers to the coming dialogs first
 * and then gives the command that opens them; each answer visits its dialog, acts on it and closes
 * it. TemplateOf finds the id from the controls a window holds, and ProgramTemplates lists the ids
 * in the executable, so that a test can compare the two.
 */
#include "Scenes.h"

#include "Harness.h"

#include "app/CActivityDlg.h"
#include "app/CPhoneBookDlg.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

bool Has(HWND window, int control, const wchar_t* className) {
    HWND child = GetDlgItem(window, control);
    return child && nvtest::ClassName(child) == className;
}

// Posted, not sent, so the dialog ends from its own message loop after the calling code has
// returned.
void Close(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// A click on a button of a running dialog, answered before it returns.
void Click(HWND dialog, int control) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, control)));
}

std::wstring WriteFile(const std::wstring& path, const std::string& bytes) {
    nvtest::WriteFileBytes(path, bytes);
    return path;
}

// The busy dialog runs on a thread of its own.
void VisitActivity(HWND owner, const wchar_t* message, const SceneVisitor& visit) {
    // The dialog's thread needs time to bring it up, so the handle is asked for again on every
    // turn and may be null at first. Pumping meanwhile keeps the owner, a window of this thread,
    // answering messages.
    CActivityDlg activity(owner, 0);
    activity.Start(L"Converting", message, 0, 200);
    HWND dialog = nullptr;
    nvtest::PumpUntil([&] {
        dialog = activity.GetDialogWindow();
        return dialog && IsWindowVisible(dialog);
    });
    if (dialog)
        visit(dialog, TemplateOf(dialog));
    else
        ADD_FAILURE() << "the busy dialog did not come up";
    activity.Stop();
}

}  // namespace

// Knows a window by one telling control, matched by id and class together. The first matching row
// wins, so the order of the rows counts for a window that holds the controls of two. The result is
// 0 when no row matches.
UINT TemplateOf(HWND window) {
    const bool mirrored = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    const struct {
        int control;
        const wchar_t* className;
        UINT normal, twin;
    } kinds[] = {
        {IDC_PHONEBOOK_LIST, WC_LISTVIEWW, IDD_MAIN_WINDOW, IDD_MAIN_WINDOW_RTL},
        {IDC_ABOUT_PICTURE, WC_STATICW, IDD_ABOUT, IDD_ABOUT_RTL},
        {IDC_ENTRY_NAME, WC_EDITW, IDD_ENTRY, IDD_ENTRY_RTL},
        {IDC_NOTICE_TEXT, WC_EDITW, IDD_NOTICE, IDD_NOTICE_RTL},
        {IDC_GROUP_NAME, WC_EDITW, IDD_GROUP, IDD_GROUP_RTL},
        {IDC_CANDIDATES, WC_LISTVIEWW, IDD_ADD_MEMBERS, IDD_ADD_MEMBERS_RTL},
        {IDC_TRANSFER_FILE, WC_EDITW, IDD_IMPORT_EXPORT, IDD_IMPORT_EXPORT_RTL},
        {IDC_MESSAGE_TEXT, WC_STATICW, IDD_MESSAGE_DIALOG, IDD_MESSAGE_DIALOG_RTL},
        {IDC_CONVERT_PICTURE, WC_STATICW, IDD_CONVERT_PHONEBOOK, IDD_CONVERT_PHONEBOOK_RTL},
        {IDC_ACTIVITY_MESSAGE, WC_STATICW, IDD_ACTIVITY_MESSAGE, IDD_ACTIVITY_MESSAGE_RTL},
        {IDC_ACTIVITY_PROGRESS, PROGRESS_CLASSW, IDD_ACTIVITY, IDD_ACTIVITY_RTL},
    };
    for (const auto& kind : kinds)
        if (Has(window, kind.control, kind.className)) return mirrored ? kind.twin : kind.normal;
    return 0;
}

namespace {
BOOL CALLBACK AddTemplate(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    // A resource may be named by a string instead of a number; such a name is a real pointer and
    // cannot be turned into an id. TRUE keeps the enumeration going.
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::set<UINT>*>(found)->insert(static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
    return TRUE;
}
}  // namespace

std::set<UINT> ProgramTemplates() {
    std::set<UINT> templates;
    EnumResourceNamesW(GetModuleHandleW(nullptr), RT_DIALOG, AddTemplate, reinterpret_cast<LONG_PTR>(&templates));
    return templates;
}

std::set<UINT> VisitEveryWindow(const wchar_t* language, const SceneVisitor& visit) {
    // Declared first and so destroyed last: the language outlasts the main window, and so does the
    // folder with the open book.
    nvtest::ScopedLanguage pack(language);
    std::set<UINT> seen;
    const SceneVisitor record = [&](HWND window, UINT templateId) {
        seen.insert(templateId);
        visit(window, templateId);
    };
    // The returned answer keeps record by reference, so it must run before VisitEveryWindow
    // returns. It copies then, which is a parameter and gone by that time.
    auto visitThen = [&](std::function<void(HWND)> then) {
        return [&record, then](HWND dialog) {
            record(dialog, TemplateOf(dialog));
            then(dialog);
        };
    };

    TempFolder folder;
    const std::wstring book = folder.File(L"book.xpb");
    // The scenes pick records by row: 0 is Ann Lee, an entry, and 2 is Team, the group.
    MakeBook(book, true, {{L"Ann Lee", L"555 1234"}, {L"Bob Hart", L"555 9876"}, {L"Team", L""}});
    DialogAnswerer answerer;
    MainWindow w({book});
    record(w.hwnd(), TemplateOf(w.hwnd()));

    // The About box ends with OK alone.
    answerer.Queue(visitThen([](HWND about) { PostMessageW(about, WM_COMMAND, IDOK, 0); }));
    w.Command(IDM_HELP_ABOUT);

    // The entry, then its notice for an emptied name.
    answerer.Queue(visitThen([](HWND entry) {
        // The notice opens inside Click and takes the next queued answer, so it is closed again
        // before Close cancels the entry.
        SetDlgItemTextW(entry, IDC_ENTRY_NAME, L"");
        Click(entry, IDOK);
        Close(entry);
    }));
    answerer.Queue(visitThen(Close));
    w.SelectRows({0});
    w.Command(IDM_EDIT_PROPERTIES);

    // The group, then its add-members dialog.
    answerer.Queue(visitThen([](HWND group) {
        Click(group, IDC_BTN_ADD_MEMBER);
        Close(group);
    }));
    answerer.Queue(visitThen(Close));
    w.SelectRows({2});
    w.Command(IDM_EDIT_PROPERTIES);

    answerer.Queue(visitThen(Close));
    w.Command(IDM_FILE_EXPORT);

    // The import with its preview of a file, then the message of an OK
    // without a file name.
    const std::wstring csv = WriteFile(folder.File(L"in.csv"), "Cy Diaz,555 4321\r\nAnn Lee,555 1234\r\n,\r\n");
    answerer.Queue(visitThen([&csv, &record](HWND transfer) {
        SetDlgItemTextW(transfer, IDC_TRANSFER_FILE, csv.c_str());
        // Setting the text does not move the focus, so the notification that the edit was left is
        // sent by hand. The dialog is then visited a second time, now with its preview.
        SendMessageW(transfer, WM_COMMAND, MAKEWPARAM(IDC_TRANSFER_FILE, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(GetDlgItem(transfer, IDC_TRANSFER_FILE)));
        record(transfer, TemplateOf(transfer));
        SetDlgItemTextW(transfer, IDC_TRANSFER_FILE, L"");
        Click(transfer, IDOK);
        Close(transfer);
    }));
    answerer.Queue(visitThen([](HWND message) { PostMessageW(message, WM_COMMAND, IDC_MESSAGE_BUTTON, 0); }));
    w.Command(IDM_FILE_IMPORT);

    // The question whether to convert a book of the older format.
    const std::wstring old = folder.File(L"old.pb");
    MakeBook(old, false, {{L"Old Entry", L"555 0000"}});
    answerer.Queue(visitThen([](HWND question) { PostMessageW(question, WM_COMMAND, IDC_CONVERT_NO, 0); }));
    w.dlg().OpenPhonebook(CNvString(old.c_str()));

    // One run with a message and one without, as the busy dialog has a template for each.
    VisitActivity(w.hwnd(), L"Converting the phone book...", record);
    VisitActivity(w.hwnd(), L"", record);

    // An answer still queued means that its dialog never came up, even if the templates seen
    // happen to be complete.
    EXPECT_EQ(0u, answerer.pending()) << "a dialog did not open";
    return seen;
}
