#include "NvEdit.h"

#include "util/Beep.h"

#include <cwchar>
#include <string>

namespace {
// The simple beep of MessageBeep.
constexpr UINT kSimpleBeep = 0xFFFFFFFF;
}

NvEdit::NvEdit() : m_allowed{}, m_previousProc(nullptr), m_window(nullptr) {}

NvEdit::~NvEdit()
{
    if (m_previousProc && m_window && IsWindow(m_window)) {
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        // A message after this must not find a destroyed object.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    }
}

void NvEdit::SetCode(unsigned code, bool allowed)
{
    // Codes above 255 are folded to their low byte, the way IsAllowed judges them.
    code &= 0xFF;
    const uint32_t bit = 1u << (code % 8);
    if (allowed)
        m_allowed[code / 8] |= bit;
    else
        m_allowed[code / 8] &= ~bit;
}

bool NvEdit::HasCode(unsigned code) const
{
    code &= 0xFF;
    return (m_allowed[code / 8] >> (code % 8)) & 1u;
}

void NvEdit::SetCharacters(const wchar_t* specification, bool allowed)
{
    if (!specification)
        return;
    const size_t length = wcslen(specification);
    unsigned previous = 0;  // the character named last, start of a range
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = specification[i];
        if (c == L'\\' && i + 1 < length) {
            previous = specification[++i];
            SetCode(previous, allowed);
        } else if (c == L'-' && i > 0 && i + 1 < length) {
            // The range's first character was named by itself already.
            const unsigned last = specification[++i];
            for (unsigned code = previous + 1; code < last; ++code)
                SetCode(code, allowed);
            SetCode(last, allowed);
            previous = last;
        } else {
            previous = c;
            SetCode(previous, allowed);
        }
    }
}

bool NvEdit::Attach(int controlId, HWND dialog, const wchar_t* specification)
{
    if (specification)
        SetCharacters(specification, true);
    else
        for (auto& word : m_allowed)
            word = 0xFF;
    if (!dialog)
        return false;
    HWND control = GetDlgItem(dialog, controlId);
    if (!control)
        return false;
    m_window = control;
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NvEditWndProc)));
    return m_previousProc != nullptr;
}

bool NvEdit::IsAllowed(UINT code)
{
    switch (code & 0xFF) {
    case 3:   // Ctrl+C
    case 8:   // Backspace
    case 24:  // Ctrl+X
    case 26:  // Ctrl+Z
        return true;
    case 22:  // Ctrl+V would bring in text unchecked
        return false;
    default:
        return HasCode(code);
    }
}

void NvEdit::CleanText()
{
    const int length = GetWindowTextLengthW(m_window);
    if (length <= 0)
        return;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(m_window, &text[0], length + 1)));
    std::wstring kept;
    kept.reserve(text.size());
    for (wchar_t c : text)
        if (IsAllowed(c))
            kept += c;
    if (kept.size() != text.size()) {
        SetWindowTextW(m_window, kept.c_str());
        SoundBeep(kSimpleBeep);
    }
}

LRESULT CALLBACK NvEdit::NvEditWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<NvEdit*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return 0;
    self->m_window = window;
    switch (message) {
    case WM_CHAR:
        if (!self->IsAllowed(static_cast<UINT>(wParam))) {
            SoundBeep(kSimpleBeep);
            return 1;
        }
        break;
    case WM_KILLFOCUS:
        self->CleanText();
        break;
    default:
        break;
    }
    if (!self->m_previousProc)
        return DefWindowProcW(window, message, wParam, lParam);
    return CallWindowProcW(self->m_previousProc, window, message, wParam, lParam);
}
