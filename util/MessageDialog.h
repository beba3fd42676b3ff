// The program's own message (template IDD_MESSAGE_DIALOG and its mirrored
// twin): a warning icon, the text and one button, which ends it. The database
// shows its messages in it, and the import/export dialog its checks and the
// import's summary.
#pragma once

#include "util/CNvString.h"
#include "util/DialogBase.h"

class MessageDialog : public DialogBase {
public:
    // Whether the close box ends the message as its button does. The
    // import/export messages are to be read to the end: only their button
    // ends them, Esc and the close box do nothing.
    enum class CloseBox { Ends, Ignored };

    MessageDialog(const CNvString& caption, const CNvString& text, const CNvString& button, CloseBox closeBox);
    // The direction settled by the owner instead of the language's.
    void SetMirrored(bool mirrored) { FixLayout(mirrored); }

    // DoModal gives IDOK once the message was closed.

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR OnCommand(WORD id, WORD code, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CNvString m_caption;
    CNvString m_text;
    CNvString m_button;
    CloseBox m_closeBox;
};
