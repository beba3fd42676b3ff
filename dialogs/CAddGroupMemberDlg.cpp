#include "dialogs/CAddGroupMemberDlg.h"

#include "app/AppState.h"
#include "app/Help.h"
#include "controls/DialogThunk.h"
#include "controls/ListViewUIControl.h"
#include "controls/MirroredLayout.h"
#include "controls/Tooltip.h"
#include "dialogs/CPhonebookEntryDlg.h"
#include "dialogs/CPhonebookGroupDlg.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>

namespace {

CNvString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

}  // namespace

CAddGroupMemberDlg::CAddGroupMemberDlg(CPhonebookGroupDlg* groupDialog)
    : m_groupDialog(groupDialog), m_mirrored(IsMirroredLayout()) {
    m_searchPicture.Load(g_hInstance, IDB_MEMBERS_PICTURE);
    m_searchPicture.SetTransparentColor(kTransparentKeyColor);
    m_membersPicture.Load(g_hInstance, IDB_GROUP_PICTURE);
    m_membersPicture.SetTransparentColor(kTransparentKeyColor);
}

CAddGroupMemberDlg::~CAddGroupMemberDlg() {
    if (m_model) m_model->SetSearchText(m_previousSearchText);
}

void CAddGroupMemberDlg::SetModel(CPhonebook* model) {
    m_model = model;
    if (m_model) m_previousSearchText = m_model->GetSearchText();
}

INT_PTR CAddGroupMemberDlg::DoModal(HWND parent) {
    if (!m_model || !m_groupDialog) return IDCANCEL;
    return DialogBoxParamW(g_hInstance, MAKEINTRESOURCEW(m_mirrored ? IDD_ADD_MEMBERS_RTL : IDD_ADD_MEMBERS), parent,
                           &DialogThunk<CAddGroupMemberDlg, &CAddGroupMemberDlg::HandleMessage>,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CAddGroupMemberDlg::HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    m_hwnd = dialog;
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        // The search box has the focus, so the user can type at once.
        return FALSE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return FALSE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return FALSE;
        if (header->idFrom == IDC_NEW_MEMBERS && m_members) {
            UpdateMemberButtons();
            m_members->HandleNotify(message, wParam, header);
        } else if (header->idFrom == IDC_CANDIDATES && m_candidates) {
            UpdateCandidateButtons();
            m_candidates->HandleNotify(message, wParam, header);
        }
        return FALSE;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        switch (wParam) {
        case IDC_HELP_BUTTON: m_helpButton.DrawItem(item); return TRUE;
        case IDC_BTN_REMOVE_MEMBER: m_removeButton.DrawItem(item); return TRUE;
        case IDC_BTN_ADD_MEMBER: m_addButton.DrawItem(item); return TRUE;
        case IDC_CANDIDATE_PROPERTIES: m_candidatePropertiesButton.DrawItem(item); return TRUE;
        case IDC_MEMBER_PROPERTIES: m_memberPropertiesButton.DrawItem(item); return TRUE;
        default: return FALSE;
        }
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(dialog, &paint);
        EndPaint(dialog, &paint);
        PaintPictures();
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void CAddGroupMemberDlg::OnInitDialog() {
    m_searchActive = false;
    SetDlgItemTextW(m_hwnd, IDC_CANDIDATE_SEARCH, Text(IDS_SEARCH_INITIAL));
    m_searchActive = true;
    SetWindowTextW(m_hwnd, Text(IDS_ADD_MEMBERS_CAPTION));
    SetDlgItemTextW(m_hwnd, IDC_NEW_MEMBERS_LABEL, Text(IDS_LABEL_MEMBERS));
    m_boldFont.ApplyTo(GetDlgItem(m_hwnd, IDC_NEW_MEMBERS_LABEL));
    SetDlgItemTextW(m_hwnd, IDC_CANDIDATE_PROPERTIES, Text(IDS_BTN_MEMBER_PROPERTIES));
    SetDlgItemTextW(m_hwnd, IDC_MEMBER_PROPERTIES, Text(IDS_BTN_MEMBER_PROPERTIES));
    SetDlgItemTextW(m_hwnd, IDC_BTN_REMOVE_MEMBER, Text(IDS_BTN_REMOVE));
    SetDlgItemTextW(m_hwnd, IDC_BTN_ADD_MEMBER, Text(IDS_BTN_ADD));
    SetDlgItemTextW(m_hwnd, IDOK, Text(IDS_OK));
    SetDlgItemTextW(m_hwnd, IDCANCEL, Text(IDS_CANCEL));
    const CNvString hint = Text(IDS_SEARCH_HINT);
    SendDlgItemMessageW(m_hwnd, IDC_CANDIDATE_SEARCH, EM_SETCUEBANNER, TRUE,
                        reinterpret_cast<LPARAM>(hint.GetLpcwstr()));

    // From here until this dialog ends the model works on its two lists;
    // the group dialog takes its own back afterwards.
    m_candidates = std::make_unique<ListViewUIControl>(static_cast<WORD>(IDC_CANDIDATES));
    m_candidates->Attach(m_hwnd);
    m_candidates->AddObserver(this);
    m_model->AttachMainList(m_candidates.get(), CPhonebook::kTwoColumnLayout);
    m_model->Refresh(false);

    m_members = std::make_unique<ListViewUIControl>(static_cast<WORD>(IDC_NEW_MEMBERS));
    m_members->Attach(m_hwnd);
    m_members->AddObserver(this);
    m_model->AttachMemberList(m_members.get());
    m_model->CopyItems(m_groupDialog->GetMemberList(), m_members.get());

    struct ButtonSetup {
        BitmapButtonUIControl* button;
        int control;
        UINT normalBitmap;
        UINT disabledBitmap;
    };
    const ButtonSetup buttons[] = {
        {&m_candidatePropertiesButton, IDC_CANDIDATE_PROPERTIES, IDB_BTN_PROPERTIES, IDB_BTN_PROPERTIES_DISABLED},
        {&m_addButton, IDC_BTN_ADD_MEMBER, IDB_BTN_ADD_MEMBER, IDB_BTN_ADD_MEMBER_DISABLED},
        {&m_memberPropertiesButton, IDC_MEMBER_PROPERTIES, IDB_BTN_PROPERTIES, IDB_BTN_PROPERTIES_DISABLED},
        {&m_removeButton, IDC_BTN_REMOVE_MEMBER, IDB_BTN_REMOVE, IDB_BTN_REMOVE_DISABLED},
        {&m_helpButton, IDC_HELP_BUTTON, IDB_BTN_HELP, 0},
    };
    for (const ButtonSetup& b : buttons) {
        b.button->LoadBitmaps(g_hInstance, b.normalBitmap, b.disabledBitmap);
        b.button->SetSizes(21, 22, 14, 13);
        b.button->Attach(m_hwnd, GetDlgItem(m_hwnd, b.control));
    }
    UpdateCandidateButtons();
    UpdateMemberButtons();

    AddButtonTooltip(GetDlgItem(m_hwnd, IDC_CANDIDATE_PROPERTIES), 1, Text(IDS_BTN_PROPERTIES));
    AddButtonTooltip(GetDlgItem(m_hwnd, IDC_MEMBER_PROPERTIES), 3, Text(IDS_BTN_PROPERTIES));
    AddButtonTooltip(GetDlgItem(m_hwnd, IDC_BTN_ADD_MEMBER), 2, Text(IDS_TIP_ADD_TO_GROUP));
    AddButtonTooltip(GetDlgItem(m_hwnd, IDC_BTN_REMOVE_MEMBER), 4, Text(IDS_BTN_REMOVE));

    SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(m_hwnd, IDC_CANDIDATE_SEARCH)), TRUE);
    m_initialised = true;
}

