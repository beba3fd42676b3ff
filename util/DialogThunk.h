#pragma once
#include <windows.h>

// The one dialog procedure behind every dialog object: the object arrives as
// the creation parameter at WM_INITDIALOG, is kept in the window's user data
// and receives every later message. Messages before WM_INITDIALOG are
// answered with `BeforeInit`. No exception may unwind through the system's
// code, so one that escapes the handler ends here as an unhandled message.
template <typename T, INT_PTR (T::*Handler)(HWND, UINT, WPARAM, LPARAM), INT_PTR BeforeInit = 0>
INT_PTR CALLBACK DialogThunk(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    T* self = reinterpret_cast<T*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    if (!self) return BeforeInit;
    try {
        return (self->*Handler)(dialog, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}
