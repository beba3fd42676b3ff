// The group dialog: a group's name and its members, for a new group (which
// starts with the entries selected in the main window) or an existing one.
// Members are added through the add-members dialog and removed here; nothing
// reaches the phone book before OK, which creates or renames the group and
// brings its membership in line with the member list.
#pragma once

#include "controls/BitmapButtonUIControl.h"
#include "controls/NvEdit.h"
#include "controls/TransparentBitmap.h"
#include "dialogs/BoldFont.h"
#include "model/Observer.h"
#include "util/DialogBase.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

class CPhonebook;
class ListViewUIControl;

class CPhonebookGroupDlg : public DialogBase, public Observer {
public:
    // groupId: the item data of the selected group row, 0 for a new group.
    explicit CPhonebookGroupDlg(uint16_t groupId);
    ~CPhonebookGroupDlg() override;
    CPhonebookGroupDlg(const CPhonebookGroupDlg&) = delete;
    CPhonebookGroupDlg& operator=(const CPhonebookGroupDlg&) = delete;

    void SubjectChanged(int32_t subjectId) override;
    virtual void OnOK();
    virtual void OnCancel();

    // False when the selected row of the main list is no group, or its
    // record cannot be found: the dialog must not be shown then.
    bool Setup(CPhonebook* model, bool newGroup, bool extraReadOnly);
    // IDOK after a successful OK, IDCANCEL after Cancel or Esc.
    INT_PTR DoModal(HWND parent);

    // The add-members dialog's OK: the member list becomes a copy of `other`.
    void ReplaceMemberList(ListViewUIControl* other);
    ListViewUIControl* GetMemberList() const { return m_members.get(); }
    CPhonebook* GetModel() const { return m_model; }
    uint16_t GetGroupId() const { return m_groupId; }

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR OnCommand(WORD id, WORD code, HWND control) override;
    INT_PTR OnNotify(const NMHDR* header) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    DWORD GetHelpContext() const override;

private:
    void OnProperties();
    void OnAddMembers();
    void OnRemove();
    void Fill();
    void UpdateButtons();
    // Lends the model this dialog's member list and the main window's list
    // again, as they were before the add-members dialog borrowed it.
    void TakeBackLists();
    void FocusName();

    CPhonebook* m_model = nullptr;
    // The main window's list, lent to the model before this dialog opened.
    ListViewUIControl* m_mainList = nullptr;
    std::unique_ptr<ListViewUIControl> m_members;
    // The members the list showed when the dialog opened.
    std::vector<uint16_t> m_shownMemberIds;
    uint16_t m_groupId;
    bool m_newGroup = false;
    bool m_readOnly = false;
    bool m_entryAllocated = false;
    NvEdit m_nameFilter;
    TransparentBitmap m_picture;
    BitmapButtonUIControl m_propertiesButton;
    BitmapButtonUIControl m_addButton;
    BitmapButtonUIControl m_removeButton;
    BitmapButtonUIControl m_helpButton;
    BoldFont m_boldFont;
};
