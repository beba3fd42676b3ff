#pragma once

#include <windows.h>

// A bold copy (weight 700) of a control's font for the labels a dialog
// marks as important. Made from the first control it is applied to; the
// object deletes the font, so it must outlive the controls that show it.
class BoldFont {
public:
    BoldFont() = default;
    ~BoldFont() {
        if (m_font) DeleteObject(m_font);
    }
    BoldFont(const BoldFont&) = delete;
    BoldFont& operator=(const BoldFont&) = delete;

    void ApplyTo(HWND control) {
        if (!control) return;
        if (!m_font) {
            LOGFONTW font = {};
            HFONT current = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
            if (!current) current = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
            if (!GetObjectW(current, sizeof(font), &font)) return;
            font.lfWeight = FW_BOLD;
            m_font = CreateFontIndirectW(&font);
            if (!m_font) return;
        }
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    }

private:
    HFONT m_font = nullptr;
};
