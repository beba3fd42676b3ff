#pragma once
#include <windows.h>

#include "controls/BitmapButtonUIControl.h"
#include "controls/TransparentBitmap.h"
#include "util/DialogBase.h"

class CPhoneBookDlg;

// The question the main window asks after opening an old-format phone book:
// convert it to the current format? Ends with IDYES (6) or IDNO (7); Esc and
// the close box do not end it, so the user has to answer. DoModal(parent)
// returns the answer, or -1 when the dialog could not be shown.
class CConvertPhonebookDlg : public DialogBase {
public:
    explicit CConvertPhonebookDlg(CPhoneBookDlg* owner);
    ~CConvertPhonebookDlg() override;

    virtual void OnYes();
    virtual void OnNo();

    HWND GetDialogWindow() const { return GetWindow(); }
    CPhoneBookDlg* GetOwner() const { return m_owner; }

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR OnCommand(WORD id, WORD code, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    DWORD GetHelpContext() const override;

private:
    TransparentBitmap m_picture;
    CPhoneBookDlg* m_owner;
    BitmapButtonUIControl m_helpButton;
};
