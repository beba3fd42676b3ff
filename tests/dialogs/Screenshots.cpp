// Scenes of the entry dialog, its notice, the group dialog and the
// add-members dialog for the screenshots (scripts/screenshots-dialogs): the
// main window made in this process from the program's templates with the
// demo book, and each dialog opened by the command a user would give.
//   dialogs_screenshots BOOK WORKDIR PREFIX
// shows PREFIXentry, PREFIXnotice, PREFIXgroup and PREFIXadd-members one
// after the other, each announced by a file NAME.ready in WORKDIR that the
// script removes once it has taken the picture. The language pack follows
// NV_UI_LANGUAGE (HEB gives the right-to-left dialogs).
#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <set>
#include <string>

namespace {

std::wstring g_work, g_prefix;
int g_status = 0;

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

void Scene(const wchar_t* name) {
    Pump(500);
    const std::wstring marker = g_work + L"\\" + g_prefix + name + L".ready";
    HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        g_status = 1;
        return;
    }
    CloseHandle(file);
    for (int i = 0; i < 300 && GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Pump(100);
    if (GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) g_status = 1;
}

// What to do with each dialog as it comes up, in order.
std::deque<std::function<void(HWND)>> g_steps;
std::set<HWND> g_seen;
HWND g_waiting = nullptr;
HWND g_main = nullptr;

void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND dialog = g_waiting;
    g_waiting = nullptr;
    if (g_steps.empty() || !IsWindow(dialog)) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    auto step = g_steps.front();
    g_steps.pop_front();
    step(dialog);
}

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (window != g_main && std::wstring(name) == L"#32770" && g_seen.insert(window).second) {
            g_waiting = window;
            SetTimer(nullptr, 0, 50, RunStep);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Command(HWND window, int id) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// Selects the first row whose name is (or is not) a group's.
void SelectFirst(HWND main, bool group) {
    HWND list = GetDlgItem(main, IDC_PHONEBOOK_LIST);
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        wchar_t text[64] = {};
        LVITEMW item = {};
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        if ((text[0] == L'[') != group) continue;
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
        return;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: dialogs_screenshots BOOK WORKDIR [PREFIX]\n");
        return 2;
    }
    const std::wstring book = argv[1];
    g_work = argv[2];
    g_prefix = argc > 3 ? argv[3] : L"";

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
    HHOOK hook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
    {
        CPhoneBookDlg dlg;
        dlg.SetStartupOptions(CNvString(book.c_str()), false, false);
        g_main = dlg.Create(owner);
        SetWindowPos(g_main, nullptr, 20, 20, 760, 440, SWP_NOZORDER);
        ShowWindow(g_main, SW_SHOW);
        Pump(300);

        // The entry dialog, then its notice for an emptied name.
        g_steps.push_back([](HWND entry) {
            Scene(L"entry");
            SetDlgItemTextW(entry, IDC_ENTRY_NAME, L"");
            Command(entry, IDOK);
            PostMessageW(entry, WM_COMMAND, IDCANCEL, 0);
        });
        g_steps.push_back([](HWND notice) {
            Scene(L"notice");
            PostMessageW(notice, WM_COMMAND, IDCANCEL, 0);
        });
        SelectFirst(g_main, false);
        Command(g_main, IDM_EDIT_PROPERTIES);

        // The group dialog, then its add-members dialog.
        g_steps.push_back([](HWND group) {
            Scene(L"group");
            Command(group, IDC_BTN_ADD_MEMBER);
            PostMessageW(group, WM_COMMAND, IDCANCEL, 0);
        });
        g_steps.push_back([](HWND members) {
            Scene(L"add-members");
            PostMessageW(members, WM_COMMAND, IDCANCEL, 0);
        });
        SelectFirst(g_main, true);
        Command(g_main, IDM_EDIT_PROPERTIES);
        if (!g_steps.empty()) g_status = 1;
        DestroyWindow(g_main);
    }
    UnhookWindowsHookEx(hook);
    DestroyWindow(owner);
    return g_status;
}
