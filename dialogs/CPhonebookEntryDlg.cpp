#include "dialogs/CPhonebookEntryDlg.h"

#include "util/ProgramInstance.h"
#include "util/Help.h"
#include "util/DialogBase.h"
#include "util/MirroredLayout.h"
#include "controls/Tooltip.h"
#include "dialogs/NoticeDlg.h"
#include "dialogs/PersonalPhonebook.h"
#include "model/CPhonebook.h"
#include "storage/EntryTexts.h"
#include "storage/core/EntryRules.h"
#include "resources/resource.h"
#include "util/Beep.h"
#include "util/OperatingSystem.h"
#include "util/TextResourceLoader.h"

namespace {

CNvString Text(UINT id) {
    return TextResourceLoader::LoadStringW(id);
}

struct FieldRule {
    int edit;
    int label;
    UINT labelText;
};

// In the order of the dialog's fields (name, fax number, organisation,
// phone number, e-mail address, mailbox); the limits and the characters
// each field takes are the entry rules'.
const FieldRule kFieldRules[] = {
    {IDC_ENTRY_NAME, IDC_ENTRY_NAME_LABEL, IDS_LABEL_NAME},
    {IDC_ENTRY_FAX, IDC_ENTRY_FAX_LABEL, IDS_LABEL_FAX},
    {IDC_ENTRY_ORGANISATION, IDC_ENTRY_ORGANISATION_LABEL, IDS_LABEL_ORGANISATION},
    {IDC_ENTRY_PHONE, IDC_ENTRY_PHONE_LABEL, IDS_LABEL_PHONE},
    {IDC_ENTRY_EMAIL, IDC_ENTRY_EMAIL_LABEL, IDS_LABEL_EMAIL},
    {IDC_ENTRY_MAILBOX, IDC_ENTRY_MAILBOX_LABEL, IDS_LABEL_MAILBOX},
};

}  // namespace

CPhonebookEntryDlg::CPhonebookEntryDlg(const EntryDialogOwner* owner)
    : DialogBase(IDD_ENTRY, IDD_ENTRY_RTL), m_owner(owner) {
    // The language decides the direction once, when the dialog is made.
    FixLayout(IsMirroredLayout());
    m_picture.Load(ProgramInstance(), IDB_ENTRY_PICTURE);
    m_picture.SetTransparentColor(kTransparentKeyColor);
}

CPhonebookEntryDlg::~CPhonebookEntryDlg() = default;

void CPhonebookEntryDlg::Setup(CPhonebook* model, bool newEntry, bool readOnly) {
    m_model = model;
    m_newEntry = newEntry;
    m_readOnly = readOnly;
}

INT_PTR CPhonebookEntryDlg::DoModal(HWND parent) {
    if (!m_model) return IDCANCEL;
    return DialogBase::DoModal(parent);
}

INT_PTR CPhonebookEntryDlg::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT) return FALSE;
    // Erase and validate first, then the picture on top: left to the
    // default handling, the erase would come after the picture.
    PAINTSTRUCT paint;
    BeginPaint(GetWindow(), &paint);
    EndPaint(GetWindow(), &paint);
    PaintPicture();
    return TRUE;
}

DWORD CPhonebookEntryDlg::GetHelpContext() const {
    return m_newEntry ? kHelpNewEntry : kHelpExistingEntry;
}

