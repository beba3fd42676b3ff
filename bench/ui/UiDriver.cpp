// Drives a running phone book program from outside, for the screenshots:
//   ui_driver wait          waits until the main window is up
//   ui_driver search TEXT   types TEXT into the search box
//   ui_driver clear         empties the search box
//   ui_driver count         prints the number of rows in the list
//   ui_driver about         opens the About box
//   ui_driver close-about   presses OK in the About box
//   ui_driver command N     sends the main window command number N
//   ui_driver close         closes the program
// The program is found by its main window among the windows of the desktop.
#include "ProgramWindow.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

BOOL CALLBACK FindAnyMain(HWND window, LPARAM param) {
    if (IsWindowVisible(window) && GetDlgItem(window, kPhonebookListId)) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForMainWindow() {
    for (int i = 0; i < 200; ++i) {
        HWND found = nullptr;
        EnumWindows(FindAnyMain, reinterpret_cast<LPARAM>(&found));
        if (found) return found;
        Sleep(50);
    }
    return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: ui_driver wait | search TEXT | clear | count | about | command N | close-about | close\n");
        return 2;
    }
    HWND main = WaitForMainWindow();
    if (!main) {
        fprintf(stderr, "ui_driver: no phone book window\n");
        return 1;
    }
    const std::wstring command = argv[1];
    if (command == L"wait") {
        // Found it: nothing more to do.
    } else if (command == L"count") {
        printf("%d\n", ListRowCount(main));
    } else if (command == L"clear") {
        SendMessageW(GetDlgItem(main, kSearchBoxId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    } else if (command == L"search" && argc > 2) {
        SendMessageW(GetDlgItem(main, kSearchBoxId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[2]));
    } else if (command == L"about") {
        PostMessageW(main, WM_COMMAND, 32784, 0);
    } else if (command == L"command" && argc > 2) {
        PostMessageW(main, WM_COMMAND, static_cast<WPARAM>(_wtoi(argv[2])), 0);
    } else if (command == L"close-about") {
        // The About box is the main window's enabled-again owner's popup.
        if (HWND about = GetWindow(main, GW_ENABLEDPOPUP)) PostMessageW(about, WM_COMMAND, IDOK, 0);
    } else if (command == L"close") {
        PostMessageW(main, WM_CLOSE, 0, 0);
    } else {
        fprintf(stderr, "ui_driver: unknown command\n");
        return 2;
    }
    return 0;
}
