/*
 * Runs the dialog that makes a new group or shows and changes an existing one. Setup comes first
 * and ties the dialog to the model, then DoModal opens it, and OnInitDialog builds the member list
 * and has Fill load it. The model works on one active list at a time, so the code switches between
 * the main window's list, to read what was selected there, and the member list, for everything the
 * user does here. Removing a member changes only the list on screen; OnOK writes the name and the
 * members to the group. The destructor makes the main list active again.
 */
#include "dialogs/CPhonebookGroupDlg.h"

#include "util/ProgramInstance.h"
#include "util/Help.h"
#include "util/Beep.h"
#include "util/DialogBase.h"
#include "controls/ListViewUIControl.h"
#include "util/MirroredLayout.h"
#include "controls/Tooltip.h"
#include "dialogs/CAddGroupMemberDlg.h"
#include "dialogs/CPhonebookEntryDlg.h"
#include "model/CPhonebook.h"
#include "storage/core/EntryRules.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>

#include <vector>

namespace {

CNvString Text(UINT id) {
    return TextResourceLoader::LoadStringW(id);
}

}  // namespace

CPhonebookGroupDlg::CPhonebookGroupDlg(uint16_t groupId) : DialogBase(IDD_GROUP, IDD_GROUP_RTL), m_groupId(groupId) {
    // The language decides the direction once, when the dialog is made.
    FixLayout(IsMirroredLayout());
    m_picture.Load(ProgramInstance(), IDB_GROUP_PICTURE);
    m_picture.SetTransparentColor(kTransparentKeyColor);
}

// Also runs after a failed Setup, which leaves m_model set. The current entry is freed only if
// Setup allocated it.
CPhonebookGroupDlg::~CPhonebookGroupDlg() {
    if (m_model) {
        m_model->SetActiveList(true);
        if (m_entryAllocated) m_model->FreeCurrentEntry();
    }
}

bool CPhonebookGroupDlg::Setup(CPhonebook* model, bool newGroup, bool extraReadOnly) {
    m_model = model;
    m_newGroup = newGroup;
    if (!m_model) return false;
    m_readOnly = m_model->IsReadOnly() || extraReadOnly;
    // Kept so that TakeBackLists can give it back to the model after another dialog has used the
    // lists.
    m_mainList = m_model->GetList(true);
    m_entryAllocated = m_model->AllocateCurrentEntry();
    if (!m_newGroup) {
        // The row is read before the switch to the member list below, so the caller must have the
        // main list active. No selection, or a row that is an entry and not a group, makes Setup
        // fail.
        const int row = m_model->GetSelectedIndex();
        if (row < 0 || m_model->IsEntryItem(row)) return false;
        if (!m_model->LoadCurrentGroup(row)) return false;
    }
    m_model->SetActiveList(false);
    return true;
}

// Catches only a null model. When Setup returned false because of the selected row, m_model is set
// all the same, so the caller must heed that result and not come here.
INT_PTR CPhonebookGroupDlg::DoModal(HWND parent) {
    if (!m_model) return IDCANCEL;
    return DialogBase::DoModal(parent);
}

INT_PTR CPhonebookGroupDlg::OnNotify(const NMHDR* header) {
    // m_members stays null until OnInitDialog creates it, and notifications can arrive before
    // that.
    if (header && header->idFrom == IDC_GROUP_MEMBERS && m_members) {
        m_members->HandleNotify(WM_NOTIFY, header->idFrom, header);
        UpdateButtons();
    }
    return FALSE;
}

INT_PTR CPhonebookGroupDlg::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT) return FALSE;
    PAINTSTRUCT paint;
    BeginPaint(GetWindow(), &paint);
    EndPaint(GetWindow(), &paint);
    m_picture.DrawAtControl(GetWindow(), GetDlgItem(GetWindow(), IDC_GROUP_PICTURE));
    return TRUE;
}

DWORD CPhonebookGroupDlg::GetHelpContext() const {
    return m_newGroup ? kHelpNewGroup : kHelpExistingGroup;
}

