#include "NvEdit.h"

#include "storage/core/EntryRules.h"
#include "util/Beep.h"

#include <cwchar>
#include <string>
#include <string_view>

namespace {

// The simple beep of MessageBeep.
constexpr UINT kSimpleBeep = 0xFFFFFFFF;
constexpr UINT kCtrlV = 22;

std::u16string_view View(const wchar_t* text, std::size_t length) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text), length);
}

bool IsHighSurrogate(WPARAM c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(WPARAM c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return std::wstring();
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, &text[0], length + 1)));
    return text;
}

std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            text.assign(units, wcsnlen(units, GlobalSize(data) / sizeof(wchar_t)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace

NvEdit::NvEdit() : m_window(nullptr) {}

// The window procedure goes back to the edit with the subclass.
NvEdit::~NvEdit() = default;

void NvEdit::SetCharacters(const wchar_t* characterRules, bool allowed) {
    if (!characterRules) return;
    m_allowed.Change(View(characterRules, wcslen(characterRules)), allowed);
}

bool NvEdit::Attach(int controlId, HWND dialog, const wchar_t* characterRules) {
    if (characterRules)
        SetCharacters(characterRules, true);
    else
        m_allowed = entryrules::CharacterSet::All();
    if (!dialog) return false;
    HWND control = GetDlgItem(dialog, controlId);
    if (!control) return false;
    m_window = control;
    return SubclassWindow(control) && GetPreviousProc() != nullptr;
}

void NvEdit::SetLimit(std::size_t units) {
    m_limit = units;
    if (m_window) SendMessageW(m_window, EM_LIMITTEXT, static_cast<WPARAM>(units), 0);
}

bool NvEdit::IsAllowed(UINT code) {
    switch (code) {
    case 3:   // Ctrl+C
    case 8:   // Backspace
    case 24:  // Ctrl+X
    case 26:  // Ctrl+Z
        return true;
    case kCtrlV:  // pastes, cleaned, instead of bringing text in unchecked
        return false;
    default: return code <= 0xFFFF && m_allowed.Contains(static_cast<char16_t>(code));
    }
}

// The flag is set after the call: the edit's own procedure sends messages
// back through the subclass, and each of them clears it.
LRESULT NvEdit::Forward(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(GetPreviousProc(), m_window, message, wParam, lParam);
    m_skipPreviousProc = true;
    return result;
}

std::wstring NvEdit::Cleaned(const wchar_t* text, std::size_t room) {
    const std::size_t length = text ? wcslen(text) : 0;
    const std::u16string kept = entryrules::KeepAllowed(View(text ? text : L"", length), m_allowed, room);
    if (kept.size() != length) SoundBeep(kSimpleBeep);
    return std::wstring(reinterpret_cast<const wchar_t*>(kept.data()), kept.size());
}

// Units still free when the selection is replaced.
std::size_t NvEdit::Room() const {
    if (m_limit == kNoLimit) return kNoLimit;
    DWORD start = 0, end = 0;
    SendMessageW(m_window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::size_t kept = static_cast<std::size_t>(GetWindowTextLengthW(m_window)) - (end - start);
    return m_limit > kept ? m_limit - kept : 0;
}

void NvEdit::Paste() {
    const std::wstring text = ClipboardText(m_window);
    if (!text.empty()) {
        const std::wstring cleaned = Cleaned(text.c_str(), Room());
        Forward(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(cleaned.c_str()));
    }
    m_skipPreviousProc = true;
}

// The safety net for whatever text the edit changed by itself (undo, an
// input method's composition).
void NvEdit::CleanText() {
    const std::wstring text = WindowText(m_window);
    if (text.empty()) return;
    const std::wstring cleaned = Cleaned(text.c_str(), m_limit);
    if (cleaned != text) {
        const bool skip = m_skipPreviousProc;
        CallWindowProcW(GetPreviousProc(), m_window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(cleaned.c_str()));
        m_skipPreviousProc = skip;
    }
}

void NvEdit::ShowUnfiltered(const wchar_t* text) {
    if (!m_window || !GetPreviousProc()) return;
    const bool skip = m_skipPreviousProc;
    CallWindowProcW(GetPreviousProc(), m_window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L""));
    m_skipPreviousProc = skip;
}

LRESULT NvEdit::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    m_window = window;
    if (!GetPreviousProc()) return 0;
    switch (message) {
    case WM_CHAR:
        if (wParam == kCtrlV) {
            Paste();
            return 0;
        }
        [[fallthrough]];
    case WM_IME_CHAR: {
        // A character beyond the basic plane comes as two messages: the
        // second half goes where the first went. The first is refused too
        // when the pair would not fit whole.
        const bool secondHalf = IsLowSurrogate(wParam) && m_refusedFirstHalf;
        m_refusedFirstHalf = false;
        if (secondHalf || !IsAllowed(static_cast<UINT>(wParam)) || (IsHighSurrogate(wParam) && Room() < 2)) {
            if (!secondHalf) SoundBeep(kSimpleBeep);
            m_refusedFirstHalf = IsHighSurrogate(wParam);
            m_skipPreviousProc = true;
            return message == WM_CHAR ? 1 : 0;
        }
        break;
    }
    case WM_PASTE: Paste(); return 0;
    case WM_SETTEXT: {
        const std::wstring cleaned = Cleaned(reinterpret_cast<const wchar_t*>(lParam), m_limit);
        return Forward(WM_SETTEXT, wParam, reinterpret_cast<LPARAM>(cleaned.c_str()));
    }
    case EM_REPLACESEL: {
        const std::wstring cleaned = Cleaned(reinterpret_cast<const wchar_t*>(lParam), Room());
        return Forward(EM_REPLACESEL, wParam, reinterpret_cast<LPARAM>(cleaned.c_str()));
    }
    case WM_UNDO:
    case EM_UNDO:
    case WM_IME_COMPOSITION: {
        const LRESULT result = Forward(message, wParam, lParam);
        CleanText();
        return result;
    }
    case WM_KILLFOCUS: CleanText(); break;
    default: break;
    }
    return 0;  // the edit's own procedure answers
}
