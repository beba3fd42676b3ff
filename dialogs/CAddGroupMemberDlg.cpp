/*
 * Lets the user put together a group's members in a working copy of the group dialog's list.
 * SetModel has to come before DoModal; OnInitDialog then gives the model two list controls, the
 * candidates, which follow the search text, and the members, copied from the group dialog. Typing
 * passes through OnSearchChanged into the model, while buttons and double clicks act on the
 * selected rows of either list. OK alone hands the working copy back. The search text is state of
 * the model, so it is borrowed here and returned at destruction.
 */
#include "dialogs/CAddGroupMemberDlg.h"

#include "util/Accessibility.h"
#include "util/ProgramInstance.h"
#include "util/Help.h"
#include "util/DialogBase.h"
#include "controls/ListViewUIControl.h"
#include "util/MirroredLayout.h"
#include "controls/Tooltip.h"
#include "dialogs/CPhonebookEntryDlg.h"
#include "dialogs/CPhonebookGroupDlg.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>

namespace {

CNvString Text(UINT id) {
    return TextResourceLoader::LoadStringW(id);
}

}  // namespace

CAddGroupMemberDlg::CAddGroupMemberDlg(CPhonebookGroupDlg* groupDialog)
    : DialogBase(IDD_ADD_MEMBERS, IDD_ADD_MEMBERS_RTL), m_groupDialog(groupDialog) {
    // The language decides the direction once, when the dialog is made.
    FixLayout(IsMirroredLayout());
    m_searchPicture.Load(ProgramInstance(), IDB_MEMBERS_PICTURE);
    m_searchPicture.SetTransparentColor(kTransparentKeyColor);
    m_membersPicture.Load(ProgramInstance(), IDB_GROUP_PICTURE);
    m_membersPicture.SetTransparentColor(kTransparentKeyColor);
}

CAddGroupMemberDlg::~CAddGroupMemberDlg() {
    // Runs on every way out, after OK as well as after Cancel. Without a model no text was saved,
    // so there is nothing to put back.
    if (m_model) m_model->SetSearchText(m_previousSearchText);
}

// The text is saved at the moment of this call, so call it before the user can type: a later call
// would save the typed text as the previous one.
void CAddGroupMemberDlg::SetModel(CPhonebook* model) {
    m_model = model;
    if (m_model) m_previousSearchText = m_model->GetSearchText();
}

INT_PTR CAddGroupMemberDlg::DoModal(HWND parent) {
    // The handlers below use both pointers without a check, so the dialog does not open when
    // either is missing.
    if (!m_model || !m_groupDialog) return IDCANCEL;
    return DialogBase::DoModal(parent);
}

INT_PTR CAddGroupMemberDlg::OnNotify(const NMHDR* header) {
    if (!header) return FALSE;
    // The list objects exist only from OnInitDialog on; notifications that come earlier are
    // dropped. Any notification of a list, whatever its code, brings its buttons up to date.
    if (header->idFrom == IDC_NEW_MEMBERS && m_members) {
        UpdateMemberButtons();
        m_members->HandleNotify(WM_NOTIFY, header->idFrom, header);
    } else if (header->idFrom == IDC_CANDIDATES && m_candidates) {
        UpdateCandidateButtons();
        m_candidates->HandleNotify(WM_NOTIFY, header->idFrom, header);
    }
    return FALSE;
}

INT_PTR CAddGroupMemberDlg::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT) return FALSE;
    PAINTSTRUCT paint;
    // The pair marks the window as painted, without which Windows would go on sending WM_PAINT.
    // BeginPaint may also erase the background, so the pictures are drawn after it.
    BeginPaint(GetWindow(), &paint);
    EndPaint(GetWindow(), &paint);
    PaintPictures();
    return TRUE;
}

DWORD CAddGroupMemberDlg::GetHelpContext() const {
    return kHelpAddMembers;
}

