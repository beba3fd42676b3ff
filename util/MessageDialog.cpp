/*
 * Fills a one-button warning box from the stored texts and turns its button, and optionally its
 * close box, into the result IDOK.
 */
#include "util/MessageDialog.h"

#include "resources/resource.h"

MessageDialog::MessageDialog(const CNvString& caption, const CNvString& text, const CNvString& button,
                             CloseBox closeBox)
    : DialogBase(IDD_MESSAGE_DIALOG, IDD_MESSAGE_DIALOG_RTL),
      m_caption(caption),
      m_text(text),
      m_button(button),
      m_closeBox(closeBox) {}

INT_PTR MessageDialog::OnInitDialog() {
    HWND dialog = GetWindow();
    SendDlgItemMessageW(dialog, IDC_MESSAGE_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)), 0);
    SetWindowTextW(dialog, m_caption);
    SetDlgItemTextW(dialog, IDC_MESSAGE_TEXT, m_text);
    SetDlgItemTextW(dialog, IDC_MESSAGE_BUTTON, m_button);
    return TRUE;  // the focus on the one button
}

INT_PTR MessageDialog::OnCommand(WORD id, WORD, HWND) {
    // Esc arrives as IDCANCEL; it is answered TRUE without End, so the dialog stays open.
    if (id == IDC_MESSAGE_BUTTON) End(IDOK);
    return TRUE;
}

INT_PTR MessageDialog::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message != WM_CLOSE) return FALSE;
    if (m_closeBox == CloseBox::Ends) End(IDOK);
    // TRUE even when the close box is ignored, which keeps the default WM_CLOSE handling from
    // running.
    return TRUE;
}
