#include "controls/WindowSubclasser.h"

#include <cstring>
#include <string>

namespace {

// Both property names are made once, at start-up, from their narrow spelling.
std::wstring Widen(const char* text) {
    return std::wstring(text, text + strlen(text));
}

const std::wstring g_previousProcProperty = Widen("NvoWndSubclassProp");
const std::wstring g_callerDataProperty = Widen("NvoWndSubclassProp") + Widen("CallerData");

}  // namespace

const wchar_t* WindowSubclasser::PreviousProcProperty() {
    return g_previousProcProperty.c_str();
}

const wchar_t* WindowSubclasser::CallerDataProperty() {
    return g_callerDataProperty.c_str();
}

WindowSubclasser::WindowSubclasser()
    : m_defaultHandlerProc(nullptr),
      m_hwnd(nullptr),
      m_previousProc(nullptr),
      m_keepHandlerResult(false),
      m_skipPreviousProc(false) {}

WindowSubclasser::~WindowSubclasser() {
    UnsubclassWindow();
}

LRESULT WindowSubclasser::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_defaultHandlerProc) return CallWindowProcW(m_defaultHandlerProc, hwnd, message, wParam, lParam);
    return 0;
}

bool WindowSubclasser::SubclassWindow(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd)) return false;
    // Subclassing twice would save SubclassWndProc as the previous procedure
    // and send every message round in a circle.
    if (m_hwnd) UnsubclassWindow();
    if (GetPropW(hwnd, PreviousProcProperty())) return false;  // another object has this window already

    m_hwnd = hwnd;
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowSubclasser::SubclassWndProc)));
    SetPropW(hwnd, PreviousProcProperty(), reinterpret_cast<HANDLE>(previous));
    SetPropW(hwnd, CallerDataProperty(), static_cast<HANDLE>(this));
    m_previousProc = previous;
    return true;
}

void WindowSubclasser::UnsubclassWindow() {
    if (m_hwnd && IsWindow(m_hwnd)) {
        HANDLE saved = GetPropW(m_hwnd, PreviousProcProperty());
        if (saved) {
            SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved));
            RemovePropW(m_hwnd, PreviousProcProperty());
            RemovePropW(m_hwnd, CallerDataProperty());
        }
    }
    m_hwnd = nullptr;
    m_previousProc = nullptr;
}

LRESULT CALLBACK WindowSubclasser::SubclassWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<WindowSubclasser*>(GetPropW(hwnd, CallerDataProperty()));
    if (!self) {
        // Not ours (any more): let the saved procedure, or the default one, see it.
        auto previous = reinterpret_cast<WNDPROC>(GetPropW(hwnd, PreviousProcProperty()));
        return previous ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                        : DefWindowProcW(hwnd, message, wParam, lParam);
    }

    // No exception may unwind through the system's code: a handler that
    // throws has handled its message, answered with 0. Only the window's
    // destruction still reaches its own procedure.
    LRESULT result = 0;
    bool failed = false;
    try {
        result = self->HandleMessage(hwnd, message, wParam, lParam);
    } catch (...) {
        failed = true;
        result = 0;
    }
    WNDPROC previous = self->m_previousProc;
    // Restore the window before its own destroy processing, so nothing of
    // the subclass outlives the window.
    if (message == WM_DESTROY) self->UnsubclassWindow();
    const bool destroying = message == WM_DESTROY || message == WM_NCDESTROY;
    if ((!failed || destroying) && !self->m_skipPreviousProc && previous) {
        LRESULT own = CallWindowProcW(previous, hwnd, message, wParam, lParam);
        if (!self->m_keepHandlerResult) result = own;
    }
    self->m_keepHandlerResult = false;
    self->m_skipPreviousProc = false;
    return result;
}
