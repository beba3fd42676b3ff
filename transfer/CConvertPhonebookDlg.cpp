#include "transfer/CConvertPhonebookDlg.h"

#include "resources/resource.h"
#include "util/Help.h"
#include "util/ProgramInstance.h"
#include "util/TextResourceLoader.h"

CConvertPhonebookDlg::CConvertPhonebookDlg(CPhoneBookDlg* owner)
    : DialogBase(IDD_CONVERT_PHONEBOOK, IDD_CONVERT_PHONEBOOK_RTL), m_owner(owner) {
    m_picture.Load(ProgramInstance(), IDB_CONVERT_PICTURE);
    m_picture.SetTransparentColor(kTransparentKeyColor);
}

CConvertPhonebookDlg::~CConvertPhonebookDlg() = default;

void CConvertPhonebookDlg::OnYes() {
    End(IDYES);
}

void CConvertPhonebookDlg::OnNo() {
    End(IDNO);
}

DWORD CConvertPhonebookDlg::GetHelpContext() const {
    return kHelpConversion;
}

INT_PTR CConvertPhonebookDlg::OnInitDialog() {
    HWND dialog = GetWindow();
    SetWindowTextW(dialog, TextResourceLoader::LoadStringW(IDS_CONVERT_CAPTION));
    SetDlgItemTextW(dialog, IDC_CONVERT_FIRST_TEXT, TextResourceLoader::LoadStringW(IDS_CONVERT_EXPLANATION));
    SetDlgItemTextW(dialog, IDC_CONVERT_SECOND_TEXT, TextResourceLoader::LoadStringW(IDS_CONVERT_DETAILS));
    SetDlgItemTextW(dialog, IDC_CONVERT_YES, TextResourceLoader::LoadStringW(IDS_YES));
    SetDlgItemTextW(dialog, IDC_CONVERT_NO, TextResourceLoader::LoadStringW(IDS_NO));
    SetDlgItemTextW(dialog, IDC_HELP_BUTTON, TextResourceLoader::LoadStringW(IDS_HELP_BUTTON));

    AddBitmapButton(&m_helpButton, IDC_HELP_BUTTON, IDB_BTN_HELP, 0);
    return FALSE;
}

INT_PTR CConvertPhonebookDlg::OnCommand(WORD id, WORD /*code*/, HWND /*control*/) {
    switch (id) {
    case IDC_CONVERT_YES: OnYes(); break;
    case IDC_CONVERT_NO:
    case IDCANCEL:
        // Esc, the close box and Alt+F4 answer No: the book stays as it is,
        // which is what a user closing the question expects.
        OnNo();
        break;
    case IDC_HELP_BUTTON: ShowHelp(); break;
    default: break;
    }
    return FALSE;
}

INT_PTR CConvertPhonebookDlg::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (message != WM_PAINT) return FALSE;
    // Erase and validate first, then put the picture on top: left to the
    // default handling, the erase would come after the picture and wipe it
    // out.
    HWND dialog = GetWindow();
    PAINTSTRUCT paint;
    BeginPaint(dialog, &paint);
    EndPaint(dialog, &paint);
    m_picture.DrawAtControl(dialog, GetDlgItem(dialog, IDC_CONVERT_PICTURE));
    return TRUE;
}
