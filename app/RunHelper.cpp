// nv_run_helper: a small console tool for scripts/run. It finds the
// running program by its invisible window (class and title = text 1287 of
// the language pack beside it) in the current Wine desktop.
//   nv_run_helper wait SECONDS MARKER   waits until the main window shows,
//                                       then creates the file MARKER
//   nv_run_helper close                 asks the program to close
// Exit code 0 on success, 1 when the program was not found in time.
#include <windows.h>

#include <cwchar>
#include <cstdlib>

#include "ResourceLoader.h"
#include "TextResourceLoader.h"
#include "resource.h"

namespace {

CNvString ProgramClass() {
    ResourceLoader pack;
    pack.LoadDll(TextResourceLoader::GetProgramTextDllFilePath());
    return pack.LoadStringW(IDS_APP_TITLE);
}

struct Search {
    HWND owner;
    HWND found;
};

BOOL CALLBACK FindOwnedVisible(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CNvString className = ProgramClass();
    if (argc >= 4 && wcscmp(argv[1], L"wait") == 0) {
        int tenths = _wtoi(argv[2]) * 10;
        for (int i = 0; i < tenths; ++i) {
            HWND hidden = FindWindowW(className, nullptr);
            Search search = {hidden, nullptr};
            if (hidden) EnumWindows(FindOwnedVisible, reinterpret_cast<LPARAM>(&search));
            if (search.found) {
                Sleep(1500);  // let it paint
                HANDLE marker = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
                return 0;
            }
            Sleep(100);
        }
        return 1;
    }
    if (argc >= 2 && wcscmp(argv[1], L"close") == 0) {
        HWND hidden = FindWindowW(className, nullptr);
        if (!hidden) return 1;
        PostMessageW(hidden, WM_CLOSE, 0, 0);
        return 0;
    }
    fwprintf(stderr, L"usage: nv_run_helper wait SECONDS MARKER | close\n");
    return 2;
}
