// Shows the controls' windows one after the other for
// scripts/screenshots-controls and writes a picture of each, as a user sees
// it, into the folder given on the command line:
//   controls_screenshots OUTDIR themed|classic
#include "DialogAnswerer.h"
#include "TestSupport.h"
#include "WindowPicture.h"
#include "app/AppState.h"
#include "app/CActivityDlg.h"
#include "controls/BitmapButtonUIControl.h"
#include "controls/Tooltip.h"
#include "resource.h"
#include "transfer/CConvertPhonebookDlg.h"
#include "transfer/UIFileSelectionDialog.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts real windows on the screen and saves them as bitmaps, with the exit code telling whether
// that worked. wmain sets the folder, prepares the GUI process and picks a language, then calls
// the Show functions one by one. They all end in Shoot, which writes one picture and counts a
// failure in g_failures instead of stopping the run. A modal dialog blocks its caller, so RunModal
// queues the picture and the answer before the dialog opens. The folder and the language must be
// set before the first window is built.
std::wstring g_folder;
int g_failures = 0;

// Lets the windows draw, then writes FOLDER\NAME.bmp of them.
void Shoot(const wchar_t* name, const std::vector<HWND>& windows) {
    // Unsigned subtraction keeps the 400 ms wait right when the tick count wraps: from 0xFFFFFFF0
    // to 0x180 the difference is 0x190, which is 400.
    const DWORD start = GetTickCount();
    nvtest::PumpUntil([&] { return GetTickCount() - start >= 400; });
    const std::wstring path = g_folder + L"\\" + name + L".bmp";
    // A failed picture is only counted, so the later ones are still taken and the program ends
    // with 1.
    if (!nvtest::SaveWindows(windows, path)) {
        fwprintf(stderr, L"no picture %ls\n", path.c_str());
        ++g_failures;
    }
}

// Shoots the modal dialog `run` shows, from inside its own loop, then
// answers it.
void RunModal(const wchar_t* name, std::function<void(HWND)> answer, const std::function<void()>& run) {
    // Queued before run() because run() returns only after the dialog has closed. The lambda holds
    // references to this function's arguments, which stay alive since the answerer dies here too.
    nvtest::DialogAnswerer answerer;
    answerer.Queue([&](HWND dialog) {
        nvtest::PumpUntil([&] { return IsWindowVisible(dialog) != FALSE; });
        Shoot(name, {dialog});
        // The answer has to close the dialog, or run() would not return.
        answer(dialog);
    });
    run();
    // An answer still pending means that no dialog came up to take it, so there is no picture
    // either.
    if (answerer.pending() > 0) {
        fwprintf(stderr, L"%ls did not open\n", name);
        ++g_failures;
    }
}

// A sheet of tool buttons: one column per picture, one row per state.
struct ButtonSheet {
    static constexpr int kStates = 5;  // normal, focused, pressed, disabled, hovered
    // Kept in creation order, so that a button's index is column * kStates + state, and its
    // control id is 100 more.
    std::vector<std::unique_ptr<BitmapButtonUIControl>> buttons;
    HWND dialog = nullptr;

    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            // The sheet's address arrives as the creation parameter. Messages sent before
            // WM_INITDIALOG find null in the user data and get FALSE.
            SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
            return TRUE;
        }
        auto* self = reinterpret_cast<ButtonSheet*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_DRAWITEM) {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // The id gives back the place on the sheet: 113 is index 13, so column 2 (13 / 5) and
            // state 3 (13 % 5), a disabled button.
            const int index = static_cast<int>(wParam) - 100;
            // Disabling a button draws it at once, before its control is
            // kept; the repaint once the sheet is up draws it then.
            if (index < 0 || static_cast<size_t>(index) >= self->buttons.size()) return FALSE;
            const int state = index % kStates;
            // Focus and pressed are put into a copy of the item, because only one button can
            // really have the focus at a time. The real flags are cleared first, so that the focus
            // shows in row 1 alone. The disabled flag is left as the system reports it.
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

// Builds a dialog template in memory: the fixed header, then menu, class, title, point size and
// typeface as consecutive words. The control count stays 0, since ShowButtons creates the buttons
// itself.
std::vector<WORD> EmptyDialogTemplate(short width, short height) {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    // Valid only until the vector grows, so the header is filled in before anything is appended.
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
    header->style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT;
    header->cx = width;
    header->cy = height;
    words.insert(words.end(), {0, 0});  // no menu, default class
    for (wchar_t c : std::wstring(L"Tool buttons")) words.push_back(c);
    words.push_back(0);
    // DS_SETFONT makes the system read a point size and a typeface name after the title, so both
    // must be there.
    words.push_back(8);
    for (wchar_t c : std::wstring(L"MS Shell Dlg")) words.push_back(c);
    words.push_back(0);
    return words;
}

// Lays out 12 pictures in 5 states, 60 buttons in all. A 0 in the table stands for no disabled
// picture, and the column loop's 12 has to match the number of rows in the table.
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
    // WM_INITDIALOG is handled inside this call, so the sheet is reachable from Proc before the
    // first button exists.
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
            // There is one mouse pointer, so only the first column's last button is shown hovered.
            if (state == 4 && column == 0) hovered = button;
            AddButtonTooltip(button, 1, L"Tool button");
            sheet.buttons.push_back(std::move(control));
        }
    ShowWindow(sheet.dialog, SW_SHOW);
    SetForegroundWindow(sheet.dialog);
    RECT rect{};
    GetWindowRect(hovered, &rect);
    // The pointer is moved in screen coordinates, while the message sent next carries a point in
    // the button's own coordinates.
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    SendMessageW(hovered, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    // Under Wine the first paint of the buttons disabled while the sheet is
    // being built does not reach the window (the row stays blank) and
    // nothing paints them again; a repaint once the sheet is up shows every
    // button as it draws itself.
    const DWORD start = GetTickCount();
    nvtest::PumpUntil([&] { return GetTickCount() - start >= 300; });
    RedrawWindow(sheet.dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Shoot(name, {sheet.dialog});
    // The window goes first, while the controls its buttons are attached to still exist.
    DestroyWindow(sheet.dialog);
    sheet.buttons.clear();
}

void ShowConvert(const wchar_t* name) {
    CConvertPhonebookDlg question(nullptr);
    // The answer posts its command, so the dialog's own loop handles it after the answer has
    // returned.
    RunModal(
        name, [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDC_CONVERT_NO, 0); },
        [&] { question.DoModal(nullptr); });
}

