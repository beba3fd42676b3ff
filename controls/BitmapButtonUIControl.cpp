#include "BitmapButtonUIControl.h"

#include "controls/HighContrast.h"
#include "controls/ThemeFunctions.h"
#include "util/Dpi.h"
#include "util/Handles.h"
#include "util/OperatingSystem.h"

#include <commctrl.h>
#include <uxtheme.h>

namespace {

constexpr int kPushButtonPart = 1;  // BP_PUSHBUTTON
enum ThemedButtonState { kNormal = 1, kHot = 2, kPressed = 3, kDisabled = 4, kDefault = 5 };

using TrackMouseEventFn = BOOL(WINAPI*)(TRACKMOUSEEVENT*);

template <typename Fn>
Fn ProcFrom(HMODULE module, const char* name) {
    FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

// Taken from the common controls at its first use and kept.
BOOL TrackMouseLeave(HWND window) {
    // Looked up once, and a failure is kept as well. The library is not freed, so the pointer
    // stays valid.
    static const TrackMouseEventFn track =
        ProcFrom<TrackMouseEventFn>(LoadLibraryW(L"comctl32.dll"), "_TrackMouseEvent");
    if (!track) return FALSE;
    TRACKMOUSEEVENT request{};
    request.cbSize = sizeof(request);
    request.dwFlags = TME_LEAVE;
    request.hwndTrack = window;
    return track(&request);
}

// LineTo leaves out the end point: a line from x 1 to x 19 colours pixels 1 to 18. The frame
// coordinates below count on this.
void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// Classic raised frame of a released button.
void DrawRaisedFrame(HDC dc, RECT r, bool focused) {
    // The pens are deleted after the selections that hold them end.
    GdiObject<HPEN> highlight(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
    GdiObject<HPEN> shadow(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    DcSelection blackPen(dc, GetStockObject(BLACK_PEN));
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 2, 2);
    if (focused) {
        // r is this function's own copy. Shrinking it also moves the highlight and shadow lines
        // inwards, since their edges are read from it afterwards.
        InflateRect(&r, -1, -1);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    {
        // The inner block ends this selection, which puts the black pen back before the shadow pen
        // is selected.
        DcSelection pen(dc, highlight.get());
        Line(dc, l + 1, t + 1, rt - 2, t + 1);
        Line(dc, l + 1, t + 2, rt - 3, t + 2);
        Line(dc, l + 1, t + 1, l + 1, b - 2);
        Line(dc, l + 2, t + 1, l + 2, b - 3);
    }
    DcSelection pen(dc, shadow.get());
    Line(dc, l + 1, b - 2, rt - 1, b - 2);
    Line(dc, l + 2, b - 3, rt - 1, b - 3);
    Line(dc, rt - 2, t + 1, rt - 2, b - 1);
    Line(dc, rt - 3, t + 2, rt - 3, b - 1);
}

// Classic frame of a pressed button: flat face, shadow along top and left.
void DrawPressedFrame(HDC dc, const RECT& r) {
    UniqueBrush face(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
    GdiObject<HPEN> shadow(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    DcSelection brush(dc, face.get());
    DcSelection blackPen(dc, GetStockObject(BLACK_PEN));
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 2, 2);
    DcSelection pen(dc, shadow.get());
    Line(dc, r.left + 1, r.top + 1, r.right - 1, r.top + 1);
    Line(dc, r.left + 1, r.top + 1, r.left + 1, r.bottom - 1);
}

}  // namespace

// Draws by XOR, AND, XOR. Where the mask is 0 the AND clears the target, and the last XOR leaves
// the picture's pixel. Where it is 1 the AND uses combine: with white, (D ^ S) & white ^ S gives
// back the target's D, so the key colour is transparent. With another colour, the bits that are
// clear in combine come from the picture instead.
void DrawMaskedBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, COLORREF combine) {
    if (!bitmap || width <= 0 || height <= 0) return;
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof(info), &info)) return;
    // The mask has the picture's own size: a mask of the (possibly smaller)
    // target size would cut off the picture's last rows and columns.
    UniqueBitmap mask(CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr));
    MemoryDc imageDc(target);
    MemoryDc maskDc(target);
    if (!mask || !imageDc || !maskDc) return;
    // A one-bit source is coloured by the target DC: 1 bits take the background colour and 0 bits
    // the text colour. The text colour must therefore be black for the AND step to clear the
    // picture's pixels.
    const COLORREF previousBack = SetBkColor(target, combine);
    const COLORREF previousText = SetTextColor(target, RGB(0, 0, 0));
    // Dropping whole rows and columns keeps picture and mask in step when
    // the image is shrunk; blending them would smear the mask.
    const int previousMode = SetStretchBltMode(target, COLORONCOLOR);
    {
        // The block ends both selections before the memory DCs go, and the mask, declared ahead of
        // the DCs, is deleted after them.
        DcSelection image(imageDc.get(), bitmap);
        DcSelection maskSelection(maskDc.get(), mask.get());
        // Key-coloured pixels become 1 in the mask, all others 0.
        SetBkColor(imageDc.get(), kTransparentKeyColor);
        BitBlt(maskDc.get(), 0, 0, info.bmWidth, info.bmHeight, imageDc.get(), 0, 0, SRCCOPY);
        StretchBlt(target, x, y, width, height, imageDc.get(), 0, 0, info.bmWidth, info.bmHeight, SRCINVERT);
        StretchBlt(target, x, y, width, height, maskDc.get(), 0, 0, info.bmWidth, info.bmHeight, SRCAND);
        StretchBlt(target, x, y, width, height, imageDc.get(), 0, 0, info.bmWidth, info.bmHeight, SRCINVERT);
    }
    SetStretchBltMode(target, previousMode);
    SetBkColor(target, previousBack);
    SetTextColor(target, previousText);
}