INT_PTR CPhonebookEntryDlg::OnInitDialog() {
    SetWindowTextW(GetWindow(), Text(m_newEntry && !m_readOnly ? IDS_TIP_NEW_ENTRY : IDS_ENTRY_CAPTION));
    for (const FieldRule& rule : kFieldRules) SetDlgItemTextW(GetWindow(), rule.label, Text(rule.labelText));
    SetDlgItemTextW(GetWindow(), IDC_ENTRY_NAME_REQUIRED, Text(IDS_REQUIRED));
    SetDlgItemTextW(GetWindow(), IDC_ENTRY_FAX_REQUIRED, Text(IDS_REQUIRED));
    SetDlgItemTextW(GetWindow(), IDOK, Text(IDS_OK));
    SetDlgItemTextW(GetWindow(), IDCANCEL, Text(IDS_CANCEL));
    SetDlgItemTextW(GetWindow(), IDC_HELP_BUTTON, Text(IDS_HELP_BUTTON));
    SetDlgItemTextW(GetWindow(), IDC_ADD_TO_PERSONAL, Text(IDS_ADD_TO_PERSONAL));
    for (int label : {IDC_ENTRY_NAME_LABEL, IDC_ENTRY_NAME_REQUIRED, IDC_ENTRY_FAX_LABEL, IDC_ENTRY_FAX_REQUIRED})
        m_boldFont.ApplyTo(GetDlgItem(GetWindow(), label));

    // The stepping arrows are wider and lower than the tool buttons.
    const BitmapButtonSize stepSize = {24, 23, 14, 11};
    AddBitmapButtons({
        {&m_previousButton, IDC_BTN_PREVIOUS_ENTRY, IDB_BTN_PREVIOUS, 0, stepSize},
        {&m_nextButton, IDC_BTN_NEXT_ENTRY, IDB_BTN_NEXT, 0, stepSize},
        {&m_helpButton, IDC_HELP_BUTTON, IDB_BTN_HELP, 0},
    });
    // Previous points against the reading direction, next along it.
    m_previousButton.SetPictureFollowsReading(true);
    m_nextButton.SetPictureFollowsReading(true);

    if (m_readOnly) {
        for (const FieldRule& rule : kFieldRules) SendDlgItemMessageW(GetWindow(), rule.edit, EM_SETREADONLY, TRUE, 0);
    } else {
        const std::u16string faxList = ToU16(Text(IDS_ALLOWED_FAX_CHARS));
        const std::u16string mailboxList = ToU16(Text(IDS_ALLOWED_MAILBOX_CHARS));
        for (int field = 0; field < kFieldCount; ++field) {
            NvEdit& filter = m_filters[field];
            filter.Attach(kFieldRules[field].edit, GetWindow(), nullptr);
            filter.SetCharacters(
                entryrules::FieldCharacters(static_cast<entryrules::Field>(field), faxList, mailboxList));
            filter.SetLimit(entryrules::kFieldLimit[field]);
        }
    }

    if (SharedCopyWanted()) ShowWindow(GetDlgItem(GetWindow(), IDC_ADD_TO_PERSONAL), SW_SHOW);

    if (m_newEntry) {
        ShowWindow(GetDlgItem(GetWindow(), IDC_BTN_PREVIOUS_ENTRY), SW_HIDE);
        ShowWindow(GetDlgItem(GetWindow(), IDC_BTN_NEXT_ENTRY), SW_HIDE);
    } else {
        const int row = m_model->GetSelectedIndex();
        if (row >= 0) LoadFields(row);
    }

    AddButtonTooltip(GetDlgItem(GetWindow(), IDC_BTN_NEXT_ENTRY), 1, Text(IDS_TIP_NEXT));
    AddButtonTooltip(GetDlgItem(GetWindow(), IDC_BTN_PREVIOUS_ENTRY), 1, Text(IDS_TIP_PREVIOUS));
    return TRUE;
}

INT_PTR CPhonebookEntryDlg::OnCommand(WORD id, WORD, HWND) {
    switch (id) {
    case IDOK: OnOK(); break;
    case IDCANCEL: End(IDCANCEL); break;
    case IDC_BTN_PREVIOUS_ENTRY: OnStep(false); break;
    case IDC_BTN_NEXT_ENTRY: OnStep(true); break;
    case IDC_HELP_BUTTON: ShowHelp(); break;
    default: break;
    }
    // A command may have repainted the dialog over the picture.
    if (IsWindow(GetWindow())) PaintPicture();
    return FALSE;
}

bool CPhonebookEntryDlg::SharedCopyWanted() const {
    return m_owner && m_owner->HasSharedPhonebook();
}

void CPhonebookEntryDlg::OnOK() {
    const bool copyWanted =
        SharedCopyWanted() && SendDlgItemMessageW(GetWindow(), IDC_ADD_TO_PERSONAL, BM_GETCHECK, 0, 0) != 0;
    if (!m_newEntry && m_readOnly) {
        // A missing field stops OK here: the notice is shown once, and the
        // user fills the field in before anything is written anywhere.
        if (copyWanted) {
            if (!RequiredFieldsPresent()) return;
            CopyToPersonalPhonebook();
        }
        End(IDOK);
        return;
    }
    switch (Save()) {
    case SaveResult::kSaved:
        // Only an entry the shared book took is copied: a refused save
        // (a name that exists) is corrected and OK pressed again, and the
        // copy is made once, with the values that were saved.
        if (copyWanted) CopyToPersonalPhonebook();
        End(IDOK);
        break;
    case SaveResult::kFieldAtFault: break;
    case SaveResult::kRefused: FocusControl(IDC_ENTRY_NAME); break;
    }
}

