#pragma once
#include <windows.h>

// A control that paints itself when its dialog receives WM_DRAWITEM for it
// (the bitmap buttons). The dialog base routes the message here, so the
// dialogs need not know the control's class.
class OwnerDrawControl {
public:
    virtual void DrawItem(const DRAWITEMSTRUCT* item) = 0;

protected:
    ~OwnerDrawControl() = default;
};

// A push button that shows a picture instead of a caption. The dialog base
// sets one up from a dialog's table (DialogBase::AddBitmapButton) and
// rescales it when the window moves to a monitor of another DPI.
class ImageButton : public OwnerDrawControl {
public:
    // Loads the normal picture and, when `disabledId` is not 0, the
    // disabled one; false when one of them is missing.
    virtual bool LoadBitmaps(HINSTANCE instance, UINT normalId, UINT disabledId) = 0;
    // Button size in pixels at 96 DPI; image box in dialog units plus 4.
    virtual void SetSizes(int buttonWidth, int buttonHeight, int imageBoxWidth, int imageBoxHeight) = 0;
    // Takes over `button` of `parent` and sizes it for the parent's DPI.
    virtual void Attach(HWND parent, HWND button) = 0;
    // Sizes the button and its picture for `dpi`.
    virtual void SetDpi(UINT dpi) = 0;

protected:
    ~ImageButton() = default;
};