void CAddGroupMemberDlg::OnCommand(WORD command, WORD code) {
    switch (command) {
    case IDOK:
        m_groupDialog->ReplaceMemberList(m_members.get());
        EndDialog(m_hwnd, IDOK);
        break;
    case IDCANCEL: EndDialog(m_hwnd, IDCANCEL); break;
    case IDC_HELP_BUTTON: OnHelp(); break;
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
    default: break;
    }
}

void CAddGroupMemberDlg::OnSearchChanged() {
    if (!m_searchActive || !m_candidates) return;
    CNvString text;
    text.GetWindowTextW(GetDlgItem(m_hwnd, IDC_CANDIDATE_SEARCH));
    m_model->SetSearchText(text);
    m_model->Refresh(false);
}

void CAddGroupMemberDlg::OnAdd() {
    for (int row = m_candidates->GetNextSelected(0); row >= 0; row = m_candidates->GetNextSelected(row + 1)) {
        m_candidates->DeselectItem(row);
        const auto id = static_cast<uint16_t>(m_candidates->GetItemData(row));
        if (m_model->ListContainsId(id, m_members.get())) continue;
        m_candidates->CopyItemTo(row, CPhonebook::kColumnCount, *m_members);
        m_members->Repaint();
    }
    m_candidates->DeselectItem(0);
    UpdateCandidateButtons();
    UpdateMemberButtons();
}

void CAddGroupMemberDlg::OnProperties(bool candidates) {
    m_model->SetActiveList(candidates);
    CPhonebookEntryDlg entry;
    entry.Setup(m_model, false, true);
    entry.DoModal(m_hwnd);
    if (candidates)
        UpdateCandidateButtons();
    else
        UpdateMemberButtons();
}

void CAddGroupMemberDlg::OnHelp() {
    ShowHelpTopic(nullptr, kHelpAddMembers);
    g_helpOpened = 1;
}

void CAddGroupMemberDlg::UpdateCandidateButtons() {
    const int selected = m_candidates ? m_candidates->GetSelectedCount() : 0;
    EnableWindow(GetDlgItem(m_hwnd, IDC_BTN_ADD_MEMBER), selected >= 1);
    EnableWindow(GetDlgItem(m_hwnd, IDC_CANDIDATE_PROPERTIES), selected == 1);
}

void CAddGroupMemberDlg::UpdateMemberButtons() {
    const int selected = m_members ? m_members->GetSelectedCount() : 0;
    EnableWindow(GetDlgItem(m_hwnd, IDC_BTN_REMOVE_MEMBER), selected >= 1);
    EnableWindow(GetDlgItem(m_hwnd, IDC_MEMBER_PROPERTIES), selected == 1);
}

void CAddGroupMemberDlg::SubjectChanged(int32_t subjectId) {
    if (!m_initialised) return;
    if (m_members && subjectId == m_members->GetSubjectId()) {
        if (m_members->WasDoubleClicked() && m_members->GetSelectedCount() > 0) OnProperties(false);
    } else if (m_candidates && subjectId == m_candidates->GetSubjectId()) {
        if (m_candidates->WasDoubleClicked() && m_candidates->GetSelectedCount() > 0) OnProperties(true);
    }
}

void CAddGroupMemberDlg::PaintPictures() {
    m_searchPicture.DrawAtControl(m_hwnd, GetDlgItem(m_hwnd, IDC_CANDIDATES_PICTURE));
    m_membersPicture.DrawAtControl(m_hwnd, GetDlgItem(m_hwnd, IDC_MEMBERS_PICTURE));
}