INT_PTR CAddGroupMemberDlg::OnInitDialog() {
    // Setting the text of an edit control sends EN_CHANGE at once. With the flag off
    // OnSearchChanged ignores it, and the model is not handed its own text back as if the user had
    // typed it.
    m_searchActive = false;
    // The candidates are filtered by the model's search text (the main
    // window's, until the user types here): the box shows it, as the main
    // window's box shows the text that filters its list.
    SetDlgItemTextW(GetWindow(), IDC_CANDIDATE_SEARCH, m_model->GetSearchText());
    m_searchActive = true;
    SetWindowTextW(GetWindow(), Text(IDS_ADD_MEMBERS_CAPTION));
    SetDlgItemTextW(GetWindow(), IDC_NEW_MEMBERS_LABEL, Text(IDS_LABEL_MEMBERS));
    m_boldFont.ApplyTo(GetDlgItem(GetWindow(), IDC_NEW_MEMBERS_LABEL));
    SetDlgItemTextW(GetWindow(), IDC_CANDIDATE_PROPERTIES, Text(IDS_BTN_MEMBER_PROPERTIES));
    SetDlgItemTextW(GetWindow(), IDC_MEMBER_PROPERTIES, Text(IDS_BTN_MEMBER_PROPERTIES));
    SetDlgItemTextW(GetWindow(), IDC_BTN_REMOVE_MEMBER, Text(IDS_BTN_REMOVE));
    SetDlgItemTextW(GetWindow(), IDC_BTN_ADD_MEMBER, Text(IDS_BTN_ADD));
    SetDlgItemTextW(GetWindow(), IDOK, Text(IDS_OK));
    SetDlgItemTextW(GetWindow(), IDCANCEL, Text(IDS_CANCEL));
    SetDlgItemTextW(GetWindow(), IDC_HELP_BUTTON, Text(IDS_HELP_BUTTON));
    // The search box and the candidates have no label of their own, and a
    // picture stands between the members' label and their list.
    SetAccessibleName(GetDlgItem(GetWindow(), IDC_CANDIDATE_SEARCH), Text(IDS_NAME_SEARCH).GetLpcwstr());
    SetAccessibleName(GetDlgItem(GetWindow(), IDC_CANDIDATES), Text(IDS_NAME_BOOK_LIST).GetLpcwstr());
    SetAccessibleName(GetDlgItem(GetWindow(), IDC_NEW_MEMBERS),
                      TextWithoutAccessKey(Text(IDS_LABEL_MEMBERS).GetLpcwstr()));
    const CNvString hint = Text(IDS_SEARCH_HINT);
    // TRUE keeps the hint visible while the box has the focus, which it gets at the end of this
    // method.
    SendDlgItemMessageW(GetWindow(), IDC_CANDIDATE_SEARCH, EM_SETCUEBANNER, TRUE,
                        reinterpret_cast<LPARAM>(hint.GetLpcwstr()));

    // From here until this dialog ends the model works on its two lists;
    // the group dialog takes its own back afterwards.
    m_candidates = std::make_unique<ListViewUIControl>(static_cast<WORD>(IDC_CANDIDATES));
    m_candidates->Attach(GetWindow());
    m_candidates->AddObserver(this);
    m_model->AttachMainList(m_candidates.get(), CPhonebook::kTwoColumnLayout);
    // Has to follow AttachMainList, so that the refresh reaches this dialog's list.
    m_model->Refresh(false);

    m_members = std::make_unique<ListViewUIControl>(static_cast<WORD>(IDC_NEW_MEMBERS));
    m_members->Attach(GetWindow());
    m_members->AddObserver(this);
    m_model->AttachMemberList(m_members.get());
    // Rows are copied, so members removed here are still in the group dialog's list after Cancel.
    m_model->CopyItems(m_groupDialog->GetMemberList(), m_members.get());

    AddBitmapButtons({
        {&m_candidatePropertiesButton, IDC_CANDIDATE_PROPERTIES, IDB_BTN_PROPERTIES, IDB_BTN_PROPERTIES_DISABLED},
        {&m_addButton, IDC_BTN_ADD_MEMBER, IDB_BTN_ADD_MEMBER, IDB_BTN_ADD_MEMBER_DISABLED},
        {&m_memberPropertiesButton, IDC_MEMBER_PROPERTIES, IDB_BTN_PROPERTIES, IDB_BTN_PROPERTIES_DISABLED},
        {&m_removeButton, IDC_BTN_REMOVE_MEMBER, IDB_BTN_REMOVE, IDB_BTN_REMOVE_DISABLED},
        {&m_helpButton, IDC_HELP_BUTTON, IDB_BTN_HELP, 0},
    });
    // Sets the first state of the buttons: with no row selected all four are disabled.
    UpdateCandidateButtons();
    UpdateMemberButtons();

    // The buttons were given their captions above; AddButtonTooltip sets a caption only on a
    // button that has none.
    AddButtonTooltip(GetDlgItem(GetWindow(), IDC_CANDIDATE_PROPERTIES), 1, Text(IDS_BTN_PROPERTIES));
    AddButtonTooltip(GetDlgItem(GetWindow(), IDC_MEMBER_PROPERTIES), 3, Text(IDS_BTN_PROPERTIES));
    AddButtonTooltip(GetDlgItem(GetWindow(), IDC_BTN_ADD_MEMBER), 2, Text(IDS_TIP_ADD_TO_GROUP));
    AddButtonTooltip(GetDlgItem(GetWindow(), IDC_BTN_REMOVE_MEMBER), 4, Text(IDS_BTN_REMOVE));

    // Moves the focus by the dialog manager's own message, which also keeps the default button's
    // look right; TRUE says that the first parameter is a window handle.
    SendMessageW(GetWindow(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(GetWindow(), IDC_CANDIDATE_SEARCH)),
                 TRUE);
    // Until now SubjectChanged ignored what the lists reported while they were being filled.
    m_initialised = true;
    // The focus is in the search box already, so the user can type at once.
    return FALSE;
}

