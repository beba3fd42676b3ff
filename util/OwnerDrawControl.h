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
