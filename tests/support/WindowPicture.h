// Pictures of top-level windows as a user sees them, taken in the process
// that owns them. Under Wine on a plain X server a picture of the screen
// (xwd, or a copy from the screen's DC) leaves the About box, menus, some
// buttons and every dialog under the topmost one black or blank, and asking
// a window to print itself (PrintWindow) gives nothing; each window's own DC
// still holds everything the window drew, frame included. So every window
// is copied from its own DC and the copies are laid over one another at the
// windows' places on the screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nvtest {

// A 32-bit top-down picture in memory.
class Picture {
public:
    Picture(int width, int height, COLORREF background);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    HDC Dc() const { return m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // CLR_INVALID outside the picture.
    COLORREF At(int x, int y) const;
    // As a 24-bit BMP file; false when it cannot be written.
    bool SaveBmp(const std::wstring& path) const;

private:
    int m_width, m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;
    const uint32_t* m_bits = nullptr;
};

// The pictures of `windows` (listed from bottom to top) laid over one
// another at their places on the screen, inside the rectangle that holds
// them all widened by `margin` pixels of desktop colour; its top-left
// corner's place on the screen in `origin`. Null when a window is not
// visible or cannot be read.
std::unique_ptr<Picture> PictureOfWindows(const std::vector<HWND>& windows, int margin, POINT* origin = nullptr);

// PictureOfWindows saved as a BMP file.
bool SaveWindows(const std::vector<HWND>& windows, const std::wstring& path, int margin = 8);

}  // namespace nvtest