// The picture size stays 0 until Attach measures it, and DrawMaskedBitmap draws nothing at that
// size. Whether themes are used is asked once, here.
BitmapButtonUIControl::BitmapButtonUIControl()
    : m_button(nullptr),
      m_parent(nullptr),
      m_buttonWidth(21),
      m_buttonHeight(22),
      m_imageBoxWidth(14),
      m_imageBoxHeight(13),
      m_attachedImageWidth(0),
      m_attachedImageHeight(0),
      m_attachedDpi(kDefaultDpi),
      m_imageWidth(0),
      m_imageHeight(0),
      m_imageLeft(0),
      m_imageTop(0),
      m_hovered(false),
      m_themed(OperatingSystem::IsUiThemeEnabled()) {}

// The window procedure goes back to the button with the subclass.
BitmapButtonUIControl::~BitmapButtonUIControl() = default;

// A disabledId of 0 means there is no disabled picture and is not a failure. If only the disabled
// picture fails to load, the result is false but the new normal picture stays in use.
bool BitmapButtonUIControl::LoadBitmaps(HINSTANCE instance, UINT normalId, UINT disabledId) {
    if (!m_normal.Load(instance, normalId)) return false;
    bool loaded = true;
    if (disabledId) loaded = m_disabled.Load(instance, disabledId);
    if (m_button) InvalidateRect(m_button, nullptr, TRUE);
    return loaded;
}

// Only stores the sizes. The button size takes effect at the next SetDpi, the image box only at
// the next Attach.
void BitmapButtonUIControl::SetSizes(int buttonWidth, int buttonHeight, int imageBoxWidth, int imageBoxHeight) {
    m_buttonWidth = buttonWidth;
    m_buttonHeight = buttonHeight;
    m_imageBoxWidth = imageBoxWidth;
    m_imageBoxHeight = imageBoxHeight;
}

void BitmapButtonUIControl::Attach(HWND parent, HWND button) {
    m_parent = parent;
    m_button = button;
    if (!button) return;
    SubclassWindow(button);

    // The box is in dialog units and is reduced by 4 each way, so the default 14 x 13 leaves 10 x
    // 9. MapDialogRect turns that into pixels by the parent's font, so the parent must be a
    // dialog: with a horizontal base unit of 6, 10 units become 15 pixels.
    RECT image{0, 0, m_imageBoxWidth - 4, m_imageBoxHeight - 4};
    MapDialogRect(parent, &image);
    m_attachedImageWidth = image.right;
    m_attachedImageHeight = image.bottom;
    m_attachedDpi = WindowDpi(parent);
    SetDpi(m_attachedDpi);
}

