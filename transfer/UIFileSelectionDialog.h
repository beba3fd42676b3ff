#pragma once
#include <windows.h>
#include <commdlg.h>

#include <utility>
#include <vector>

#include "ByteBuffer.h"
#include "CNvString.h"

// The system's open and save dialogs, for every file name the user picks:
// phone books to create, open or save under a new name, and the text files
// of an import or export. An object serves one run: construct, give it a
// title and a default extension, DoModal, GetFileName.
class UIFileSelectionDialog {
public:
    enum Kind { kOpen = 0, kSave = 1 };

    // `filter` comes from BuildFileFilter; empty for a dialog without types.
    UIFileSelectionDialog(int kind, const CNvString& defaultExtension, const CNvString& fileName, DWORD flags,
                          const ByteBuffer& filter, HWND owner);
    UIFileSelectionDialog(const UIFileSelectionDialog& other);
    UIFileSelectionDialog& operator=(const UIFileSelectionDialog&) = delete;
    virtual ~UIFileSelectionDialog();

    // Stores the option flags with OFN_EXPLORER always added; returns them.
    virtual DWORD SetFlags(DWORD flags);
    // Runs the dialog. False after a cancel or a failure, with the common
    // dialog's extended error in `error` (0 after a plain cancel).
    virtual bool DoModal(DWORD* error);
    // Called once a file was chosen; its result becomes DoModal's.
    virtual bool OnFileSelected(DWORD* error);

    void SetTitle(const CNvString& title) { m_title = title; }
    void SetDefaultExtension(const CNvString& extension) { m_defaultExtension = extension; }
    // The folder the dialog starts in; empty for the system's choice.
    void SetInitialFolder(const CNvString& folder) { m_initialFolder = folder; }

    // The chosen full path, or empty when nothing was chosen.
    CNvString GetFileName() const;
    // The chosen name without its folder.
    const CNvString& GetFileTitle() const { return m_fileTitle; }
    DWORD GetFlags() const { return m_block.Flags; }
    // The file type chosen last, from 1 in the order of the filter list.
    DWORD GetFilterIndex() const { return m_block.nFilterIndex; }

protected:
    OPENFILENAMEW m_block;

private:
    int m_kind;
    ByteBuffer m_filter;
    CNvString m_fileName;
    CNvString m_fileTitle;
    CNvString m_initialFolder;
    CNvString m_title;
    CNvString m_defaultExtension;
    bool m_chosen;
};

// Filter list of the file dialogs: for each (text number, pattern) pair the
// language text and the pattern, each ended by a NUL, and one more NUL after
// the last pair. An empty list gives an empty buffer (no filter).
ByteBuffer BuildFileFilter(const std::vector<std::pair<UINT, CNvString>>& pairs);
