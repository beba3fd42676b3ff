// Shows the controls' windows one after the other for scripts/screenshots-controls.
// For each scene it writes NAME.ready into the folder given on the command
// line and keeps the scene up until the script has taken its picture and
// deleted the file.
#include "app/AppState.h"
#include "app/CActivityDlg.h"
#include "controls/BitmapButtonUIControl.h"
#include "controls/Tooltip.h"
#include "resource.h"
#include "transfer/CConvertPhonebookDlg.h"
#include "transfer/UIFileSelectionDialog.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring g_folder;
std::wstring g_scene;
bool g_sceneDone = false;

std::wstring ReadyFile() {
    return g_folder + L"\\" + g_scene + L".ready";
}

void CALLBACK PollReady(HWND, UINT, UINT_PTR, DWORD) {
    if (GetFileAttributesW(ReadyFile().c_str()) == INVALID_FILE_ATTRIBUTES) g_sceneDone = true;
}

// Announces the scene and pumps messages until its picture was taken.
void HoldScene(const wchar_t* name) {
    g_scene = name;
    g_sceneDone = false;
    Sleep(300);
    HANDLE file = CreateFileW(ReadyFile().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, &PollReady);
    MSG msg;
    while (!g_sceneDone && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, timer);
}

// Holds the scene of a modal dialog from inside its own loop, then answers it.
struct ModalScene {
    const wchar_t* name;
    std::function<void(HWND)> answer;
};
ModalScene* g_modal = nullptr;
ModalScene* g_heldScene = nullptr;
HWND g_heldDialog = nullptr;
HHOOK g_hook = nullptr;

void CALLBACK HoldModalScene(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HoldScene(g_heldScene->name);
    g_heldScene->answer(g_heldDialog);
}

LRESULT CALLBACK OnActivate(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && g_modal) {
        g_heldScene = g_modal;
        g_heldDialog = reinterpret_cast<HWND>(wParam);
        g_modal = nullptr;
        // Let the dialog paint before the picture is taken.
        SetTimer(nullptr, 0, 300, &HoldModalScene);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

void RunModal(const wchar_t* name, std::function<void(HWND)> answer, const std::function<void()>& run) {
    ModalScene scene{name, std::move(answer)};
    g_modal = &scene;
    g_hook = SetWindowsHookExW(WH_CBT, &OnActivate, nullptr, GetCurrentThreadId());
    run();
    UnhookWindowsHookEx(g_hook);
}

// A sheet of tool buttons: one column per picture, one row per state.
struct ButtonSheet {
    static constexpr int kStates = 5;  // normal, focused, pressed, disabled, hovered
    std::vector<std::unique_ptr<BitmapButtonUIControl>> buttons;
    HWND dialog = nullptr;

    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
            return TRUE;
        }
        auto* self = reinterpret_cast<ButtonSheet*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_DRAWITEM) {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            const int index = static_cast<int>(wParam) - 100;
            const int state = index % kStates;
            DRAWITEMSTRUCT copy = *item;
            copy.itemState &= ~(ODS_FOCUS | ODS_SELECTED);
            if (state == 1) copy.itemState |= ODS_FOCUS;
            if (state == 2) copy.itemState |= ODS_SELECTED;
            self->buttons[index]->DrawItem(&copy);
            return TRUE;
        }
        return FALSE;
    }
};

std::vector<WORD> EmptyDialogTemplate(short width, short height) {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
    header->style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT;
    header->cx = width;
    header->cy = height;
    words.insert(words.end(), {0, 0});  // no menu, default class
    for (wchar_t c : std::wstring(L"Tool buttons")) words.push_back(c);
    words.push_back(0);
    words.push_back(8);
    for (wchar_t c : std::wstring(L"MS Shell Dlg")) words.push_back(c);
    words.push_back(0);
    return words;
}

