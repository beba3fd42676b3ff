#pragma once

#include <windows.h>
#include <commctrl.h>

// Gives a bare list view the look of `model`, the list it stands beside as a
// floor: extended styles, font, and `columns` columns of the model's widths.
inline void CopyListLook(HWND model, HWND bare, int columns) {
    SendMessageW(bare, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, SendMessageW(model, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    SendMessageW(bare, WM_SETFONT, SendMessageW(model, WM_GETFONT, 0, 0), FALSE);
    for (int column = 0; column < columns; ++column) {
        LVCOLUMNW lvc = {};
        lvc.mask = LVCF_TEXT | LVCF_WIDTH;
        lvc.cx = static_cast<int>(SendMessageW(model, LVM_GETCOLUMNWIDTH, column, 0));
        lvc.pszText = const_cast<wchar_t*>(L"Column");
        SendMessageW(bare, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&lvc));
    }
}