INT_PTR CPhonebookGroupDlg::OnInitDialog() {
    SetWindowTextW(GetWindow(), Text(m_newGroup ? IDS_TIP_NEW_GROUP : IDS_GROUP_CAPTION));
    SetDlgItemTextW(GetWindow(), IDC_GROUP_NAME_LABEL, Text(IDS_LABEL_GROUP_NAME));
    SetDlgItemTextW(GetWindow(), IDC_GROUP_NAME_REQUIRED, Text(IDS_REQUIRED));
    SetDlgItemTextW(GetWindow(), IDC_GROUP_MEMBERS_LABEL, Text(IDS_LABEL_MEMBERS));
    SetDlgItemTextW(GetWindow(), IDC_GROUP_PROPERTIES, Text(IDS_BTN_PROPERTIES));
    SetDlgItemTextW(GetWindow(), IDC_BTN_REMOVE_MEMBER, Text(IDS_BTN_REMOVE));
    SetDlgItemTextW(GetWindow(), IDC_BTN_ADD_MEMBER, Text(IDS_BTN_ADD_MEMBERS));
    SetDlgItemTextW(GetWindow(), IDOK, Text(IDS_OK));
    SetDlgItemTextW(GetWindow(), IDCANCEL, Text(IDS_CANCEL));
    SetDlgItemTextW(GetWindow(), IDC_HELP_BUTTON, Text(IDS_HELP_BUTTON));
    for (int label : {IDC_GROUP_NAME_LABEL, IDC_GROUP_NAME_REQUIRED, IDC_GROUP_MEMBERS_LABEL})
        m_boldFont.ApplyTo(GetDlgItem(GetWindow(), label));

    if (m_readOnly) {
        EnableWindow(GetDlgItem(GetWindow(), IDC_GROUP_NAME), FALSE);
    } else {
        m_nameFilter.Attach(IDC_GROUP_NAME, GetWindow(), nullptr);
        m_nameFilter.SetCharacters(entryrules::GroupNameCharacters());
        m_nameFilter.SetLimit(entryrules::kGroupNameLimit);
    }

    // Must exist before Fill and UpdateButtons, which both work on it. As its observer, the dialog
    // gets clicks and selection changes through SubjectChanged.
    m_members = std::make_unique<ListViewUIControl>(static_cast<WORD>(IDC_GROUP_MEMBERS));
    m_members->Attach(GetWindow());
    m_members->AddObserver(this);

    AddBitmapButtons({
        {&m_propertiesButton, IDC_GROUP_PROPERTIES, IDB_BTN_PROPERTIES, IDB_BTN_PROPERTIES_DISABLED},
        {&m_addButton, IDC_BTN_ADD_MEMBER, IDB_BTN_ADD, IDB_BTN_ADD_DISABLED},
        {&m_removeButton, IDC_BTN_REMOVE_MEMBER, IDB_BTN_REMOVE, IDB_BTN_REMOVE_DISABLED},
        {&m_helpButton, IDC_HELP_BUTTON, IDB_BTN_HELP, 0},
    });

    Fill();
    UpdateButtons();
    // Fill leaves the main list active. From here on the selected row and the sorting must refer
    // to the members.
    m_model->SetActiveList(false);

    AddButtonTooltip(GetDlgItem(GetWindow(), IDC_GROUP_PROPERTIES), 1, Text(IDS_BTN_MEMBER_PROPERTIES));
    AddButtonTooltip(GetDlgItem(GetWindow(), IDC_BTN_REMOVE_MEMBER), 2, Text(IDS_BTN_REMOVE));
    AddButtonTooltip(GetDlgItem(GetWindow(), IDC_BTN_ADD_MEMBER), 3, Text(IDS_BTN_ADD_MEMBERS));
    return TRUE;
}

void CPhonebookGroupDlg::Fill() {
    m_model->AttachMemberList(m_members.get());
    // The selection wanted below is the main window's: the entries for a new group, or the row of
    // the group being opened.
    m_model->SetActiveList(true);
    if (m_newGroup) {
        // The entries selected in the main window; each copy goes to the
        // top, so they end up in the reverse order. Groups stay out.
        ListViewUIControl* main = m_model->GetList(true);
        if (!main) return;
        // The search includes the row it starts from, hence row + 1. With rows 2 and 5 selected,
        // it asks from 0, 3 and 6 and gets 2, 5 and a negative row that ends the loop.
        for (int row = main->GetNextSelected(0); row >= 0; row = main->GetNextSelected(row + 1)) {
            if (m_model->IsEntryItem(row)) main->CopyItemTo(row, CPhonebook::kColumnCount, *m_members);
        }
        return;
    }
    const int row = m_model->GetSelectedIndex();
    // As stored (see the entry dialog): OK on a group only looked at keeps
    // a name another program gave it.
    if (m_readOnly)
        SetDlgItemTextW(GetWindow(), IDC_GROUP_NAME, m_model->GetItemName(row));
    else
        m_nameFilter.ShowUnfiltered(m_model->GetItemName(row));
    m_model->LoadGroupMembers();
    // The low 16 bits of the item data are the member's id. The ids kept here are what OnOK
    // compares the list with to find the members taken out.
    for (int member = 0; member < m_members->GetItemCount(); ++member)
        m_shownMemberIds.push_back(static_cast<uint16_t>(m_members->GetItemData(member) & 0xFFFF));
}

void CPhonebookGroupDlg::UpdateButtons() {
    if (!m_members) return;
    const int selected = m_members->GetSelectedCount();
    // Properties shows a single entry, so it needs exactly one selected member. It stays available
    // in a read-only group, where adding and removing are hidden.
    EnableWindow(GetDlgItem(GetWindow(), IDC_GROUP_PROPERTIES), selected == 1);
    if (m_readOnly) {
        ShowWindow(GetDlgItem(GetWindow(), IDC_BTN_ADD_MEMBER), SW_HIDE);
        ShowWindow(GetDlgItem(GetWindow(), IDC_BTN_REMOVE_MEMBER), SW_HIDE);
        return;
    }
    EnableWindow(GetDlgItem(GetWindow(), IDC_BTN_ADD_MEMBER), TRUE);
    EnableWindow(GetDlgItem(GetWindow(), IDC_BTN_REMOVE_MEMBER), selected >= 1);
}

