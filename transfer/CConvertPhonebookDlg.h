#pragma once
#include <windows.h>

#include "controls/BitmapButtonUIControl.h"
#include "controls/TransparentBitmap.h"

class CPhoneBookDlg;

// The question the main window asks after opening an old-format phone book:
// convert it to the current format? Ends with IDYES (6) or IDNO (7); Esc and
// the close box do not end it, so the user has to answer.
class CConvertPhonebookDlg {
public:
    explicit CConvertPhonebookDlg(CPhoneBookDlg* owner);
    virtual ~CConvertPhonebookDlg();

    CConvertPhonebookDlg(const CConvertPhonebookDlg&) = delete;
    CConvertPhonebookDlg& operator=(const CConvertPhonebookDlg&) = delete;

    virtual void OnYes();
    virtual void OnNo();

    // Runs the question modally over `parent` from template 245 (its
    // right-to-left twin when the user interface is mirrored) and returns
    // the answer, or -1 when the dialog could not be shown.
    INT_PTR DoModal(HWND parent);

    // Dialog procedure of templates 245 and 32798; the creation parameter is
    // the object.
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    HWND GetDialogWindow() const { return m_dialog; }
    CPhoneBookDlg* GetOwner() const { return m_owner; }

private:
    INT_PTR HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnHelp();

    TransparentBitmap m_picture;
    CPhoneBookDlg* m_owner;
    HWND m_dialog;
    BitmapButtonUIControl m_helpButton;
};
