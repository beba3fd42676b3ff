// Scenes of the main window for the screenshots (scripts/screenshots-main):
// the window made in this process from the program's templates, as WinMain
// makes it, with the demo book.
//   main_screenshots BOOK WORKDIR PREFIX
// shows the scenes PREFIXmain, PREFIXmain-search and PREFIXabout one after
// the other, each announced by a file NAME.ready in WORKDIR that the script
// removes once it has taken the picture. The language pack follows
// NV_UI_LANGUAGE (HEB gives the right-to-left window).
#include "app/AboutBox.h"
#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Pump(DWORD milliseconds) {
    const DWORD until = GetTickCount() + milliseconds;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount() < until);
}

// Announces a scene with NAME.ready in the work folder and waits, drawing,
// until the script has taken the picture and removed the file.
bool Scene(const std::wstring& work, const wchar_t* name) {
    Pump(400);
    const std::wstring marker = work + L"\\" + name + L".ready";
    HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    for (int i = 0; i < 300 && GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Pump(100);
    return GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: main_screenshots BOOK WORKDIR [PREFIX]\n");
        return 2;
    }
    const std::wstring book = argv[1];
    const std::wstring work = argv[2];
    const std::wstring prefix = argc > 3 ? argv[3] : L"";

    g_hInstance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
    g_appTitle = TextResourceLoader::LoadStringW(IDS_APP_TITLE);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = g_hInstance;
    wc.lpszClassName = L"ScreenshotOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                 g_hInstance, nullptr);
    int status = 0;
    {
        CPhoneBookDlg dlg;
        dlg.SetStartupOptions(CNvString(book.c_str()), false, false);
        HWND main = dlg.Create(owner);
        SetWindowPos(main, nullptr, 20, 20, 760, 440, SWP_NOZORDER);
        ShowWindow(main, SW_SHOW);
        if (!Scene(work, (prefix + L"main").c_str())) status = 1;

        SetDlgItemTextW(main, IDC_SEARCH_BOX, L"an");
        if (!Scene(work, (prefix + L"main-search").c_str())) status = 1;

        AboutBox aboutBox;
        HWND about = aboutBox.Create(main);
        ShowWindow(about, SW_SHOW);
        if (!Scene(work, (prefix + L"about").c_str())) status = 1;
        DestroyWindow(about);
    }
    DestroyWindow(owner);
    return status;
}
