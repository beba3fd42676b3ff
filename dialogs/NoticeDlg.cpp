#include "dialogs/NoticeDlg.h"

#include "app/AppState.h"
#include "controls/DialogThunk.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

namespace {

class NoticeDlg {
public:
    explicit NoticeDlg(const NoticeDlgParams& params) : m_params(params) {}

    INT_PTR HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
        switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(dialog);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }

private:
    void OnInitDialog(HWND dialog) {
        if (m_params.buttonText)
            SetDlgItemTextW(dialog, IDCANCEL, TextResourceLoader::LoadStringW(m_params.buttonText));
        if (m_params.icon)
            SendDlgItemMessageW(dialog, IDC_NOTICE_ICON, STM_SETICON, reinterpret_cast<WPARAM>(m_params.icon), 0);
        if (m_params.messageText) {
            const CNvString text = WithEditLineBreaks(TextResourceLoader::LoadStringW(m_params.messageText));
            SetDlgItemTextW(dialog, IDC_NOTICE_TEXT, text);
        }
        if (m_params.captionText)
            SetWindowTextW(dialog, TextResourceLoader::LoadStringW(m_params.captionText));
    }

    NoticeDlgParams m_params;
};

}  // namespace

CNvString WithEditLineBreaks(const CNvString& text) {
    CNvString result;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) result += L'\r';
        result += text[i];
    }
    return result;
}

INT_PTR ShowNotice(HWND parent, const NoticeDlgParams& params, bool mirrored) {
    NoticeDlg notice(params);
    return DialogBoxParamW(g_hInstance, MAKEINTRESOURCEW(mirrored ? IDD_NOTICE_RTL : IDD_NOTICE), parent,
                           &DialogThunk<NoticeDlg, &NoticeDlg::HandleMessage>, reinterpret_cast<LPARAM>(&notice));
}
