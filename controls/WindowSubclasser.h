// Takes over the window procedure of an existing window (typically a control
// made from a dialog template) so that a derived object sees every message of
// that window before the window's own procedure does. The link between window
// and object lives in two window properties, which leaves the window's user
// data free for others.
#pragma once

#include <windows.h>

class WindowSubclasser {
public:
    WindowSubclasser();
    // Restores the window's own procedure when the object dies first.
    virtual ~WindowSubclasser();

    WindowSubclasser(const WindowSubclasser&) = delete;
    WindowSubclasser& operator=(const WindowSubclasser&) = delete;

    // Sees every message of the subclassed window first. The base version
    // forwards to the default handler procedure when a derived class set one.
    virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Replaces the window's procedure with SubclassWndProc. False when the
    // window does not exist or the properties cannot be set.
    bool SubclassWindow(HWND hwnd);
    // Puts the saved procedure back when the window still carries it; always
    // leaves the object detached.
    void UnsubclassWindow();

    HWND GetSubclassedWindow() const { return m_hwnd; }
    WNDPROC GetPreviousProc() const { return m_previousProc; }

    // The one procedure shared by every subclassed window.
    static LRESULT CALLBACK SubclassWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Names of the two window properties: the previous procedure, and this
    // object.
    static const wchar_t* PreviousProcProperty();
    static const wchar_t* CallerDataProperty();

protected:
    WNDPROC m_defaultHandlerProc;
    HWND m_hwnd;
    WNDPROC m_previousProc;
    // Set by a derived handler for the current message only: return the
    // handler's value instead of the previous procedure's.
    bool m_keepHandlerResult;
    // Set by a derived handler for the current message only: do not call the
    // previous procedure at all.
    bool m_skipPreviousProc;
};
