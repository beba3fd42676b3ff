#include "CPhoneBookDlg.h"

#include "AppState.h"
#include "TextResourceLoader.h"
#include "resource.h"

CPhoneBookDlg::CPhoneBookDlg()
{
    m_icon = LoadIconW(g_hInstance, MAKEINTRESOURCEW(IDI_APP));
}

CPhoneBookDlg::~CPhoneBookDlg() = default;

void CPhoneBookDlg::SetStartupOptions(const CNvString& phonebookPath, bool fixedFile, bool readOnly)
{
    m_filePath = phonebookPath;
    m_fixedFile = fixedFile;
    m_readOnly = readOnly;
}

INT_PTR CALLBACK CPhoneBookDlg::MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    auto* self = reinterpret_cast<CPhoneBookDlg*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return TRUE;
    try {
        return self->DialogProc(window, message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind through the system's dialog code.
        return 0;
    }
}

INT_PTR CPhoneBookDlg::DialogProc(HWND window, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    m_window = window;
    switch (message) {
    case WM_INITDIALOG:
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
        TextResourceLoader::LoadStringW(IDS_SEARCH_INITIAL).SetWindowTextW(GetDlgItem(window, IDC_SEARCH_BOX));
        UpdateTitle();
        return TRUE;
    case WM_CLOSE:
        // The invisible owner ends the message loop when it gets WM_CLOSE.
        PostMessageW(GetWindow(window, GW_OWNER), WM_CLOSE, 0, 0);
        DestroyWindow(window);
        return 0;
    default:
        return 0;
    }
}

void CPhoneBookDlg::UpdateTitle()
{
    CNvString title = TextResourceLoader::LoadStringW(IDS_APP_TITLE);
    if (!m_filePath.IsEmpty()) title += L" - " + m_filePath.Mid(m_filePath.ReverseFind(L'\\') + 1);
    title.SetWindowTextW(m_window);
}
