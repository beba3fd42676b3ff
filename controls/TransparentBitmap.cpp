#include "TransparentBitmap.h"

#include "controls/HighContrast.h"

#include "util/MirroredLayout.h"

TransparentBitmap::TransparentBitmap() : m_transparentColor(kTransparentKeyColor) {}

bool TransparentBitmap::Load(HINSTANCE instance, UINT id) {
    m_bitmap.reset(LoadBitmapW(instance, MAKEINTRESOURCEW(id)));
    return static_cast<bool>(m_bitmap);
}

HBITMAP TransparentBitmap::Detach() {
    return m_bitmap.release();
}

void TransparentBitmap::DrawAtControl(HWND window, HWND placeholder) const {
    if (!m_bitmap || !window || !placeholder) return;
    RECT client{}, windowRect{}, placeRect{};
    GetClientRect(window, &client);
    GetWindowRect(window, &windowRect);
    GetWindowRect(placeholder, &placeRect);
    // Window bottom less client height is the screen line of the client
    // area's top, moved down by the bottom frame; the picture thus lands a
    // frame width away from the placeholder's corner, on both axes.
    const int topOffset = windowRect.bottom - client.bottom;

    BITMAP info{};
    GetObjectW(m_bitmap.get(), sizeof(info), &info);

    // A mirrored window's client coordinates run leftwards from its right
    // edge, so there the distance is taken from the right edges (screen
    // coordinates grow rightwards in both layouts; the difference the other
    // way round would be negative and paint outside the window). Nothing is
    // added to it: the picture is the mirror image of the left-to-right one,
    // and 20 pixels more put it over the edit boxes beside it.
    const int left = IsMirroredLayout() ? windowRect.right - placeRect.right : placeRect.left - windowRect.left;
    const int top = placeRect.top - topOffset;

    WindowDc target(window);
    if (!target) return;
    MemoryDc memory(target.get());
    if (!memory) return;
    if (IsHighContrast()) {
        // In the scheme's colours: the picture's outline on the dialog's
        // face, and its ink inside.
        const COLORREF line = GetSysColor(COLOR_BTNTEXT);
        DrawOutlinedShape(target.get(), left, top, info.bmWidth, info.bmHeight, m_bitmap.get(), m_transparentColor,
                          line, GetSysColor(COLOR_BTNFACE));
        DrawInk(target.get(), left, top, info.bmWidth, info.bmHeight, m_bitmap.get(), m_transparentColor, line);
        return;
    }
    DcSelection selected(memory.get(), m_bitmap.get());
    // GDI's own transparent copy (what msimg32's TransparentBlt hands on
    // to), so that the program does not load msimg32 at its start.
    GdiTransparentBlt(target.get(), left, top, info.bmWidth, info.bmHeight, memory.get(), 0, 0, info.bmWidth,
                      info.bmHeight, m_transparentColor);
}
