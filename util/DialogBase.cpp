#include "util/DialogBase.h"

#include <algorithm>

#include "util/Accessibility.h"
#include "util/DialogThunk.h"
#include "util/Dpi.h"
#include "util/Help.h"
#include "util/MirroredLayout.h"
#include "util/OwnerDrawControl.h"
#include "util/ProgramInstance.h"

namespace {

// The modal dialogs of this thread that are up, innermost last.
thread_local std::vector<HWND> t_modalDialogs;

bool RepaintsTheCaption(UINT message) {
    return message == WM_NCPAINT || message == WM_NCACTIVATE || message == WM_SETTEXT;
}

// Wine paints a right-to-left window's caption one column short of the
// frame on the right, leaving a dark line where the caption ends: that
// column gets the colour of its neighbour.
void FillMirroredCaptionEdge(HWND window) {
    TITLEBARINFO title = {};
    title.cbSize = sizeof(title);
    if (!GetTitleBarInfo(window, &title) || (title.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)))
        return;
    RECT frame{};
    GetWindowRect(window, &frame);
    // Both rectangles are in screen coordinates, while the window DC starts at the frame's corner.
    // With the frame at 100 and the title bar ending at 492, the column to fill is 391 and its
    // neighbour 390.
    const int inner = title.rcTitleBar.right - frame.left - 1;
    const int top = title.rcTitleBar.top - frame.top;
    const int height = title.rcTitleBar.bottom - title.rcTitleBar.top;
    if (inner < 1 || height <= 0) return;
    HDC dc = GetWindowDC(window);
    if (!dc) return;
    // Screen order, so that right is the frame on the right.
    const DWORD layout = SetLayout(dc, 0);
    BitBlt(dc, inner, top, 1, height, dc, inner - 1, top, SRCCOPY);
    if (layout != GDI_ERROR) SetLayout(dc, layout);
    ReleaseDC(window, dc);
}

}  // namespace

DialogBase::DialogBase(UINT templateId, UINT mirroredTemplateId, BOOL answerBeforeInit)
    : m_templateId(templateId), m_mirroredTemplateId(mirroredTemplateId), m_answerBeforeInit(answerBeforeInit) {}

DialogBase::~DialogBase() {
    // The window was given this object's address, so it must not outlive the object.
    DestroyWindowNow();
}

void DialogBase::SetTemplates(UINT templateId, UINT mirroredTemplateId) {
    m_templateId = templateId;
    m_mirroredTemplateId = mirroredTemplateId;
}

void DialogBase::FixLayout(bool mirrored) {
    m_mirrored = mirrored;
    m_layoutFixed = true;
}

UINT DialogBase::ChooseTemplate() {
    // After FixLayout the stored direction stands; otherwise it is determined anew for each dialog
    // opened.
    if (!m_layoutFixed) m_mirrored = IsMirroredLayout();
    return m_mirrored ? m_mirroredTemplateId : m_templateId;
}

DLGPROC DialogBase::Procedure() const {
    return m_answerBeforeInit ? &DialogThunk<DialogBase, &DialogBase::HandleMessage, TRUE>
                              : &DialogThunk<DialogBase, &DialogBase::HandleMessage, FALSE>;
}

HWND MessageOwner(HWND fallback) {
    for (auto it = t_modalDialogs.rbegin(); it != t_modalDialogs.rend(); ++it)
        if (IsWindow(*it)) return *it;
    return fallback;
}

INT_PTR DialogBase::DoModal(HWND owner) {
    const UINT id = ChooseTemplate();
    m_modal = true;
    const INT_PTR result =
        DialogBoxParamW(ProgramInstance(), MAKEINTRESOURCEW(id), owner, Procedure(), reinterpret_cast<LPARAM>(this));
    m_modal = false;
    return result;
}

HWND DialogBase::Create(HWND owner) {
    const UINT id = ChooseTemplate();
    return CreateDialogParamW(ProgramInstance(), MAKEINTRESOURCEW(id), owner, Procedure(),
                              reinterpret_cast<LPARAM>(this));
}

