/*
 * Copies visible windows from their own device contexts into one memory bitmap and writes it as a
 * BMP file. PictureOfWindows first measures the rectangle around the windows, then copies them in
 * the order given, so later ones cover earlier ones. Drawing goes through the picture's device
 * context while At and SaveBmp read the bitmap's memory directly, and both flush GDI before they
 * do. A failure comes back as null or false.
 */
#include "WindowPicture.h"

#include "util/Handles.h"

namespace nvtest {

Picture::Picture(int width, int height, COLORREF background) : m_width(width), m_height(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    m_dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The memory belongs to the bitmap and lasts until it is deleted. It stays null when the
    // bitmap could not be made, which At and SaveBmp check.
    m_bits = static_cast<const uint32_t*>(bits);
    m_previous = SelectObject(m_dc, m_bitmap);
    RECT all{0, 0, width, height};
    UniqueBrush brush(CreateSolidBrush(background));
    FillRect(m_dc, &all, brush.get());
}

Picture::~Picture() {
    // A bitmap cannot be deleted while it is selected into a device context, so the previous one
    // goes back first.
    SelectObject(m_dc, m_previous);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

COLORREF Picture::At(int x, int y) const {
    if (!m_bits || x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
    GdiFlush();
    // The pixel holds red in its high colour byte, a COLORREF in its low one: 0x00102030 becomes
    // RGB(16, 32, 48), which is 0x00302010.
    const uint32_t p = m_bits[static_cast<size_t>(y) * m_width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool Picture::SaveBmp(const std::wstring& path) const {
    if (!m_bits) return false;
    GdiFlush();
    // BMP rows fill whole groups of 4 bytes: a width of 5 needs 15 bytes and gets (15 + 3) & ~3 =
    // 16.
    const DWORD stride = (static_cast<DWORD>(m_width) * 3 + 3) & ~3u;
    const DWORD imageSize = stride * static_cast<DWORD>(m_height);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + imageSize;
    info.biSize = sizeof(info);
    info.biWidth = m_width;
    info.biHeight = m_height;  // bottom-up, which every reader takes
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = imageSize;
    std::string data(reinterpret_cast<const char*>(&file), sizeof(file));
    data.append(reinterpret_cast<const char*>(&info), sizeof(info));
    // Reused for each row; the padding bytes at its end are never written and stay zero.
    std::string row(stride, '\0');
    for (int y = m_height - 1; y >= 0; --y) {
        const uint32_t* source = m_bits + static_cast<size_t>(y) * m_width;
        for (int x = 0; x < m_width; ++x) {
            row[3 * x] = static_cast<char>(source[x] & 0xFF);
            row[3 * x + 1] = static_cast<char>((source[x] >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<char>((source[x] >> 16) & 0xFF);
        }
        data += row;
    }
    UniqueHandle out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return out && WriteFile(out.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
           written == data.size();
}

std::unique_ptr<Picture> PictureOfWindows(const std::vector<HWND>& windows, int margin, POINT* origin) {
    RECT all{};
    for (HWND window : windows) {
        RECT rect{};
        if (!IsWindowVisible(window) || !GetWindowRect(window, &rect)) return nullptr;
        if (IsRectEmpty(&all))
            all = rect;
        else
            UnionRect(&all, &all, &rect);
    }
    if (IsRectEmpty(&all)) return nullptr;
    // A window from (20, 20) to (780, 460) with a margin of 8 gives (12, 12) to (788, 468): a
    // picture of 776 by 456 with the window at (8, 8).
    InflateRect(&all, margin, margin);
    // Set before the copying, so it may be filled even when the result is null.
    if (origin) *origin = {all.left, all.top};
    auto picture = std::make_unique<Picture>(all.right - all.left, all.bottom - all.top, GetSysColor(COLOR_DESKTOP));
    for (HWND window : windows) {
        RECT rect{};
        GetWindowRect(window, &rect);
        HDC dc = GetWindowDC(window);
        if (!dc) return nullptr;
        // A right-to-left window's DC mirrors what is copied out of it: the
        // pixels are wanted as they lie on the screen.
        const DWORD layout = GetLayout(dc);
        if (layout != GDI_ERROR && layout != 0) SetLayout(dc, 0);
        const BOOL copied = BitBlt(picture->Dc(), rect.left - all.left, rect.top - all.top, rect.right - rect.left,
                                   rect.bottom - rect.top, dc, 0, 0, SRCCOPY);
        if (layout != GDI_ERROR && layout != 0) SetLayout(dc, layout);
        ReleaseDC(window, dc);
        if (!copied) return nullptr;
    }
    return picture;
}

bool SaveWindows(const std::vector<HWND>& windows, const std::wstring& path, int margin) {
    const std::unique_ptr<Picture> picture = PictureOfWindows(windows, margin);
    return picture && picture->SaveBmp(path);
}

}  // namespace nvtest
