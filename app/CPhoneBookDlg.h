// CPhoneBookDlg: the main phone book window.
//
// PLACEHOLDER: this is the start-up stand-in for the real main window. It
// shows the window template, keeps the start-up options and closes cleanly
// through the invisible owner window; the list, the search, the menu and the
// commands come with the full main window, which replaces this class.
#pragma once

#include <windows.h>

#include "CNvString.h"

class CPhoneBookDlg {
public:
    CPhoneBookDlg();
    virtual ~CPhoneBookDlg();
    CPhoneBookDlg(const CPhoneBookDlg&) = delete;
    CPhoneBookDlg& operator=(const CPhoneBookDlg&) = delete;

    // Called by start-up before the window exists.
    void SetStartupOptions(const CNvString& phonebookPath, bool fixedFile, bool readOnly);

    // Dialog procedure given to CreateDialogParamW with the object as the
    // creation parameter.
    static INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    const CNvString& GetFilePath() const { return m_filePath; }
    bool IsFixedFile() const { return m_fixedFile; }
    bool IsReadOnlyStart() const { return m_readOnly; }

private:
    void UpdateTitle();

    HWND m_window = nullptr;
    HICON m_icon = nullptr;
    CNvString m_filePath;
    bool m_fixedFile = false;
    bool m_readOnly = false;
};
