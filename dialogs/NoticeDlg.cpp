/*
 * Fills a small modal dialog from the caller's text numbers and icon: the constructor settles the
 * layout, DoModal creates the window, and initialisation replaces the template's parts before the
 * user can close it.
 */
#include "dialogs/NoticeDlg.h"

#include "resources/resource.h"
#include "util/Accessibility.h"
#include "util/DialogBase.h"
#include "util/TextResourceLoader.h"

namespace {

class NoticeDlg : public DialogBase {
public:
    NoticeDlg(const NoticeDlgParams& params, bool mirrored) : DialogBase(IDD_NOTICE, IDD_NOTICE_RTL), m_params(params) {
        FixLayout(mirrored);
    }

protected:
    INT_PTR OnInitDialog() override {
        HWND dialog = GetWindow();
        if (m_params.buttonText)
            SetDlgItemTextW(dialog, IDCANCEL, TextResourceLoader::LoadStringW(m_params.buttonText));
        if (m_params.icon)
            SendDlgItemMessageW(dialog, IDC_NOTICE_ICON, STM_SETICON, reinterpret_cast<WPARAM>(m_params.icon), 0);
        if (m_params.messageText) {
            const CNvString text = WithEditLineBreaks(TextResourceLoader::LoadStringW(m_params.messageText));
            SetDlgItemTextW(dialog, IDC_NOTICE_TEXT, text);
        }
        if (m_params.captionText) {
            const CNvString caption = TextResourceLoader::LoadStringW(m_params.captionText);
            SetWindowTextW(dialog, caption);
            // The message stands in an edit without a label: the caption
            // names it, its text is its value.
            SetAccessibleName(GetDlgItem(dialog, IDC_NOTICE_TEXT), caption.GetLpcwstr());
        }
        return TRUE;
    }

    // Only its button and Esc end it.
    INT_PTR OnCommand(WORD id, WORD, HWND) override {
        // Esc arrives as IDCANCEL, the id the button also carries, so one test serves both; other
        // commands are swallowed.
        if (id == IDCANCEL) End(IDCANCEL);
        return TRUE;
    }

private:
    // A copy of the struct, but only of the icon's handle: nothing here destroys the icon, so it
    // stays the caller's and must outlive the notice.
    NoticeDlgParams m_params;
};

}  // namespace

CNvString WithEditLineBreaks(const CNvString& text) {
    CNvString result;
    for (int i = 0; i < text.GetLength(); ++i) {
        // Looks back in the source, not the result: "a\n\nb" becomes "a\r\n\r\nb", while "a\r\nb"
        // stays unchanged. The test for 0 keeps a leading line feed from reading before the text.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) result += L'\r';
        result += text[i];
    }
    return result;
}

INT_PTR ShowNotice(HWND parent, const NoticeDlgParams& params, bool mirrored) {
    NoticeDlg notice(params, mirrored);
    return notice.DoModal(parent);
}
