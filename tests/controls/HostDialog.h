// A modeless host dialog for the control tests: it hands WM_DRAWITEM to the
// bitmap buttons registered with it and paints an optional picture.
#pragma once

#include <windows.h>

#include <map>

class BitmapButtonUIControl;
class PixelCapture;
class TransparentBitmap;

// Draws `button` (attached to `window`) in `state` into the whole capture,
// as the dialog's WM_DRAWITEM would.
void RenderButton(BitmapButtonUIControl& button, HWND window, UINT state, PixelCapture& capture);

class HostDialog {
public:
    explicit HostDialog(bool mirrored = false);
    ~HostDialog();
    HWND Window() const { return m_window; }
    HWND Item(int id) const { return GetDlgItem(m_window, id); }
    void AddButton(int id, BitmapButtonUIControl* button) { m_buttons[id] = button; }
    void SetPicture(TransparentBitmap* picture) { m_picture = picture; }

private:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_window;
    std::map<int, BitmapButtonUIControl*> m_buttons;
    TransparentBitmap* m_picture = nullptr;
};