void BitmapButtonUIControl::SetDpi(UINT dpi) {
    if (!m_button || dpi == 0) return;
    const int buttonWidth = ScaleForDpi(m_buttonWidth, dpi);
    const int buttonHeight = ScaleForDpi(m_buttonHeight, dpi);
    // Scales from the size measured at Attach, not from the last result, so rounding does not add
    // up over several changes. 15 pixels measured at 96 become 23 at 144.
    m_imageWidth = MulDiv(m_attachedImageWidth, static_cast<int>(dpi), static_cast<int>(m_attachedDpi));
    m_imageHeight = MulDiv(m_attachedImageHeight, static_cast<int>(dpi), static_cast<int>(m_attachedDpi));
    // Centres the picture: 15 pixels in a 21-pixel button leave 3 on the left.
    m_imageLeft = (buttonWidth - m_imageWidth) / 2;
    m_imageTop = (buttonHeight - m_imageHeight) / 2;
    // Keeps the button's position and does not repaint; that is left to the caller.
    SetWindowPos(m_button, nullptr, 0, 0, buttonWidth, buttonHeight,
                 SWP_NOMOVE | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT BitmapButtonUIControl::GetImageRect() const {
    return RECT{m_imageLeft, m_imageTop, m_imageLeft + m_imageWidth, m_imageTop + m_imageHeight};
}

// The first test that holds wins, so focus and hover come before pressed and disabled: a focused
// button without hover gives kDefault even while it is held down.
int BitmapButtonUIControl::ThemedState(UINT itemState, bool hovered) {
    const bool focused = (itemState & ODS_FOCUS) != 0;
    if (focused && hovered) return kHot;
    if (focused) return kDefault;
    if (hovered) return kHot;
    if (itemState & ODS_SELECTED) return kPressed;
    if (itemState & ODS_DISABLED) return kDisabled;
    return kNormal;
}

bool BitmapButtonUIControl::DrawThemedBackground(HDC dc, const RECT& rect, int state) {
    HTHEME theme = ThemeFunctions::OpenThemeData(m_button, L"BUTTON");
    if (!theme) return false;
    ThemeFunctions::DrawThemeBackground(theme, dc, kPushButtonPart, state, &rect, nullptr);
    ThemeFunctions::CloseThemeData(theme);
    return true;
}

void BitmapButtonUIControl::DrawItem(const DRAWITEMSTRUCT* item) {
    if (!item) return;
    HDC dc = item->hDC;
    // The button's paint DC comes from the system's cache: whatever the
    // theme library or the drawing below leaves selected or clipped on it
    // must not reach the next window painted with it.
    const int savedState = SaveDC(dc);
    const RECT whole = item->rcItem;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const bool focused = (item->itemState & ODS_FOCUS) != 0;

    RECT focus = whole;
    InflateRect(&focus, -m_imageLeft, -m_imageTop);

    // High contrast asks for the scheme's colours, which a visual style
    // does not follow.
    const bool highContrast = IsHighContrast();
    if (m_themed && !highContrast) {
        // Without theme data only the image and the focus mark are drawn.
        DrawThemedBackground(dc, whole, ThemedState(item->itemState, m_hovered));
    } else {
        FillRect(dc, &whole, GetSysColorBrush(COLOR_BTNFACE));
        // The frames fill with the DC's brush, white in a dialog's drawing
        // record; under high contrast the face stays the scheme's.
        if (highContrast) SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
        if (pressed)
            DrawPressedFrame(dc, whole);
        else if (disabled) {
            RECT edge = whole;
            DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
        } else
            DrawRaisedFrame(dc, whole, focused);
    }

    // The image area is measured from the item rectangle, which need not
    // start at the DC's origin.
    const int imageX = whole.left + m_imageLeft;
    const int imageY = whole.top + m_imageTop;
    // A mirrored DC would also mirror the picture.
    const DWORD layout = GetLayout(dc);
    const bool keepOrientation = (layout & LAYOUT_RTL) && !m_pictureFollowsReading;
    if (keepOrientation) SetLayout(dc, layout | LAYOUT_BITMAPORIENTATIONPRESERVED);
    if (highContrast) {
        // The picture's ink in the button's text colour (grey text when
        // disabled): its own colours could vanish on the scheme's face.
        DrawInk(dc, imageX, imageY + (pressed ? 1 : 0), m_imageWidth, m_imageHeight, m_normal.GetHandle(),
                kTransparentKeyColor, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    } else if (disabled)
        DrawMaskedBitmap(dc, imageX, imageY, m_imageWidth, m_imageHeight, m_disabled.GetHandle(), RGB(255, 255, 255));
    else if (pressed)
        DrawMaskedBitmap(dc, imageX, imageY + 1, m_imageWidth, m_imageHeight, m_normal.GetHandle(),
                         GetSysColor(COLOR_BTNHIGHLIGHT));
    else
        DrawMaskedBitmap(dc, imageX, imageY, m_imageWidth, m_imageHeight, m_normal.GetHandle(), RGB(255, 255, 255));
    if (keepOrientation) SetLayout(dc, layout);

    if (focused) DrawFocusRect(dc, &focus);
    RestoreDC(dc, savedState);
}

void BitmapButtonUIControl::InvalidateGrown() {
    RECT rect{};
    GetClientRect(m_button, &rect);
    InflateRect(&rect, 1, 1);
    InvalidateRect(m_button, &rect, TRUE);
}

// The return value counts only where m_skipPreviousProc is set, which happens when a mouse move
// changes the hover flag; other messages go on to the button's own procedure.
LRESULT BitmapButtonUIControl::HandleMessage(HWND /*window*/, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
    case WM_KILLFOCUS:
    case WM_MOUSELEAVE:
        m_hovered = false;
        InvalidateGrown();
        break;
    case WM_ENABLE: InvalidateGrown(); break;
    case WM_MOUSEMOVE:
        if (!m_themed) break;
        if (GetActiveWindow()) {
            // No hover starts while the left button is held. If it is already on, the leave
            // request is still pending and needs no repeat.
            if ((wParam & MK_LBUTTON) || m_hovered) break;
            m_hovered = true;
            InvalidateGrown();
            // A leave request serves for one WM_MOUSELEAVE. That message clears m_hovered, so the
            // next move onto the button asks again.
            TrackMouseLeave(m_button);
            m_skipPreviousProc = true;
            return 0;
        }
        // The thread has no active window here, so a hover left from before is dropped.
        if (m_hovered) {
            m_hovered = false;
            InvalidateGrown();
            m_skipPreviousProc = true;
            return 0;
        }
        break;
    default: break;
    }
    return 0;  // the button's own procedure answers
}
