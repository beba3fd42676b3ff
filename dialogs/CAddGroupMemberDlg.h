// The add-members dialog of the group dialog: above, the phone book's
// entries that match a search typed here; below, the members, a copy of the
// group dialog's list. Selected entries are copied into the members and
// selected members removed; OK hands the members back to the group dialog.
// Nothing is written to the phone book here.
#pragma once

#include "controls/BitmapButtonUIControl.h"
#include "controls/TransparentBitmap.h"
#include "dialogs/BoldFont.h"
#include "model/Observer.h"
#include "util/DialogBase.h"
#include "util/CNvString.h"

#include <windows.h>

#include <memory>

class CPhonebook;
class CPhonebookGroupDlg;
class ListViewUIControl;

class CAddGroupMemberDlg : public DialogBase, public Observer {
public:
    explicit CAddGroupMemberDlg(CPhonebookGroupDlg* groupDialog);
    // Gives the model back the search text it had before this dialog, so
    // that the main window's list and search box agree again.
    ~CAddGroupMemberDlg() override;
    CAddGroupMemberDlg(const CAddGroupMemberDlg&) = delete;
    CAddGroupMemberDlg& operator=(const CAddGroupMemberDlg&) = delete;

    void SubjectChanged(int32_t subjectId) override;

    void SetModel(CPhonebook* model);
    // IDOK after OK (the group dialog's list has been replaced), else IDCANCEL.
    INT_PTR DoModal(HWND parent);

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR OnCommand(WORD id, WORD code, HWND control) override;
    INT_PTR OnNotify(const NMHDR* header) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    DWORD GetHelpContext() const override;

private:
    void OnAdd();
    void OnSearchChanged();
    void OnProperties(bool candidates);
    void UpdateCandidateButtons();
    void UpdateMemberButtons();
    void PaintPictures();

    CPhonebookGroupDlg* m_groupDialog;
    CPhonebook* m_model = nullptr;
    CNvString m_previousSearchText;
    std::unique_ptr<ListViewUIControl> m_candidates;
    std::unique_ptr<ListViewUIControl> m_members;
    bool m_searchActive = false;
    bool m_initialised = false;
    BitmapButtonUIControl m_candidatePropertiesButton;
    BitmapButtonUIControl m_addButton;
    BitmapButtonUIControl m_memberPropertiesButton;
    BitmapButtonUIControl m_removeButton;
    BitmapButtonUIControl m_helpButton;
    TransparentBitmap m_searchPicture;
    TransparentBitmap m_membersPicture;
    BoldFont m_boldFont;
};
