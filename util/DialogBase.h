// DialogBase: every dialog of the program is built on this class.
//
// How to write a dialog:
//  - Derive from DialogBase and give the constructor the template and its
//    right-to-left twin: DialogBase(IDD_X, IDD_X_RTL). The twin is chosen
//    when the dialog is shown, from the language pack (IsMirroredLayout),
//    unless FixLayout settled it before; IsMirrored() tells which one is up.
//  - Override what the dialog needs; every handler returns what a dialog
//    procedure returns (FALSE: not handled, the system's default follows):
//      OnInitDialog()                    controls filled, bitmap buttons
//                                        attached; TRUE lets the system set
//                                        the focus (the default)
//      OnCommand(id, code, control)      WM_COMMAND
//      OnNotify(header)                  WM_NOTIFY (set DWLP_MSGRESULT with
//                                        SetResult when the answer matters)
//      OnMessage(message, wParam, lParam) every other message
//      GetHelpContext()                  the help topic; ShowHelp() opens it
//  - Show it modally with DoModal(opener): DialogBoxParamW, owned by the
//    window that opens it; the result is what End(result) was given (-1 when
//    the template could not be shown). The main window alone is modeless:
//    Create(owner) makes it, and the object's destructor destroys a window
//    that is still up.
//  - Bitmap buttons are set up from a table in OnInitDialog with
//    AddBitmapButtons({{&button, controlId, normal, disabled[, size]}, ...}):
//    the
//    base loads their pictures, sizes them for the window's DPI, attaches
//    them, hands them their WM_DRAWITEM and rescales them on WM_DPICHANGED.
//    Other owner-drawn controls register with AddOwnerDrawControl.
//  - GetWindow() is the dialog from WM_INITDIALOG until the window is gone.
//  - No exception leaves a handler: the one dialog procedure (DialogThunk)
//    catches it and answers the message as not handled.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

class ImageButton;
class OwnerDrawControl;

// Size of a bitmap button: the button in pixels at 96 DPI, the image box in
// dialog units plus 4 each way.
struct BitmapButtonSize {
    int width;
    int height;
    int imageBoxWidth;
    int imageBoxHeight;
};
// The tool and help buttons of the dialogs.
constexpr BitmapButtonSize kToolButtonSize = {21, 22, 14, 13};

// One row of a dialog's table of bitmap buttons (DialogBase::AddBitmapButtons).
struct BitmapButtonSetup {
    ImageButton* button;
    int controlId;
    UINT normalBitmap;
    UINT disabledBitmap;  // 0: none
    BitmapButtonSize size = kToolButtonSize;
};

// The window a message belongs to: the innermost modal dialog of this
// thread while one is up, else `fallback`. A message owned by the dialog
// the user works in keeps that dialog disabled until it is answered (owned
// by a window behind it, the dialog stays live: OK again would stack a
// second message, and the message could end up hidden behind it).
HWND MessageOwner(HWND fallback);

class DialogBase {
public:
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    // Runs the dialog modally over `owner`; the value given to End, or -1
    // when the dialog could not be made.
    INT_PTR DoModal(HWND owner);
    // Makes the dialog modeless, owned by `owner`; the window or null.
    HWND Create(HWND owner);

    HWND GetWindow() const { return m_window; }
    // Whether the right-to-left template was chosen when last shown.
    bool IsMirrored() const { return m_mirrored; }

protected:
    // `answerBeforeInit` (TRUE or FALSE) answers the messages that arrive
    // before WM_INITDIALOG, while the object is not yet known to the window.
    DialogBase(UINT templateId, UINT mirroredTemplateId, BOOL answerBeforeInit = FALSE);
    // A window still up is detached from the object and destroyed.
    virtual ~DialogBase();

    // For dialogs that pick one of several templates before they are shown.
    void SetTemplates(UINT templateId, UINT mirroredTemplateId);
    // For dialogs whose direction was settled before they are shown (by
    // their owner when it was made): the language is then not asked again.
    void FixLayout(bool mirrored);

    virtual INT_PTR OnInitDialog() { return TRUE; }
    virtual INT_PTR OnCommand(WORD /*id*/, WORD /*code*/, HWND /*control*/) { return FALSE; }
    virtual INT_PTR OnNotify(const NMHDR* /*header*/) { return FALSE; }
    virtual INT_PTR OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return FALSE; }
    // 0: the dialog has no help topic.
    virtual DWORD GetHelpContext() const { return 0; }

    // WM_DRAWITEM of control `controlId` goes to `control`, which must live
    // as long as the dialog.
    void AddOwnerDrawControl(int controlId, OwnerDrawControl* control);
    // Loads the pictures of `button` (the program's bitmaps `normalBitmap`
    // and, unless 0, `disabledBitmap`), sizes it for the window's DPI,
    // attaches it to control `controlId` and routes its drawing to it. The
    // button must live as long as the dialog.
    void AddBitmapButton(ImageButton* button, int controlId, UINT normalBitmap, UINT disabledBitmap,
                         const BitmapButtonSize& size = kToolButtonSize);
    // AddBitmapButton for every row of a dialog's table.
    void AddBitmapButtons(std::initializer_list<BitmapButtonSetup> buttons);
    // Opens the dialog's help topic (owned by no window, so it stays usable
    // beside a modal dialog) and records that help was opened.
    void ShowHelp();
    // Ends a modal dialog with `result`.
    void End(INT_PTR result);
    // The message's answer in DWLP_MSGRESULT; returns TRUE for the handler
    // to return.
    INT_PTR SetResult(LRESULT result);
    // Detaches the object and destroys a window that is still up; a
    // modeless dialog's destructor calls it first, so no message reaches a
    // half-destroyed object.
    void DestroyWindowNow();

private:
    INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    DLGPROC Procedure() const;
    UINT ChooseTemplate();

    struct OwnerDrawEntry {
        int controlId;
        OwnerDrawControl* control;
    };

    HWND m_window = nullptr;
    UINT m_templateId;
    UINT m_mirroredTemplateId;
    BOOL m_answerBeforeInit;
    bool m_mirrored = false;
    bool m_layoutFixed = false;
    bool m_modal = false;  // shown by DoModal (known to MessageOwner)
    std::vector<OwnerDrawEntry> m_ownerDraw;
    std::vector<ImageButton*> m_bitmapButtons;
};
