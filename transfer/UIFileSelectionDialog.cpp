/*
 * Shows the system's open or save dialog through functions looked up in comdlg32.dll at run time,
 * and builds the filter list it takes. The constructor and setters only store values; DoModal
 * copies them into the dialog block just before the call, so they must be set by then. The system
 * writes its answer into the buffers of two member strings, which GetFileName and GetFileTitle
 * read afterwards.
 */
#include "transfer/UIFileSelectionDialog.h"

#include "util/SystemFunction.h"

#include <cderr.h>
#include "util/TextResourceLoader.h"

#ifndef _WIN64
static_assert(sizeof(OPENFILENAMEW) == 88, "the dialog block in its full form");
#endif

namespace {
// Room for a full path and its terminator.
constexpr int kFileBufferLength = 261;
constexpr int kFileTitleBufferLength = 513;

const wchar_t* NullWhenEmpty(const CNvString& text) {
    return text.IsEmpty() ? nullptr : text.GetLpcwstr();
}
}  // namespace

UIFileSelectionDialog::UIFileSelectionDialog(int kind, const CNvString& defaultExtension, const CNvString& fileName,
                                             DWORD flags, const ByteBuffer& filter, HWND owner)
    : m_block{},
      m_kind(kind),
      m_filter(filter),
      m_fileName(fileName),
      m_defaultExtension(defaultExtension),
      m_chosen(false) {
    m_block.hwndOwner = owner;
    // Without OFN_EXPLORER the system falls back to the old-style dialog when a hook or template
    // is enabled.
    m_block.Flags = flags | OFN_EXPLORER;
}

// The copied block may still point into the other object's strings; DoModal sets those pointers
// anew before the system sees them.
UIFileSelectionDialog::UIFileSelectionDialog(const UIFileSelectionDialog& other) = default;

UIFileSelectionDialog::~UIFileSelectionDialog() = default;

DWORD UIFileSelectionDialog::SetFlags(DWORD flags) {
    m_block.Flags = flags | OFN_EXPLORER;
    return m_block.Flags;
}

bool UIFileSelectionDialog::DoModal(DWORD* error) {
    m_block.lStructSize = sizeof(OPENFILENAMEW);
    m_block.lpstrFileTitle = m_fileTitle.GetBuffer(kFileTitleBufferLength);
    m_block.nMaxFileTitle = kFileTitleBufferLength;
    m_block.lpstrFilter = m_filter.empty() ? nullptr : reinterpret_cast<LPCWSTR>(m_filter.getLpbyte());
    m_block.lpstrCustomFilter = nullptr;
    m_block.nMaxCustFilter = 0;
    // The file buffer holds the current name as the initial one; a longer
    // name than fits is cut rather than written past the buffer.
    if (m_fileName.GetLength() >= kFileBufferLength) m_fileName = m_fileName.Left(kFileBufferLength - 1);
    m_block.lpstrFile = m_fileName.GetBuffer(kFileBufferLength);
    m_block.nMaxFile = kFileBufferLength;
    m_block.lpstrInitialDir = NullWhenEmpty(m_initialFolder);
    m_block.lpstrTitle = NullWhenEmpty(m_title);
    m_block.lpstrDefExt = NullWhenEmpty(m_defaultExtension);
    // A derived class that sets the flag keeps the template it put into the protected block.
    if (!(m_block.Flags & OFN_ENABLETEMPLATE)) {
        m_block.hInstance = nullptr;
        m_block.lpTemplateName = nullptr;
    }
    if (!(m_block.Flags & OFN_ENABLEHOOK)) {
        m_block.lpfnHook = nullptr;
        m_block.lCustData = 0;
    }

    static const auto getSaveFileName =
        SystemFunction<decltype(&GetSaveFileNameW)>(L"comdlg32.dll", "GetSaveFileNameW");
    static const auto getOpenFileName =
        SystemFunction<decltype(&GetOpenFileNameW)>(L"comdlg32.dll", "GetOpenFileNameW");
    static const auto extendedError =
        SystemFunction<decltype(&CommDlgExtendedError)>(L"comdlg32.dll", "CommDlgExtendedError");
    // Any kind other than kOpen gets the save dialog.
    const auto show = m_kind != kOpen ? getSaveFileName : getOpenFileName;
    const BOOL ok = show ? show(&m_block) : FALSE;

    // Both releases come before the result is looked at, so a cancel ends the buffer access too.
    m_fileName.ReleaseBuffer();
    m_fileTitle.ReleaseBuffer();
    // The buffers are gone with the release; nothing may point at them.
    m_block.lpstrFile = nullptr;
    m_block.lpstrFileTitle = nullptr;

    if (!ok) {
        // CDERR_INITIALIZATION stands for a function that could not be found.
        if (error) *error = show && extendedError ? extendedError() : static_cast<DWORD>(CDERR_INITIALIZATION);
        return false;
    }
    // Set before the call below, so an override of OnFileSelected can already ask GetFileName for
    // the path.
    m_chosen = true;
    return OnFileSelected(error);
}

bool UIFileSelectionDialog::OnFileSelected(DWORD* /*error*/) {
    return true;
}

CNvString UIFileSelectionDialog::GetFileName() const {
    // After a cancel m_fileName may still hold the proposed name, which must not pass for a
    // choice.
    return m_chosen ? m_fileName : CNvString();
}

ByteBuffer BuildFileFilter(const std::vector<std::pair<UINT, CNvString>>& pairs) {
    ByteBuffer filter;
    for (const auto& [textId, pattern] : pairs) {
        filter.append(TextResourceLoader::LoadStringW(textId));
        filter.appendNullChar();
        filter.append(pattern);
        filter.appendNullChar();
    }
    // The system reads pairs up to an empty string: "Text", "*.txt" becomes Text NUL *.txt NUL
    // NUL.
    if (!pairs.empty()) filter.appendNullChar();
    return filter;
}
