/*
 * Provides the real dialog the control tests run in and a way to paint a button off screen. The
 * dialog procedure reaches its HostDialog through the window's user data and passes each
 * WM_DRAWITEM to the button registered under that control id, while RenderButton skips the dialog
 * and calls the button directly.
 */
#include "HostDialog.h"

#include "controls/BitmapButtonUIControl.h"
#include "controls/TransparentBitmap.h"
#include "PixelCapture.h"
#include "controls_test_resources.h"

void RenderButton(BitmapButtonUIControl& button, HWND window, UINT state, PixelCapture& capture) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = window;
    item.hDC = capture.Dc();
    // The item covers the whole capture, so the capture's size decides how large the button is
    // drawn.
    item.rcItem = RECT{0, 0, capture.Width(), capture.Height()};
    button.DrawItem(&item);
}

HostDialog::HostDialog(bool mirrored) {
    m_window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(mirrored ? IDD_HOST_RTL : IDD_HOST),
                                  nullptr, &Proc, reinterpret_cast<LPARAM>(this));
    SetWindowPos(m_window, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    ShowWindow(m_window, SW_SHOW);
    UpdateWindow(m_window);
}

HostDialog::~HostDialog() {
    DestroyWindow(m_window);
}

INT_PTR CALLBACK HostDialog::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The constructor passed this as the parameter; messages that arrive before this point
        // find no object and get default handling.
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        return TRUE;
    }
    auto* self = reinterpret_cast<HostDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return FALSE;
    if (message == WM_DRAWITEM) {
        auto found = self->m_buttons.find(static_cast<int>(wParam));
        if (found != self->m_buttons.end()) {
            found->second->DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
    }
    if (message == WM_PAINT && self->m_picture) {
        PAINTSTRUCT paint;
        // This pair marks the window as painted; without it Windows would keep sending WM_PAINT.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        self->m_picture->DrawAtControl(window, GetDlgItem(window, IDC_HOST_PLACE));
        return TRUE;
    }
    return FALSE;
}
