// The program's main window: the open phone book as a searchable, sortable
// list of entries and groups, four tool buttons and a menu bar rebuilt from
// the window's state. A modeless dialog, created by WinMain and owned by the
// invisible window; it owns the phone book model and the list control and
// observes the list.
#pragma once

#include "controls/BitmapButtonUIControl.h"
#include "dialogs/CPhonebookEntryDlg.h"
#include "model/Observer.h"
#include "util/DialogBase.h"
#include "util/CNvString.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <memory>

class CPhonebook;
class ListViewUIControl;

class CPhoneBookDlg : public DialogBase, public Observer, public EntryDialogOwner {
public:
    // What kind of phone book is open; the entry dialog offers its copy to
    // the personal phone book only for a shared one.
    enum PhonebookKind { kNoPhonebook = 0, kPersonal = 1, kShared = 2 };

    // Properties, New entry, New group, Delete.
    static constexpr int kToolButtonCount = 4;
    // Where the controls go in a client area of `width` by `height` pixels
    // at `dpi`: the one layout of the window, at start and on every size.
    struct MainLayout {
        RECT search;
        RECT list;
        RECT buttons[kToolButtonCount];
    };
    static MainLayout ComputeLayout(int width, int height, UINT dpi);

    CPhoneBookDlg();
    ~CPhoneBookDlg() override;

    void SubjectChanged(int32_t subjectId) override;
    bool HasSharedPhonebook() const override { return m_kind == kShared; }

    // The command line's choices, given before the window exists.
    void SetStartupOptions(const CNvString& path, bool fixedFile, bool readOnly);

    // Opens a phone book, offering to convert one of the older format. On
    // failure the previous phone book is open again. Returns success.
    bool OpenPhonebook(const CNvString& path);
    void UpdateTitle();
    void ResetSearchBox();
    void RebuildMenu();

    // Drive letters G to Z and UNC paths are taken for network shares.
    static bool IsSharedPath(const CNvString& path);

    // Commands of the menu, the accelerators and the tool buttons.
    void OnNew();
    bool OnOpen();
    void OnSaveAs();
    void OnImport();
    void OnExport();
    // Runs the import/export dialog in `mode` (1 import, 2 export).
    void RunTransfer(int mode);
    void OnExit();
    void OnProperties();
    void OnDelete();
    // Edit > Undo and Redo: the newest change of the book's history (by
    // anyone), taken back or made again as one change of its own.
    void OnUndo(bool redo);
    void OnNewEntry();
    void OnNewGroup();
    void OnFindDuplicates();
    void OnHelp();
    void OnAbout();

    int GetPhonebookKind() const { return m_kind; }
    bool IsEditable() const { return m_editable; }
    bool IsMirrored() const { return m_mirrored; }
    bool IsFixedFile() const { return m_fixedFile; }
    bool IsReadOnlyStart() const { return m_readOnly; }
    const CNvString& GetFilePath() const { return m_filePath; }
    CPhonebook* GetPhonebook() const { return m_phonebook.get(); }
    ListViewUIControl* GetListControl() const { return m_list.get(); }
    UINT GetDpi() const { return m_dpi; }
    // Tool button `index` in the order of kToolButtonCount.
    const BitmapButtonUIControl& GetToolButton(int index) const;

protected:
    // Made modeless by Create(owner), owned by the invisible window; the
    // messages before WM_INITDIALOG are answered TRUE.
    INT_PTR OnInitDialog() override;
    INT_PTR OnNotify(const NMHDR* header) override;
    INT_PTR OnCommand(WORD id, WORD code, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Places every control for the client area and the DPI.
    void Layout();
    void OnDpiChanged(UINT dpi, const RECT* suggested);
    void HandleListNotify(const NMHDR* header, UINT message, WPARAM wParam);
    void OnCommand(WORD command, WORD code);
    void OnDropFiles(HDROP drop);
    void OnClose();
    // Search as the user types: a change of the box is searched at once
    // unless more keys wait in the queue; then only the box's text after
    // the last of them is searched (by the last change, or by the timer
    // when the last key changed nothing).
    void OnSearchChanged();
    void RunPendingSearch();
    // Refills the list from the book with the search given. A refill empties
    // the selection and selects its first row: the buttons and the menu that
    // follow the selection are set once, after it, rather than going off and
    // on again with its notices (each change repaints a button).
    void RefillList();

    bool IsMenuItemGrayed(UINT command) const;
    // The Edit menu over the list, at the pointer or (from the keyboard:
    // `where` is -1, -1) below the focused row.
    void ShowListMenu(LPARAM where);
    void EnableControl(int control, bool enable);
    void UpdateEditability();
    // Properties and Delete follow the number of selected rows.
    void UpdateSelectionButtons(int selected);
    // The kind a book at this path has in this session.
    int KindOfBook(const CNvString& path) const;
    void ShowBookState(int kind);
    CNvString RegistryKeyPath() const;
    void RestoreWindowSize();
    void SaveWindowSize();
    void AddToolTips();
    bool OfferConversion(const CNvString& path, CNvString* keptPath);
    // Opens the window's book again after a step that closed it, as the
    // session opened it (read-only when started so), and fills the list.
    void ReopenCurrentBook();
    // Tells the user, once, what damage cost the book just opened, and
    // offers a repaired copy beside it when the book is the user's own.
    void TellDamage(const CNvString& path);
    bool MayReplace(const CNvString& path);

    // What the menu bar was last built from.
    struct MenuState {
        HMENU menu = nullptr;
        int selected = -1;  // 0, 1, or 2 for more
        bool open = false, free = false, editable = false, exportable = false, helpReady = false;
        std::wstring undo, redo;  // the items' texts; empty when greyed
        // The changes those items name: the ones they take back, even when
        // another editor has changed the book since the menu was built.
        uint32_t undoSerial = 0, redoSerial = 0;
        bool operator==(const MenuState& o) const {
            return menu == o.menu && selected == o.selected && open == o.open && free == o.free &&
                   editable == o.editable && exportable == o.exportable && helpReady == o.helpReady &&
                   undo == o.undo && redo == o.redo && undoSerial == o.undoSerial && redoSerial == o.redoSerial;
        }
    };

    int m_kind = kNoPhonebook;
    HICON m_icon = nullptr;
    // The list before the model: the model, destroyed first, still refers to
    // the list it was lent.
    std::unique_ptr<ListViewUIControl> m_list;
    std::unique_ptr<CPhonebook> m_phonebook;
    CNvString m_filePath;
    bool m_fixedFile = false;
    bool m_readOnly = false;
    bool m_searchActive = false;
    bool m_searchPending = false;
    bool m_refilling = false;
    MenuState m_menuState;
    bool m_editable = true;
    bool m_mirrored = false;
    UINT m_dpi = 96;
    // The client size the list and buttons were last laid out for.
    SIZE m_laidOut = {-1, -1};
    BitmapButtonUIControl m_propertiesButton;
    BitmapButtonUIControl m_newEntryButton;
    BitmapButtonUIControl m_newGroupButton;
    BitmapButtonUIControl m_deleteButton;
};
