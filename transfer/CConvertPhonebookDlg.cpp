#include "transfer/CConvertPhonebookDlg.h"

#include "app/AppState.h"
#include "app/Help.h"
#include "controls/DialogThunk.h"
#include "controls/MirroredLayout.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

CConvertPhonebookDlg::CConvertPhonebookDlg(CPhoneBookDlg* owner) : m_owner(owner), m_dialog(nullptr)
{
    m_picture.Load(g_hInstance, IDB_CONVERT_PICTURE);
    m_picture.SetTransparentColor(kTransparentKeyColor);
}

CConvertPhonebookDlg::~CConvertPhonebookDlg() = default;

void CConvertPhonebookDlg::OnYes()
{
    EndDialog(m_dialog, IDYES);
}

void CConvertPhonebookDlg::OnNo()
{
    EndDialog(m_dialog, IDNO);
}

INT_PTR CConvertPhonebookDlg::DoModal(HWND parent)
{
    const UINT id = IsMirroredLayout() ? IDD_CONVERT_PHONEBOOK_RTL : IDD_CONVERT_PHONEBOOK;
    return DialogBoxParamW(g_hInstance, MAKEINTRESOURCEW(id), parent, &DialogProc, reinterpret_cast<LPARAM>(this));
}

void CConvertPhonebookDlg::OnInitDialog()
{
    SetWindowTextW(m_dialog, TextResourceLoader::LoadStringW(IDS_CONVERT_CAPTION));
    SetDlgItemTextW(m_dialog, IDC_CONVERT_FIRST_TEXT, TextResourceLoader::LoadStringW(IDS_CONVERT_EXPLANATION));
    SetDlgItemTextW(m_dialog, IDC_CONVERT_SECOND_TEXT, TextResourceLoader::LoadStringW(IDS_CONVERT_DETAILS));
    SetDlgItemTextW(m_dialog, IDC_CONVERT_YES, TextResourceLoader::LoadStringW(IDS_YES));
    SetDlgItemTextW(m_dialog, IDC_CONVERT_NO, TextResourceLoader::LoadStringW(IDS_NO));

    m_helpButton.LoadBitmaps(g_hInstance, IDB_BTN_HELP, 0);
    m_helpButton.SetSizes(21, 22, 14, 13);
    m_helpButton.Attach(m_dialog, GetDlgItem(m_dialog, IDC_HELP_BUTTON));
}

void CConvertPhonebookDlg::OnHelp()
{
    ShowHelpTopic(nullptr, kHelpConversion);
    g_helpOpened = 1;
}

INT_PTR CALLBACK CConvertPhonebookDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DialogThunk<CConvertPhonebookDlg, &CConvertPhonebookDlg::HandleMessage>(dialog, message, wParam, lParam);
}

INT_PTR CConvertPhonebookDlg::HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    m_dialog = dialog;
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        break;
    case WM_PAINT: {
        // Erase and validate first, then put the picture on top: left to
        // the default handling, the erase would come after the picture and
        // wipe it out.
        PAINTSTRUCT paint;
        BeginPaint(dialog, &paint);
        EndPaint(dialog, &paint);
        m_picture.DrawAtControl(dialog, GetDlgItem(dialog, IDC_CONVERT_PICTURE));
        return TRUE;
    }
    case WM_DRAWITEM:
        if (wParam == IDC_HELP_BUTTON)
            m_helpButton.DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_CONVERT_YES:
            OnYes();
            break;
        case IDC_CONVERT_NO:
            OnNo();
            break;
        case IDC_HELP_BUTTON:
            OnHelp();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}
