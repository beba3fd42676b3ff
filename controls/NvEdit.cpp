#include "NvEdit.h"

#include "util/Beep.h"

#include <cwchar>
#include <string>

namespace {
// The simple beep of MessageBeep.
constexpr UINT kSimpleBeep = 0xFFFFFFFF;
}  // namespace

NvEdit::NvEdit() : m_allowed{}, m_window(nullptr) {}

// The window procedure goes back to the edit with the subclass.
NvEdit::~NvEdit() = default;

void NvEdit::SetCode(unsigned code, bool allowed) {
    // Codes above 255 are folded to their low byte, the way IsAllowed judges them.
    code &= 0xFF;
    const uint32_t bit = 1u << (code % 8);
    if (allowed)
        m_allowed[code / 8] |= bit;
    else
        m_allowed[code / 8] &= ~bit;
}

bool NvEdit::HasCode(unsigned code) const {
    code &= 0xFF;
    return (m_allowed[code / 8] >> (code % 8)) & 1u;
}

void NvEdit::SetCharacters(const wchar_t* characterRules, bool allowed) {
    if (!characterRules) return;
    const size_t length = wcslen(characterRules);
    unsigned previous = 0;  // the character named last, start of a range
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = characterRules[i];
        if (c == L'\\' && i + 1 < length) {
            previous = characterRules[++i];
            SetCode(previous, allowed);
        } else if (c == L'-' && i > 0 && i + 1 < length) {
            // The range's first character was named by itself already.
            const unsigned last = characterRules[++i];
            for (unsigned code = previous + 1; code < last; ++code) SetCode(code, allowed);
            SetCode(last, allowed);
            previous = last;
        } else {
            previous = c;
            SetCode(previous, allowed);
        }
    }
}

bool NvEdit::Attach(int controlId, HWND dialog, const wchar_t* characterRules) {
    if (characterRules)
        SetCharacters(characterRules, true);
    else
        for (auto& word : m_allowed) word = 0xFF;
    if (!dialog) return false;
    HWND control = GetDlgItem(dialog, controlId);
    if (!control) return false;
    m_window = control;
    return SubclassWindow(control) && GetPreviousProc() != nullptr;
}

bool NvEdit::IsAllowed(UINT code) {
    switch (code & 0xFF) {
    case 3:   // Ctrl+C
    case 8:   // Backspace
    case 24:  // Ctrl+X
    case 26:  // Ctrl+Z
        return true;
    case 22:  // Ctrl+V would bring in text unchecked
        return false;
    default: return HasCode(code);
    }
}

void NvEdit::CleanText() {
    const int length = GetWindowTextLengthW(m_window);
    if (length <= 0) return;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(m_window, &text[0], length + 1)));
    std::wstring kept;
    kept.reserve(text.size());
    for (wchar_t c : text)
        if (IsAllowed(c)) kept += c;
    if (kept.size() != text.size()) {
        SetWindowTextW(m_window, kept.c_str());
        SoundBeep(kSimpleBeep);
    }
}

LRESULT NvEdit::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    m_window = window;
    switch (message) {
    case WM_CHAR:
        if (!IsAllowed(static_cast<UINT>(wParam))) {
            SoundBeep(kSimpleBeep);
            m_skipPreviousProc = true;
            return 1;
        }
        break;
    case WM_KILLFOCUS: CleanText(); break;
    default: break;
    }
    return 0;  // the edit's own procedure answers
}