INT_PTR CAddGroupMemberDlg::OnCommand(WORD id, WORD code, HWND) {
    switch (id) {
    case IDOK:
        // The rows are handed over before End, while the list control still has its window.
        m_groupDialog->ReplaceMemberList(m_members.get());
        End(IDOK);
        break;
    case IDCANCEL: End(IDCANCEL); break;
    case IDC_HELP_BUTTON: ShowHelp(); break;
    case IDC_BTN_REMOVE_MEMBER:
        m_members->DeleteSelectedItems();
        UpdateMemberButtons();
        break;
    case IDC_CANDIDATE_SEARCH:
        if (code == EN_CHANGE) OnSearchChanged();
        break;
    case IDC_BTN_ADD_MEMBER: OnAdd(); break;
    case IDC_CANDIDATE_PROPERTIES: OnProperties(true); break;
    case IDC_MEMBER_PROPERTIES: OnProperties(false); break;
    default: return FALSE;
    }
    return TRUE;
}

void CAddGroupMemberDlg::OnSearchChanged() {
    if (!m_searchActive || !m_candidates) return;
    CNvString text;
    text.GetWindowTextW(GetDlgItem(GetWindow(), IDC_CANDIDATE_SEARCH));
    m_model->SetSearchText(text);
    m_model->Refresh(false);
}

void CAddGroupMemberDlg::OnAdd() {
    // Each search starts at the row after the last one handled. With rows 2 and 5 selected, the
    // searches start at 0, 3 and 6; the last finds nothing and its negative result ends the loop.
    for (int row = m_candidates->GetNextSelected(0); row >= 0; row = m_candidates->GetNextSelected(row + 1)) {
        m_candidates->DeselectItem(row);
        const auto id = static_cast<uint16_t>(m_candidates->GetItemData(row));
        // An entry that is already a member is not added twice; its row has lost its selection all
        // the same.
        if (m_model->ListContainsId(id, m_members.get())) continue;
        m_candidates->CopyItemTo(row, CPhonebook::kColumnCount, *m_members);
        m_members->Repaint();
    }
    m_candidates->DeselectItem(0);
    UpdateCandidateButtons();
    UpdateMemberButtons();
}

void CAddGroupMemberDlg::OnProperties(bool candidates) {
    // The entry dialog is given the model but no list or row, so the model must know the active
    // list before Setup.
    m_model->SetActiveList(candidates);
    CPhonebookEntryDlg entry;
    entry.Setup(m_model, false, true);
    entry.DoModal(GetWindow());
    if (candidates)
        UpdateCandidateButtons();
    else
        UpdateMemberButtons();
}

void CAddGroupMemberDlg::UpdateCandidateButtons() {
    // A list not made yet counts as nothing selected. With three rows selected Add is enabled but
    // Properties is not, since it shows a single entry.
    const int selected = m_candidates ? m_candidates->GetSelectedCount() : 0;
    EnableWindow(GetDlgItem(GetWindow(), IDC_BTN_ADD_MEMBER), selected >= 1);
    EnableWindow(GetDlgItem(GetWindow(), IDC_CANDIDATE_PROPERTIES), selected == 1);
}

void CAddGroupMemberDlg::UpdateMemberButtons() {
    const int selected = m_members ? m_members->GetSelectedCount() : 0;
    EnableWindow(GetDlgItem(GetWindow(), IDC_BTN_REMOVE_MEMBER), selected >= 1);
    EnableWindow(GetDlgItem(GetWindow(), IDC_MEMBER_PROPERTIES), selected == 1);
}

void CAddGroupMemberDlg::SubjectChanged(int32_t subjectId) {
    if (!m_initialised) return;
    // Both lists report here and are told apart by subject id. A double click beside the rows
    // leaves nothing selected and opens nothing.
    if (m_members && subjectId == m_members->GetSubjectId()) {
        if (m_members->WasDoubleClicked() && m_members->GetSelectedCount() > 0) OnProperties(false);
    } else if (m_candidates && subjectId == m_candidates->GetSubjectId()) {
        if (m_candidates->WasDoubleClicked() && m_candidates->GetSelectedCount() > 0) OnProperties(true);
    }
}

void CAddGroupMemberDlg::PaintPictures() {
    m_searchPicture.DrawAtControl(GetWindow(), GetDlgItem(GetWindow(), IDC_CANDIDATES_PICTURE));
    m_membersPicture.DrawAtControl(GetWindow(), GetDlgItem(GetWindow(), IDC_MEMBERS_PICTURE));
}
