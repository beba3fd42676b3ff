// The smallest Win32 program with a window: shows it and runs its message
// loop until closed. The benchmark measures its start beside the phone book
// program's, so Wine's own start-up cost can be told apart.
#include <windows.h>

#include <cstdio>

#include "ProcessClock.h"

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // Given a file, it only writes there how long the process took to reach
    // this line, for comparison with the program's first step.
    if (commandLine && *commandLine) {
        const double reached = MillisecondsSinceProcessStart();
        FILE* out = fopen(commandLine, "w");
        if (!out) return 1;
        fprintf(out, "%f\n", reached);
        fclose(out);
        return 0;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"EmptyProgram";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"EmptyProgram", L"Empty", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 400, 300,
                                  nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