void ShowActivity(const wchar_t* name, const wchar_t* message) {
    CActivityDlg activity(nullptr, 0);
    activity.Start(TextResourceLoader::LoadStringW(IDS_CONVERTING), message, 100, 200);
    // Waits up to 3 seconds (300 times 10 ms) for the window. This thread only sleeps here and
    // pumps no messages, so the window has to come up without its help.
    for (int i = 0; i < 300 && !activity.GetDialogWindow(); ++i) Sleep(10);
    Sleep(800);  // let the bar move
    Shoot(name, {activity.GetDialogWindow()});
    activity.Stop();
}

void ShowFileDialog(const wchar_t* name) {
    const ByteBuffer filter = BuildFileFilter({{IDS_FILTER_PHONEBOOKS, L"*.xpb; *.pb"}, {IDS_FILTER_ALL, L"*.*"}});
    UIFileSelectionDialog dialog(UIFileSelectionDialog::kOpen, L".xpb", L"", 0x1804, filter, nullptr);
    dialog.SetTitle(TextResourceLoader::LoadStringW(IDS_TITLE_OPEN_PHONEBOOK));
    RunModal(
        name, [](HWND window) { PostMessageW(window, WM_COMMAND, IDCANCEL, 0); },
        [&] {
            // The dialog is cancelled, so neither its result nor the error is looked at.
            DWORD error = 0;
            dialog.DoModal(&error);
        });
}

// The variable is set before the loader is initialised again, so that the new language is in force
// when the path of the text DLL is asked for. Windows built afterwards take their texts from it.
void UseLanguage(const wchar_t* language) {
    SetEnvironmentVariableW(kLanguageEnvironmentVariable, language);
    TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: controls_screenshots OUTDIR themed|classic\n");
        return 2;
    }
    g_folder = argv[1];
    // "themed" or "classic": the look this program was built for.
    const std::wstring suffix = std::wstring(argv[2]) == L"classic" ? L"-classic" : L"";
    nvtest::GuiSetup setup;
    // Two minutes for the whole run, so that a window nobody answers cannot hold it up for ever.
    setup.watchdogMilliseconds = 120 * 1000;
    nvtest::SetUpGuiProcess(setup);
    UseLanguage(L"ENU");

    // The classic run takes the button sheet alone, as buttons-classic.bmp, and leaves out the
    // dialogs and the second language.
    if (suffix != L"") {
        ShowButtons((L"buttons" + suffix).c_str());
        return g_failures ? 1 : 0;
    }
    ShowConvert(L"convert");
    ShowActivity(L"busy-message", L"Converting the phone book to the current format...");
    ShowActivity(L"busy", L"");
    ShowFileDialog(L"file-open");
    UseLanguage(L"HEB");
    ShowConvert(L"convert-heb");
    ShowActivity(L"busy-heb", L"");
    // Back to the first language, so that the button sheet is not drawn under the Hebrew texts.
    UseLanguage(L"ENU");
    ShowButtons(L"buttons");
    return g_failures ? 1 : 0;
}