void ShowButtons(const wchar_t* name) {
    const UINT pictures[][2] = {
        {IDB_BTN_PROPERTIES, IDB_BTN_PROPERTIES_DISABLED},
        {IDB_BTN_ADD, IDB_BTN_ADD_DISABLED},
        {IDB_BTN_ADD_MEMBER, IDB_BTN_ADD_MEMBER_DISABLED},
        {IDB_BTN_REMOVE, IDB_BTN_REMOVE_DISABLED},
        {IDB_BTN_NEW_GROUP, IDB_BTN_NEW_GROUP_DISABLED},
        {IDB_BTN_DELETE, IDB_BTN_DELETE_DISABLED},
        {IDB_BTN_HELP, 0},
        {IDB_BTN_BROWSE, IDB_BTN_BROWSE_DISABLED},
        {IDB_BTN_UP, IDB_BTN_UP_DISABLED},
        {IDB_BTN_DOWN, IDB_BTN_DOWN_DISABLED},
        {IDB_BTN_PREVIOUS, 0},
        {IDB_BTN_NEXT, 0},
    };
    ButtonSheet sheet;
    std::vector<WORD> tmpl = EmptyDialogTemplate(240, 100);
    sheet.dialog = CreateDialogIndirectParamW(g_hInstance, reinterpret_cast<DLGTEMPLATE*>(tmpl.data()), nullptr,
                                              &ButtonSheet::Proc, reinterpret_cast<LPARAM>(&sheet));
    SetWindowPos(sheet.dialog, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    int index = 0;
    HWND hovered = nullptr;
    for (int column = 0; column < 12; ++column)
        for (int state = 0; state < ButtonSheet::kStates; ++state, ++index) {
            const bool small = pictures[column][0] == IDB_BTN_PREVIOUS || pictures[column][0] == IDB_BTN_NEXT;
            HWND button = CreateWindowExW(
                0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10 + column * 28, 10 + state * 30, 21, 22,
                sheet.dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + index)), g_hInstance, nullptr);
            auto control = std::make_unique<BitmapButtonUIControl>();
            control->LoadBitmaps(g_hInstance, pictures[column][0], pictures[column][1]);
            if (small) control->SetSizes(24, 23, 14, 11);
            control->Attach(sheet.dialog, button);
            if (state == 3) EnableWindow(button, FALSE);
            if (state == 4 && column == 0) hovered = button;
            AddButtonTooltip(button, 1, L"Tool button");
            sheet.buttons.push_back(std::move(control));
        }
    ShowWindow(sheet.dialog, SW_SHOW);
    SetForegroundWindow(sheet.dialog);
    RECT rect{};
    GetWindowRect(hovered, &rect);
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    SendMessageW(hovered, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    UpdateWindow(sheet.dialog);
    HoldScene(name);
    DestroyWindow(sheet.dialog);
    sheet.buttons.clear();
}

void ShowConvert(const wchar_t* name) {
    CConvertPhonebookDlg question(nullptr);
    RunModal(
        name, [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDC_CONVERT_NO, 0); },
        [&] { question.DoModal(nullptr); });
}

void ShowActivity(const wchar_t* name, const wchar_t* message) {
    CActivityDlg activity(nullptr, 0);
    activity.Start(TextResourceLoader::LoadStringW(IDS_CONVERTING), message, 100, 200);
    for (int i = 0; i < 300 && !activity.GetDialogWindow(); ++i) Sleep(10);
    Sleep(800);  // let the bar move
    HoldScene(name);
    activity.Stop();
}

void ShowFileDialog(const wchar_t* name) {
    const ByteBuffer filter = BuildFileFilter({{IDS_FILTER_PHONEBOOKS, L"*.xpb; *.pb"}, {IDS_FILTER_ALL, L"*.*"}});
    UIFileSelectionDialog dialog(UIFileSelectionDialog::kOpen, L".xpb", L"", 0x1804, filter, nullptr);
    dialog.SetTitle(TextResourceLoader::LoadStringW(IDS_TITLE_OPEN_PHONEBOOK));
    RunModal(
        name, [](HWND window) { PostMessageW(window, WM_COMMAND, IDCANCEL, 0); },
        [&] {
            DWORD error = 0;
            dialog.DoModal(&error);
        });
}

void UseLanguage(const wchar_t* language) {
    SetEnvironmentVariableW(kLanguageEnvironmentVariable, language);
    TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    g_folder = argv[1];
    // "themed" or "classic": the look this program was built for.
    const std::wstring suffix = std::wstring(argv[2]) == L"classic" ? L"-classic" : L"";
    g_hInstance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&init);
    UseLanguage(L"ENU");

    if (suffix != L"") {
        ShowButtons((L"buttons" + suffix).c_str());
        return 0;
    }
    ShowConvert(L"convert");
    ShowActivity(L"busy-message", L"Converting the phone book to the current format...");
    ShowActivity(L"busy", L"");
    ShowFileDialog(L"file-open");
    UseLanguage(L"HEB");
    ShowConvert(L"convert-heb");
    ShowActivity(L"busy-heb", L"");
    // Last: under Wine, disabled owner-drawn buttons in the themed look stay
    // blank on the screen, and the dialog shown after them paints only in
    // part (the same buttons enabled leave no trace), so nothing follows.
    UseLanguage(L"ENU");
    ShowButtons(L"buttons");
    return 0;
}
