// The entry dialog: one phone book entry with its six fields, for adding a
// new entry, changing the selected one or viewing it read-only. It reads and
// writes through the model only, on the model's active list; the arrow
// buttons step through the entries of that list, saving a changed entry
// first.
#pragma once

#include "controls/BitmapButtonUIControl.h"
#include "controls/NvEdit.h"
#include "controls/TransparentBitmap.h"
#include "dialogs/BoldFont.h"
#include "util/DialogBase.h"
#include "util/CNvString.h"

#include <windows.h>

class CPhonebook;

// What the entry dialog asks of the main window that opens it.
class EntryDialogOwner {
public:
    // A shared phone book: the dialog offers to copy the entry into the
    // user's personal phone book as well.
    virtual bool HasSharedPhonebook() const = 0;

protected:
    ~EntryDialogOwner() = default;
};

class CPhonebookEntryDlg : public DialogBase {
public:
    // Without an owner (the group dialogs) the copy is never offered.
    explicit CPhonebookEntryDlg(const EntryDialogOwner* owner = nullptr);
    ~CPhonebookEntryDlg() override;
    CPhonebookEntryDlg(const CPhonebookEntryDlg&) = delete;
    CPhonebookEntryDlg& operator=(const CPhonebookEntryDlg&) = delete;

    void Setup(CPhonebook* model, bool newEntry, bool readOnly);
    // IDOK after a successful OK, IDCANCEL after Cancel or Esc.
    INT_PTR DoModal(HWND parent);

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR OnCommand(WORD id, WORD code, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    DWORD GetHelpContext() const override;

private:
    enum Field { kName, kFax, kOrganisation, kPhone, kEmail, kMailbox, kFieldCount };

    void OnOK();
    void OnStep(bool forward);
    void PaintPicture();

    void LoadFields(int row);
    void ReadFields();
    // The name and the fax number must not be empty; blanks count as text.
    bool RequiredFieldsPresent();
    bool IsChanged(int row);
    // kFieldAtFault: a field is missing or breaks the entry rules; the user has
    // been told and that field has the focus.
    enum class SaveResult { kSaved, kFieldAtFault, kRefused };
    // A missing field has put the focus on itself; a refusal leaves the
    // focus to the caller.
    SaveResult Save();
    // A new entry, or one whose name or fax number changed, that is the
    // same contact as another entry is saved only when the user says so.
    bool MaySaveAsSameContact();
    bool SharedCopyWanted() const;
    void CopyToPersonalPhonebook();
    void FocusControl(int control);

    const EntryDialogOwner* m_owner;
    CPhonebook* m_model = nullptr;
    bool m_newEntry = false;
    bool m_readOnly = false;
    CNvString m_fields[kFieldCount];
    NvEdit m_filters[kFieldCount];
    BitmapButtonUIControl m_previousButton;
    BitmapButtonUIControl m_nextButton;
    BitmapButtonUIControl m_helpButton;
    TransparentBitmap m_picture;
    BoldFont m_boldFont;
};