void CPhonebookEntryDlg::OnStep(bool forward) {
    const int start = m_model->GetSelectedIndex();
    if (start < 0) return;
    // Changes are saved before another row overwrites the fields. Any result but kSaved keeps the
    // user on this entry; only a refusal needs the focus set here.
    if (!m_readOnly && IsChanged(start)) {
        const SaveResult saved = Save();
        if (saved == SaveResult::kRefused) FocusControl(IDC_ENTRY_NAME);
        if (saved != SaveResult::kSaved) return;
    }
    const int count = m_model->GetItemCount();
    int row = start;
    // The walk wraps at both ends and skips rows that are not entries. With 5 rows, forward from
    // row 4 reaches 5 and becomes 0; back from row 0 is first set to 5 and then lowered to 4.
    // Coming round to the start ends the loop, so a list with a single entry reloads that entry
    // instead of looping for ever.
    do {
        if (forward) {
            if (++row >= count) row = 0;
        } else {
            if (row == 0) row = count;
            --row;
        }
    } while (row != start && !m_model->IsEntryItem(row));
    // The selection has to go along with the fields, because the next Save and the next step both
    // work on the selected row.
    m_model->SelectOnly(row);
    LoadFields(row);
}

void CPhonebookEntryDlg::PaintPicture() {
    m_picture.DrawAtControl(GetWindow(), GetDlgItem(GetWindow(), IDC_ENTRY_PICTURE));
}

void CPhonebookEntryDlg::LoadFields(int row) {
    const CNvString texts[kFieldCount] = {
        m_model->GetItemName(row),  m_model->GetItemFax(row),   m_model->GetItemOrganisation(row),
        m_model->GetItemPhone(row), m_model->GetItemEmail(row), m_model->GetItemMailbox(row),
    };
    // As stored, also a value the filters would refuse (written by another
    // program): stepping past an entry the user only looked at must not
    // find it changed and save it; saving it after a change is refused by
    // the entry rules until the value is put right.
    for (int field = 0; field < kFieldCount; ++field) {
        if (m_readOnly)
            SetDlgItemTextW(GetWindow(), kFieldRules[field].edit, texts[field]);
        else
            m_filters[field].ShowUnfiltered(texts[field]);
    }
}

void CPhonebookEntryDlg::ReadFields() {
    for (int field = 0; field < kFieldCount; ++field)
        m_fields[field].GetWindowTextW(GetDlgItem(GetWindow(), kFieldRules[field].edit));
}

bool CPhonebookEntryDlg::RequiredFieldsPresent() {
    CNvString name, fax;
    name.GetWindowTextW(GetDlgItem(GetWindow(), IDC_ENTRY_NAME));
    fax.GetWindowTextW(GetDlgItem(GetWindow(), IDC_ENTRY_FAX));
    UINT message = 0;
    int control = 0;
    // The name is tested first, so with both fields empty only the missing name is reported.
    if (name.IsEmpty()) {
        message = IDS_MISSING_NAME;
        control = IDC_ENTRY_NAME;
    } else if (fax.IsEmpty()) {
        message = IDS_MISSING_FAX;
        control = IDC_ENTRY_FAX;
    } else {
        return true;
    }
    const NoticeDlgParams notice = {IDS_MISSING_CAPTION, message, IDS_CLOSE, LoadIconW(nullptr, IDI_WARNING)};
    ShowNotice(GetWindow(), notice, IsMirrored());
    FocusControl(control);
    return false;
}

bool CPhonebookEntryDlg::IsChanged(int row) {
    if (m_readOnly) return false;
    // This overwrites m_fields with the present texts, for a new entry too, which then counts as
    // changed without a comparison because the list has no row for it.
    ReadFields();
    if (m_newEntry) return true;
    return !m_model->ItemEquals(row, m_fields[kName], m_fields[kFax], m_fields[kOrganisation], m_fields[kPhone],
                                m_fields[kEmail], m_fields[kMailbox]);
}

