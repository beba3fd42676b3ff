#include "TransparentBitmap.h"

#include "util/MirroredLayout.h"

TransparentBitmap::TransparentBitmap() : m_bitmap(nullptr), m_transparentColor(kTransparentKeyColor) {}

TransparentBitmap::~TransparentBitmap() {
    if (m_bitmap) DeleteObject(m_bitmap);
}

bool TransparentBitmap::Load(HINSTANCE instance, UINT id) {
    if (m_bitmap) {
        DeleteObject(m_bitmap);
        m_bitmap = nullptr;
    }
    m_bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(id));
    return m_bitmap != nullptr;
}

HBITMAP TransparentBitmap::Detach() {
    HBITMAP bitmap = m_bitmap;
    m_bitmap = nullptr;
    return bitmap;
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
    GetObjectW(m_bitmap, sizeof(info), &info);

    // A mirrored window's client coordinates run leftwards from its right
    // edge, so there the distance is taken from the right edges (screen
    // coordinates grow rightwards in both layouts; the difference the other
    // way round would be negative and paint outside the window).
    const int left = IsMirroredLayout() ? windowRect.right - placeRect.right + 20 : placeRect.left - windowRect.left;
    const int top = placeRect.top - topOffset;

    HDC target = GetDC(window);
    if (!target) return;
    HDC memory = CreateCompatibleDC(target);
    if (memory) {
        HGDIOBJ previous = SelectObject(memory, m_bitmap);
        TransparentBlt(target, left, top, info.bmWidth, info.bmHeight, memory, 0, 0, info.bmWidth, info.bmHeight,
                       m_transparentColor);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    ReleaseDC(window, target);
}
