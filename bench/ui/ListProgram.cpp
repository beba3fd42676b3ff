// The smallest program with a window of the phone book's kind: an invisible
// owner, a captioned window with a menu bar, a search box, four buttons and
// an owner-data report list of 1000 rows in six columns (common controls 6,
// through the same manifest), shown and painted. None of the phone book's
// own work is in it: no language pack, engine, book, bitmaps or layout. The
// benchmark measures its start beside the phone book program's, so that
// what Wine itself asks for such a window can be told apart.
#include <windows.h>

#include <commctrl.h>

#include <cwchar>
#include <string>
#include <vector>

#include "ProgramWindow.h"

namespace {

const int kRows = 1000;
const int kColumns = 6;
// Row after row, so a cell's index is row * kColumns + column: row 2, column 3 is element 15.
// WinMain fills it before any window exists and nothing changes it afterwards, which keeps the
// pointers handed to the list valid.
std::vector<std::wstring> g_texts;  // kRows * kColumns cells

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Ends only the message loop; both windows stay alive until WinMain destroys them after it.
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY: {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
        // The code is tested before the item fields, which other notifications need not have. The
        // list gets a pointer into g_texts instead of a copy, and a cell outside the table leaves
        // the item as it came.
        if (info->hdr.code == LVN_GETDISPINFOW && (info->item.mask & LVIF_TEXT) && info->item.iItem >= 0 &&
            info->item.iItem < kRows && info->item.iSubItem >= 0 && info->item.iSubItem < kColumns)
            info->item.pszText = const_cast<wchar_t*>(
                g_texts[static_cast<size_t>(info->item.iItem * kColumns + info->item.iSubItem)].c_str());
        return 0;
    }
    // Closing goes through the owner, whose procedure posts the quit message. Returning 0 without
    // DefWindowProcW keeps this window from being destroyed here.
    case WM_CLOSE: PostMessageW(GetWindow(window, GW_OWNER), WM_CLOSE, 0, 0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

HMENU MakeMenu() {
    HMENU bar = CreateMenu();
    for (const wchar_t* title : {L"&File", L"&Edit", L"&Help"}) {
        HMENU popup = CreatePopupMenu();
        AppendMenuW(popup, MF_STRING, 100, L"Item");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title);
    }
    return bar;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    g_texts.reserve(kRows * kColumns);
    for (int row = 0; row < kRows; ++row) {
        wchar_t text[64];
        // row % 3 is 0 for rows 0, 3, 6 and so on, which get Smith; the two rows between get
        // Berger. The pushes in this loop must stay in column order and number kColumns, or later
        // cells shift.
        swprintf(text, 64, L"Contact %04d %ls", row, row % 3 ? L"Berger" : L"Smith");
        g_texts.push_back(text);
        swprintf(text, 64, L"+49 30 %07d", 1000000 + row * 37);
        g_texts.push_back(text);
        swprintf(text, 64, L"Company %03d", row % 150);
        g_texts.push_back(text);
        swprintf(text, 64, L"+49 30 %07d", 2000000 + row);
        g_texts.push_back(text);
        swprintf(text, 64, L"contact%04d@example.com", row);
        g_texts.push_back(text);
        swprintf(text, 64, L"%d", row % 100);
        g_texts.push_back(text);
    }

    WNDCLASSW wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"ListProgramOwner";
    RegisterClassW(&wc);
    wc.lpfnWndProc = WindowProc;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"ListProgram";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, L"ListProgramOwner", L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                 nullptr, nullptr, instance, nullptr);
    // An owned window has no taskbar button by default; WS_EX_APPWINDOW gives it one. The owner
    // itself is never shown.
    HWND window =
        CreateWindowExW(WS_EX_APPWINDOW, L"ListProgram", L"List program", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                        CW_USEDEFAULT, 0, 600, 400, owner, MakeMenu(), instance, nullptr);
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
    // The id travels in the menu parameter, which for a child window holds its control number. The
    // controls use the font without owning it, so it must outlive them.
    auto child = [&](const wchar_t* cls, DWORD style, DWORD exStyle, int id, int x, int y, int w, int h) {
        HWND control = CreateWindowExW(exStyle, cls, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h,
                                       window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return control;
    };
    child(L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kSearchBoxId, 12, 10, 270, 20);
    for (int i = 0; i < 4; ++i) child(L"BUTTON", BS_PUSHBUTTON, 0, 1397 + i, 470 + i * 27, 8, 23, 23);
    HWND list = child(WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA, WS_EX_CLIENTEDGE, kPhonebookListId,
                      12, 44, 560, 290);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int column = 0; column < kColumns; ++column) {
        LVCOLUMNW lvc = {};
        lvc.mask = LVCF_TEXT | LVCF_WIDTH;
        // Whole-number division: 556 / 6 gives 92, so the columns take 552 pixels together.
        lvc.cx = 556 / kColumns;
        lvc.pszText = const_cast<wchar_t*>(L"Column");
        SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&lvc));
    }
    // An owner-data list keeps the row count but no cell texts; it asks for those through
    // WM_NOTIFY when it needs them.
    SendMessageW(list, LVM_SETITEMCOUNT, kRows, 0);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Handles Tab and other dialog keys among the controls; a message it has taken must not be
        // dispatched a second time.
        if (IsDialogMessageW(window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The controls go with their window, so the font is no longer in use when it is deleted.
    DestroyWindow(window);
    DestroyWindow(owner);
    DeleteObject(font);
    return 0;
}