CPhonebookEntryDlg::SaveResult CPhonebookEntryDlg::Save() {
    if (m_readOnly) return SaveResult::kRefused;
    if (!RequiredFieldsPresent()) return SaveResult::kFieldAtFault;
    ReadFields();
    // The rule the list and the import use: what fails it is not saved.
    // The filters keep such text out, so this stops only what got round
    // them; the field at fault gets the focus.
    switch (m_model->CheckValues(m_fields[kName], m_fields[kFax], m_fields[kOrganisation], m_fields[kPhone],
                                 m_fields[kEmail], m_fields[kMailbox])) {
    case entryrules::Verdict::kValid:
    case entryrules::Verdict::kBlankName: break;  // the model answers a blank name itself
    case entryrules::Verdict::kMailboxCharacter:
        SoundBeep(MB_ICONWARNING);
        FocusControl(IDC_ENTRY_MAILBOX);
        return SaveResult::kFieldAtFault;
    default:
        SoundBeep(MB_ICONWARNING);
        FocusControl(IDC_ENTRY_FAX);
        return SaveResult::kFieldAtFault;
    }
    if (!MaySaveAsSameContact()) return SaveResult::kRefused;
    const bool saved = m_newEntry
                           ? m_model->AddEntry(m_fields[kName], m_fields[kFax], m_fields[kOrganisation],
                                               m_fields[kPhone], m_fields[kEmail], m_fields[kMailbox], true, true) == 0
                           : m_model->ModifySelectedEntry(m_fields[kName], m_fields[kFax], m_fields[kOrganisation],
                                                          m_fields[kPhone], m_fields[kEmail], m_fields[kMailbox]);
    return saved ? SaveResult::kSaved : SaveResult::kRefused;
}

bool CPhonebookEntryDlg::MaySaveAsSameContact() {
    std::optional<int32_t> except;
    if (!m_newEntry) {
        const int row = m_model->GetSelectedIndex();
        if (row < 0) return true;
        // Only a change of what makes the contact asks again: an entry that
        // was a duplicate already is not asked about at every save.
        if (m_model->GetItemName(row) == m_fields[kName] && m_model->GetItemFax(row) == m_fields[kFax]) return true;
        except = m_model->GetItemId(row);
    }
    const auto other = m_model->FindSameContact(m_fields[kName], m_fields[kFax], m_fields[kOrganisation],
                                                m_fields[kPhone], m_fields[kEmail], m_fields[kMailbox], except);
    if (!other) return true;
    const CNvString otherName = FromU16(other->values[entryrules::kName]);
    const CNvString otherFax = FromU16(other->values[entryrules::kFax]);
    const CNvString question =
        CNvString::Formatted(Text(IDS_SAME_CONTACT), m_fields[kName].GetLpcwstr(), m_fields[kFax].GetLpcwstr(),
                             otherName.GetLpcwstr(), otherFax.GetLpcwstr());
    const UINT reading = IsMirrored() ? MB_RTLREADING | MB_RIGHT : 0;
    return MessageBoxW(GetWindow(), question.GetLpcwstr(), Text(IDS_SAME_CONTACT_CAPTION).GetLpcwstr(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | reading) == IDYES;
}

// Failures here are not the user's to handle: the entry itself is still
// saved, and the model reports what it reports on its own (a book that will
// not open, a duplicate, a full book).
void CPhonebookEntryDlg::CopyToPersonalPhonebook() {
    ReadFields();
    const CNvString path = PersonalPhonebookPath();
    if (path.IsEmpty()) return;
    // A separate model object opens the personal book, so m_model with its lists and selection is
    // not used for the copy.
    CPhonebook personal(GetWindow());
    // A first copy finds no book yet: it is made, in the older format that
    // its extension names.
    const bool open = OperatingSystem::FileExists(path) ? personal.Open(path, false) : personal.Create(path, false);
    if (!open) return;
    // The result is not looked at, so Close follows whether or not the entry was taken.
    personal.AddEntry(m_fields[kName], m_fields[kFax], m_fields[kOrganisation], m_fields[kPhone], m_fields[kEmail],
                      m_fields[kMailbox], true, true);
    personal.Close();
}

void CPhonebookEntryDlg::FocusControl(int control) {
    // WM_NEXTDLGCTL, unlike a bare SetFocus, lets the dialog manager keep the default button's
    // border right and select the text of an edit field.
    SendMessageW(GetWindow(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(GetWindow(), control)), TRUE);
}