INT_PTR CPhonebookGroupDlg::OnCommand(WORD id, WORD, HWND) {
    switch (id) {
    case IDOK: OnOK(); break;
    case IDCANCEL: OnCancel(); break;
    case IDC_HELP_BUTTON: ShowHelp(); break;
    case IDC_BTN_REMOVE_MEMBER: OnRemove(); break;
    case IDC_BTN_ADD_MEMBER: OnAddMembers(); break;
    case IDC_GROUP_PROPERTIES: OnProperties(); break;
    default: return FALSE;
    }
    return TRUE;
}

void CPhonebookGroupDlg::OnOK() {
    CNvString name;
    name.GetWindowTextW(GetDlgItem(GetWindow(), IDC_GROUP_NAME));
    if (name.IsEmpty()) {
        SoundBeep(MB_ICONWARNING);
        MessageBoxW(GetWindow(), Text(IDS_MISSING_GROUP_NAME), Text(IDS_MISSING_CAPTION), MB_OK | MB_ICONWARNING);
        FocusName();
        return;
    }
    // A read-only book cannot take the change, and the name and members
    // shown are those it holds already.
    if (m_readOnly) {
        End(IDOK);
        return;
    }
    if (!m_newGroup) {
        // The name goes first: if the model refuses it, the dialog stays open and no member has
        // been changed.
        if (!m_model->RenameGroup(name)) {
            FocusName();
            return;
        }
        // Only the members the user took out of the list leave the group: a
        // member the list could not show (its record unreadable now) was
        // never the user's to remove.
        for (uint16_t id : m_shownMemberIds) {
            // If 3, 7 and 9 were shown and the list now holds 3, 9 and 12, only 7 is removed here.
            // The loop at the end then passes 3, 9 and 12.
            if (!m_model->ListContainsId(id, m_members.get())) m_model->RemoveFromGroup(m_groupId, id);
        }
    } else {
        uint16_t id = 0;
        if (!m_model->CreateGroup(name, &id)) {
            FocusName();
            return;
        }
        // The new group has its id only now, and the members are added under it.
        m_groupId = id;
    }
    // Members already in the group are passed again, so AddToGroup has to cope with an id it
    // holds.
    for (int row = 0; row < m_members->GetItemCount(); ++row)
        m_model->AddToGroup(m_groupId, static_cast<uint16_t>(m_members->GetItemData(row)));
    End(IDOK);
}

void CPhonebookGroupDlg::OnCancel() {
    End(IDCANCEL);
}

void CPhonebookGroupDlg::OnRemove() {
    // Only the rows go; the group keeps its members until OK, and Cancel leaves them in it.
    m_members->DeleteSelectedItems();
    UpdateButtons();
}

void CPhonebookGroupDlg::OnProperties() {
    const int row = m_model->GetSelectedIndex();
    if (row < 0 || !m_model->IsEntryItem(row)) return;
    CPhonebookEntryDlg entry;
    // Opened read-only on the active list, so the entry dialog's arrows step through the members
    // and move the selection in this list.
    entry.Setup(m_model, false, true);
    entry.DoModal(GetWindow());
}

void CPhonebookGroupDlg::OnAddMembers() {
    {
        // The inner block destroys this dialog before TakeBackLists runs, so the model's lists are
        // set after its destructor has finished.
        CAddGroupMemberDlg members(this);
        members.SetModel(m_model);
        members.DoModal(GetWindow());
    }
    TakeBackLists();
    UpdateButtons();
}

void CPhonebookGroupDlg::TakeBackLists() {
    m_model->SetMainList(m_mainList);
    m_model->SetMemberList(m_members.get());
    m_model->SetActiveList(false);
}

void CPhonebookGroupDlg::ReplaceMemberList(ListViewUIControl* other) {
    // The own list is emptied before the copy, so the other list must be a different one.
    m_members->DeleteAllItems();
    m_model->CopyItems(other, m_members.get());
    m_members->SetRedraw(true);
}

void CPhonebookGroupDlg::SubjectChanged(int32_t subjectId) {
    if (!m_members || subjectId != m_members->GetSubjectId()) return;
    if (m_members->WasDoubleClicked()) {
        if (m_members->GetSelectedCount() > 0) OnProperties();
    } else if (m_members->SelectionChanged()) {
        UpdateButtons();
    } else if (m_members->ColumnClicked()) {
        // Sorts the members, because the member list is the active one while the user works here.
        m_model->SortActiveList(m_members->GetClickedColumn());
    }
}

void CPhonebookGroupDlg::FocusName() {
    // TRUE says that the first parameter is a window handle. Unlike a plain SetFocus, this message
    // also keeps the dialog's default button right.
    SendMessageW(GetWindow(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(GetWindow(), IDC_GROUP_NAME)), TRUE);
}