void DialogBase::AddOwnerDrawControl(int controlId, OwnerDrawControl* control) {
    // A control id has one entry at most, so registering it again replaces the control.
    for (OwnerDrawEntry& entry : m_ownerDraw) {
        if (entry.controlId == controlId) {
            entry.control = control;
            return;
        }
    }
    // Only the pointer is kept, so the control has to live as long as the dialog may draw it.
    m_ownerDraw.push_back({controlId, control});
}

void DialogBase::AddBitmapButton(ImageButton* button, int controlId, UINT normalBitmap, UINT disabledBitmap,
                                 const BitmapButtonSize& size) {
    if (!button) return;
    button->LoadBitmaps(ProgramInstance(), normalBitmap, disabledBitmap);
    button->SetSizes(size.width, size.height, size.imageBoxWidth, size.imageBoxHeight);
    // Needs the dialog's window, so buttons can be added from OnInitDialog on, not before.
    button->Attach(m_window, GetDlgItem(m_window, controlId));
    AddOwnerDrawControl(controlId, button);
    m_bitmapButtons.push_back(button);
}

void DialogBase::AddBitmapButtons(std::initializer_list<BitmapButtonSetup> buttons) {
    for (const BitmapButtonSetup& b : buttons)
        AddBitmapButton(b.button, b.controlId, b.normalBitmap, b.disabledBitmap, b.size);
}

void DialogBase::ShowHelp() {
    const DWORD context = GetHelpContext();
    // A context of 0 means there is no topic to show, and g_helpOpened stays as it was.
    if (context == 0) return;
    ShowHelpTopic(nullptr, context);
    g_helpOpened = 1;
}

void DialogBase::End(INT_PTR result) {
    EndDialog(m_window, result);
}

INT_PTR DialogBase::SetResult(LRESULT result) {
    // For most messages a dialog procedure's return value only says whether the message was
    // handled. The actual result travels in DWLP_MSGRESULT, and TRUE makes the system use it.
    SetWindowLongPtrW(m_window, DWLP_MSGRESULT, result);
    return TRUE;
}

void DialogBase::DestroyWindowNow() {
    // The member is cleared before the window is destroyed, so a repeated call finds nothing to
    // do.
    HWND window = m_window;
    m_window = nullptr;
    if (window && IsWindow(window)) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
}

INT_PTR DialogBase::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        m_window = window;
        if (m_modal) t_modalDialogs.push_back(window);
        {
            const INT_PTR result = OnInitDialog();
            // The controls as set up, named and filled.
            MakeControlsAccessible(window);
            return result;
        }
    case WM_COMMAND: return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NOTIFY: return OnNotify(reinterpret_cast<const NMHDR*>(lParam));
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        for (const OwnerDrawEntry& entry : m_ownerDraw) {
            if (item && static_cast<UINT>(entry.controlId) == item->CtlID) {
                entry.control->DrawItem(item);
                return TRUE;
            }
        }
        return OnMessage(message, wParam, lParam);
    }
    case WM_HELP:
        // F1 anywhere in the dialog (the controls turn the key into this).
        // Answered also without a topic: passed on, the system would hand
        // it to the owner, which would show its own topic for this window.
        if (OnMessage(message, wParam, lParam)) return TRUE;
        ShowHelp();
        return TRUE;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // A new colour scheme or high contrast switched: the common
        // controls learn of it only from their window, and every picture
        // and owner-drawn control is drawn again in the new colours.
        if (message == WM_SYSCOLORCHANGE)
            for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
                SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
        if (message == WM_SYSCOLORCHANGE || wParam == SPI_SETHIGHCONTRAST)
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        return OnMessage(message, wParam, lParam);
    case WM_DPICHANGED:
        // The buttons first, so that a layout of the dialog's own finds
        // them at their new size.
        for (ImageButton* button : m_bitmapButtons) button->SetDpi(LOWORD(wParam));
        return OnMessage(message, wParam, lParam);
    case WM_NCDESTROY: {
        t_modalDialogs.erase(std::remove(t_modalDialogs.begin(), t_modalDialogs.end(), window), t_modalDialogs.end());
        const INT_PTR result = OnMessage(message, wParam, lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        return result;
    }
    default: {
        const INT_PTR handled = OnMessage(message, wParam, lParam);
        if (handled || !RepaintsTheCaption(message) || !(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL))
            return handled;
        // The system's painting first, then the mend.
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        FillMirroredCaptionEdge(window);
        return SetResult(result);
    }
    }
}
