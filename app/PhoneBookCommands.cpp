// The main window's menu bar and the commands behind it.
#include "app/CPhoneBookDlg.h"

#include "app/AboutBox.h"
#include "app/AppState.h"
#include "util/Help.h"
#include "util/Beep.h"
#include "controls/ListViewUIControl.h"
#include "dialogs/CFindDuplicatesDlg.h"
#include "dialogs/CPhonebookEntryDlg.h"
#include "dialogs/CPhonebookGroupDlg.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "transfer/CImportExportDlg.h"
#include "transfer/UIFileSelectionDialog.h"
#include "util/SafeReplaceFile.h"
#include "util/SystemErrorText.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

namespace {

CNvString Text(UINT id) {
    return TextResourceLoader::LoadStringW(id);
}

// New and Save as: ask before overwriting, and only for a writable file in an
// existing folder.
const DWORD kCreateFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
const DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

ByteBuffer PhonebookFilter() {
    return BuildFileFilter({{IDS_FILTER_PHONEBOOKS, L"*.xpb; *.pb"}, {IDS_FILTER_ALL, L"*.*"}});
}

struct MenuItem {
    UINT text;  // 0 for a separator
    UINT command;
    bool enabled;
};

HMENU BuildPopup(const MenuItem* items, size_t count) {
    HMENU popup = CreatePopupMenu();
    for (size_t i = 0; i < count; ++i) {
        if (items[i].text == 0) {
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const UINT state = items[i].enabled ? MF_ENABLED : MF_GRAYED;
        AppendMenuW(popup, MF_STRING | state, items[i].command, Text(items[i].text).GetLpcwstr());
    }
    return popup;
}

// The folder of a book's path, with its backslash ("C:" alone would name the
// drive's current folder), where the file dialogs start: the user most
// likely keeps the next book beside the open one. Empty without a folder.
CNvString FolderOf(const CNvString& path) {
    return path.Left(path.ReverseFind(L'\\') + 1);
}

// A name typed without an extension gets the current format's, so that the
// book is not hidden by the phone book filter of the Open dialog.
CNvString WithPhonebookExtension(const CNvString& path) {
    const int nameStart = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/')) + 1;
    if (path.IsEmpty() || path.ReverseFind(L'.') >= nameStart) return path;
    return path + L".xpb";
}

// What a change did, as the Undo and Redo items name it.
CNvString ChangeText(const storagecore::ChangeHeader& h) {
    const storagecore::ChangeSummary& s = h.summary;
    const std::wstring name(s.name.begin(), s.name.end());
    switch (h.kind) {
    case storagecore::ChangeKind::Delete:
        return s.count == 1 ? CNvString::Formatted(Text(IDS_CHANGE_DELETE_ONE), name.c_str())
                            : CNvString::Formatted(Text(IDS_CHANGE_DELETE_MANY), static_cast<unsigned>(s.count));
    case storagecore::ChangeKind::NewEntry: return CNvString::Formatted(Text(IDS_CHANGE_NEW_ENTRY), name.c_str());
    case storagecore::ChangeKind::NewGroup: return CNvString::Formatted(Text(IDS_CHANGE_NEW_GROUP), name.c_str());
    case storagecore::ChangeKind::EntryProperties:
    case storagecore::ChangeKind::GroupChange: return CNvString::Formatted(Text(IDS_CHANGE_RECORD), name.c_str());
    case storagecore::ChangeKind::AddMembers:
        return CNvString::Formatted(Text(IDS_CHANGE_ADD_MEMBERS), static_cast<unsigned>(s.count), name.c_str());
    case storagecore::ChangeKind::Import:
        return CNvString::Formatted(Text(IDS_CHANGE_IMPORT), static_cast<unsigned>(s.count));
    case storagecore::ChangeKind::Merge: return CNvString::Formatted(Text(IDS_CHANGE_MERGE), name.c_str());
    }
    return CNvString();
}

// The Undo or Redo item's text for the book's next change; empty when
// there is none (the item is then greyed). serial: the change it names.
std::wstring UndoItemText(PhonebookDB& db, bool redo, uint32_t* serial) {
    storagecore::ChangeHeader header;
    *serial = 0;
    if (!db.GetNextUndo(redo, &header)) return std::wstring();
    *serial = header.serial;
    const CNvString text =
        CNvString::Formatted(Text(redo ? IDS_MENU_REDO_CHANGE : IDS_MENU_UNDO_CHANGE), ChangeText(header).GetLpcwstr());
    return std::wstring(text.GetLpcwstr());
}

}  // namespace

// A new book replaces an existing file only when the user says so here,
// whatever the file dialog asked: the file may be a book full of entries.
bool CPhoneBookDlg::MayReplace(const CNvString& path) {
    if (GetFileAttributesW(path.GetLpcwstr()) == INVALID_FILE_ATTRIBUTES) return true;
    CNvString text;
    text.Format(Text(IDS_REPLACE_PHONEBOOK), path.GetLpcwstr());
    SoundBeep(MB_ICONWARNING);
    return MessageBoxW(GetWindow(), text.GetLpcwstr(), Text(IDS_TITLE_NEW_PHONEBOOK).GetLpcwstr(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

bool CPhoneBookDlg::IsMenuItemGrayed(UINT command) const {
    // An item that is missing counts as greyed, as GetMenuState reports it.
    return (GetMenuState(GetMenu(GetWindow()), command, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

void CPhoneBookDlg::ShowListMenu(LPARAM where) {
    // The menu bar's Edit menu, built with the rules of the selection.
    constexpr int kEditMenuPosition = 1;
    HMENU edit = GetSubMenu(GetMenu(GetWindow()), kEditMenuPosition);
    HWND list = GetDlgItem(GetWindow(), IDC_PHONEBOOK_LIST);
    if (!edit || !list) return;
    POINT at = {static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
    if (at.x == -1 && at.y == -1) {
        const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        RECT cell = {LVIR_LABEL, 0, 0, 0};
        if (row >= 0 && SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell)))
            at = {cell.left, cell.bottom};
        else
            at = {0, 0};
        ClientToScreen(list, &at);
    }
    const UINT flags = TPM_RIGHTBUTTON | TPM_TOPALIGN | (m_mirrored ? TPM_LAYOUTRTL : TPM_LEFTALIGN);
    TrackPopupMenu(edit, flags, at.x, at.y, 0, GetWindow(), nullptr);
}

void CPhoneBookDlg::RebuildMenu() {
    HMENU menu = GetMenu(GetWindow());
    if (!menu) return;

    const int selected = m_phonebook ? m_phonebook->GetSelectedCount() : 0;
    const bool open = m_phonebook && m_phonebook->IsOpen();
    const bool free = !m_fixedFile;
    const bool exportable = open && m_phonebook->GetItemCount() >= 1;
    const bool helpReady = !g_helpFilePath.IsBlank();

    // Every refill of the list changes the selection twice; the menu bar is
    // built and drawn again only when one of its items would change.
    MenuState state;
    state.menu = menu;
    state.selected = std::min(selected, 2);
    state.open = open;
    state.free = free;
    state.editable = m_editable;
    state.exportable = exportable;
    state.helpReady = helpReady;
    if (open && m_editable) {
        state.undo = UndoItemText(m_phonebook->GetDatabase(), false, &state.undoSerial);
        state.redo = UndoItemText(m_phonebook->GetDatabase(), true, &state.redoSerial);
    }
    if (state == m_menuState) return;
    m_menuState = state;
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) DeleteMenu(menu, i, MF_BYPOSITION);

    const MenuItem file[] = {
        {IDS_MENU_NEW, IDM_FILE_NEW, free},
        {IDS_MENU_OPEN, IDM_FILE_OPEN, free},
        {IDS_MENU_SAVE_AS, IDM_FILE_SAVE_AS, free && open},
        {IDS_MENU_IMPORT, IDM_FILE_IMPORT, m_editable && open},
        {IDS_MENU_EXPORT, IDM_FILE_EXPORT, exportable},
        {0, 0, false},
        {IDS_MENU_EXIT, IDM_FILE_EXIT, true},
    };
    const MenuItem edit[] = {
        {IDS_MENU_PROPERTIES, IDM_EDIT_PROPERTIES, selected == 1},
        {IDS_MENU_DELETE, IDM_EDIT_DELETE, selected >= 1 && m_editable},
        {IDS_MENU_NEW_ENTRY, IDM_EDIT_NEW_ENTRY, m_editable && open},
        {IDS_MENU_NEW_GROUP, IDM_EDIT_NEW_GROUP, m_editable && open},
        {0, 0, false},
        {IDS_MENU_FIND_DUPLICATES, IDM_EDIT_FIND_DUPLICATES, open},
    };
    HMENU editPopup = BuildPopup(edit, std::size(edit));
    // The undo items name what they take back, so their texts are made
    // here rather than taken from the table.
    AppendMenuW(editPopup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(editPopup, MF_STRING | (state.undo.empty() ? MF_GRAYED : MF_ENABLED), IDM_EDIT_UNDO,
                state.undo.empty() ? Text(IDS_MENU_UNDO).GetLpcwstr() : state.undo.c_str());
    AppendMenuW(editPopup, MF_STRING | (state.redo.empty() ? MF_GRAYED : MF_ENABLED), IDM_EDIT_REDO,
                state.redo.empty() ? Text(IDS_MENU_REDO).GetLpcwstr() : state.redo.c_str());
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(BuildPopup(file, std::size(file))),
                Text(IDS_MENU_FILE).GetLpcwstr());
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(editPopup), Text(IDS_MENU_EDIT).GetLpcwstr());

    HMENU help = CreatePopupMenu();
    const UINT helpState = helpReady ? MF_ENABLED : (MF_DISABLED | MF_GRAYED);
    AppendMenuW(help, MF_STRING | helpState, IDM_HELP_CONTENTS, Text(IDS_MENU_HELP_TOPICS).GetLpcwstr());
    AppendMenuW(help, MF_STRING, IDM_HELP_ABOUT, Text(IDS_MENU_ABOUT).GetLpcwstr());
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(help), Text(IDS_MENU_HELP).GetLpcwstr());

    DrawMenuBar(GetWindow());
}

void CPhoneBookDlg::OnNew() {
    if (IsMenuItemGrayed(IDM_FILE_NEW) || !m_phonebook) return;
    // The save kind of dialog: only it asks before an existing file is
    // chosen, and a new book is made wherever the user names it.
    UIFileSelectionDialog dialog(UIFileSelectionDialog::kSave, L".xpb", CNvString(), kCreateFlags, PhonebookFilter(),
                                 GetWindow());
    dialog.SetTitle(Text(IDS_TITLE_NEW_PHONEBOOK));
    dialog.SetInitialFolder(FolderOf(m_filePath));
    DWORD error = 0;
    if (dialog.DoModal(&error)) {
        const CNvString chosen = WithPhonebookExtension(dialog.GetFileName());
        if (MayReplace(chosen)) {
            m_phonebook->Close();
            if (m_phonebook->Create(chosen)) {
                m_filePath = chosen;
                m_phonebook->SetSearchText(CNvString());
                // The session's read-only choice holds for every book it shows.
                if (m_readOnly) {
                    m_phonebook->Close();
                    m_phonebook->Open(m_filePath, true);
                }
            } else {
                ReopenCurrentBook();
            }
        }
    }
    ResetSearchBox();
    // Whatever happened, New leaves the window personal, editable as far as
    // the book allows.
    ShowBookState(kPersonal);
}

bool CPhoneBookDlg::OnOpen() {
    if (IsMenuItemGrayed(IDM_FILE_OPEN) || !m_phonebook) return false;
    UIFileSelectionDialog dialog(0, L".xpb", CNvString(), kOpenFlags, PhonebookFilter(), GetWindow());
    dialog.SetDefaultExtension(L".xpb");
    dialog.SetTitle(Text(IDS_TITLE_OPEN_PHONEBOOK));
    dialog.SetInitialFolder(FolderOf(m_filePath));
    DWORD error = 0;
    if (!dialog.DoModal(&error)) return false;
    return OpenPhonebook(dialog.GetFileName());
}

void CPhoneBookDlg::OnSaveAs() {
    if (IsMenuItemGrayed(IDM_FILE_SAVE_AS) || !m_phonebook) return;
    const bool current = m_phonebook->IsUnicode();
    UIFileSelectionDialog dialog(1, CNvString(), CNvString(), kCreateFlags,
                                 BuildFileFilter({{IDS_FILTER_PHONEBOOKS, current ? L"*.xpb" : L"*.pb"}}), GetWindow());
    dialog.SetTitle(Text(IDS_TITLE_SAVE_PHONEBOOK));
    dialog.SetInitialFolder(FolderOf(m_filePath));
    dialog.SetDefaultExtension(current ? L".xpb" : L".pb");
    DWORD error = 0;
    if (!dialog.DoModal(&error)) return;

    // Every change is already in the file, so saving under another name is
    // a copy of it.
    const CNvString chosen = dialog.GetFileName();
    m_phonebook->Close();
    if (CopyWholeFile(m_filePath, chosen)) {
        m_filePath = chosen;
        ReopenCurrentBook();
        // The copy may lie elsewhere than the book it came from.
        ShowBookState(KindOfBook(m_filePath));
        return;
    }
    const CNvString reason = SystemErrorText(GetLastError());
    SoundBeep(MB_ICONEXCLAMATION);
    MessageBoxW(GetWindow(), reason.GetLpcwstr(), nullptr, MB_ICONEXCLAMATION);
    ReopenCurrentBook();
    ShowBookState(m_kind);
}

// Import and export run the import/export dialog over the open book; the
// list is reloaded afterwards whatever the dialog did, since an import adds
// entries without showing them.
void CPhoneBookDlg::OnImport() {
    RunTransfer(CImportExportDlg::kImport);
}
void CPhoneBookDlg::OnExport() {
    RunTransfer(CImportExportDlg::kExport);
}

void CPhoneBookDlg::RunTransfer(int mode) {
    if (!m_phonebook) return;
    if (mode == CImportExportDlg::kImport && m_phonebook->IsBookFull(false)) {
        const CNvString full =
            CNvString::Formatted(Text(IDS_BOOK_FULL), static_cast<unsigned>(entryrules::kMaxRecords));
        MessageBoxW(GetWindow(), full.GetLpcwstr(), Text(IDS_BOOK_FULL_CAPTION).GetLpcwstr(), MB_ICONEXCLAMATION);
        return;
    }
    {
        CImportExportDlg dialog;
        dialog.SetPhonebook(m_phonebook.get());
        dialog.SetMode(static_cast<CImportExportDlg::TransferMode>(mode));
        dialog.DoModal(GetWindow());
    }
    RefillList();
}

void CPhoneBookDlg::OnProperties() {
    if (IsMenuItemGrayed(IDM_EDIT_PROPERTIES) || !m_phonebook) return;
    const int row = m_phonebook->GetSelectedIndex();
    if (m_phonebook->IsEntryItem(row)) {
        CPhonebookEntryDlg dialog(this);
        dialog.Setup(m_phonebook.get(), false, m_phonebook->IsReadOnly());
        dialog.DoModal(GetWindow());
    } else {
        // Id 255 in the low byte pair marks a record that no group dialog
        // can load.
        if ((m_phonebook->GetItemId(row) & 0xFFFF) == 255) return;
        CPhonebookGroupDlg dialog(m_phonebook->GetItemId(row));
        if (dialog.Setup(m_phonebook.get(), false, false)) dialog.DoModal(GetWindow());
        m_phonebook->SetMainList(m_list.get());
    }
    RefillList();
    m_phonebook->SetMainList(m_list.get());
}

// The dialogs of New entry and New group borrow the model's lists; the
// window's own list is lent again and refilled afterwards, whatever they did.
void CPhoneBookDlg::OnNewEntry() {
    if (IsMenuItemGrayed(IDM_EDIT_NEW_ENTRY) || !m_phonebook || m_phonebook->IsBookFull(true)) return;
    {
        CPhonebookEntryDlg dialog(this);
        dialog.Setup(m_phonebook.get(), true, false);
        dialog.DoModal(GetWindow());
    }
    m_phonebook->AttachMainList(m_list.get(), CPhonebook::kFullLayout);
    RefillList();
}

void CPhoneBookDlg::OnNewGroup() {
    if (IsMenuItemGrayed(IDM_EDIT_NEW_GROUP) || !m_phonebook || m_phonebook->IsBookFull(true)) return;
    {
        CPhonebookGroupDlg dialog(0);
        if (dialog.Setup(m_phonebook.get(), true, false)) dialog.DoModal(GetWindow());
    }
    m_phonebook->AttachMainList(m_list.get(), CPhonebook::kFullLayout);
    RefillList();
}

// The list is shown afresh after a merge: entries were removed and changed.
void CPhoneBookDlg::OnFindDuplicates() {
    if (IsMenuItemGrayed(IDM_EDIT_FIND_DUPLICATES) || !m_phonebook) return;
    int merges = 0;
    {
        CFindDuplicatesDlg dialog(m_phonebook.get());
        dialog.DoModal(GetWindow());
        merges = dialog.MergesMade();
    }
    if (merges > 0) RefillList();
}

void CPhoneBookDlg::OnExit() {
    SendMessageW(GetWindow(), WM_CLOSE, 0, 0);
}

void CPhoneBookDlg::OnDelete() {
    if (IsMenuItemGrayed(IDM_EDIT_DELETE) || !m_phonebook) return;
    m_phonebook->DeleteSelected();
}

void CPhoneBookDlg::OnUndo(bool redo) {
    if (IsMenuItemGrayed(redo ? IDM_EDIT_REDO : IDM_EDIT_UNDO) || !m_phonebook) return;
    // The change the item names, not the book's newest: another editor may
    // have changed the book since, and that change is not the user's to undo.
    m_phonebook->GetDatabase().UndoChange(redo ? m_menuState.redoSerial : m_menuState.undoSerial);
    // Whatever came of it, the list shows the book as it is now.
    RefillList();
    m_menuState = MenuState();
    RebuildMenu();
}

void CPhoneBookDlg::OnHelp() {
    ShowHelpTopic(nullptr, kHelpMainWindow);
    g_helpOpened = 1;
}

void CPhoneBookDlg::OnAbout() {
    RunAboutBox(GetWindow(), m_mirrored);
}
