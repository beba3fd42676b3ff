#include "Startup.h"

#include "AppState.h"
#include "Printer.h"
#include "TextResourceLoader.h"
#include "resource.h"
#include "util/SystemErrorText.h"

namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

}  // namespace

CNvString ParseCommandLineOption(const wchar_t* option, const CNvString& commandLine) {
    int at = commandLine.Find(option);
    if (at < 0) return CNvString();
    const int length = commandLine.GetLength();
    const int after = at + static_cast<int>(wcslen(option));

    // Started from a Unix shell under Wine, or typed by hand, a value without
    // blanks comes without quotes ("-t 1", "-f book.xpb"). Such a value is
    // taken only from an option that stands as a word of its own and only
    // when the next word is neither quoted nor another option, so letters
    // inside a quoted path ("my-notes") and "-t -f "x"" read as before.
    if ((at == 0 || IsBlank(commandLine[at - 1])) && after < length && IsBlank(commandLine[after])) {
        int start = after;
        while (start < length && IsBlank(commandLine[start])) ++start;
        if (start < length && commandLine[start] != L'"' && commandLine[start] != L'-') {
            int end = start;
            while (end < length && !IsBlank(commandLine[end])) ++end;
            return commandLine.Mid(start, end - start);
        }
    }

    // Whatever stands between the option and the first quote is skipped, so
    // the value may be another option's (as for "-t -f "x"").
    CNvString rest = commandLine.Mid(after);
    int open = rest.Find(L'"');
    if (open < 0) return CNvString();
    int close = rest.Find(L'"', open + 1);
    if (close < 0) return CNvString();  // unterminated: no value
    CNvString value = rest.Mid(open + 1, close - open - 1);
    value.Trim();
    return value;
}

StartupOptions ParseStartupOptions(const CNvString& commandLine) {
    StartupOptions options;
    options.phonebookPath = ParseCommandLineOption(L"-f", commandLine);
    if (options.phonebookPath.IsEmpty()) return options;
    options.fixedFile = !ParseCommandLineOption(L"-t", commandLine).IsEmpty();
    options.readOnly = !ParseCommandLineOption(L"-^", commandLine).IsEmpty();
    options.printerName = ParseCommandLineOption(L"-n", commandLine);
    options.helpFilePath = ParseCommandLineOption(L"-h", commandLine);
    return options;
}

CNvString CommandLineArguments(const wchar_t* fullCommandLine) {
    if (!fullCommandLine) return CNvString();
    const wchar_t* p = fullCommandLine;
    // The program name ends at the closing quote when it starts with one,
    // else at the first blank, the same rule the C runtime uses for WinMain.
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return CNvString(p);
}

CNvString GetModuleFilePath(HINSTANCE instance) {
    wchar_t buffer[261] = {};
    DWORD n = GetModuleFileNameW(instance, buffer, 261);
    if (n == 0) return CNvString();
    buffer[260] = L'\0';  // a cut path is not terminated on older systems
    return CNvString(buffer);
}

CNvString GetModuleDirectory(const CNvString& path) {
    int slash = path.ReverseFind(L'\\');
    return slash < 0 ? CNvString() : path.Left(slash + 1);
}

void LoadLanguageTexts(const CNvString& printerName) {
    if (printerName.IsEmpty()) {
        CNvString language = TextResourceLoader::GetCurrentUserUILanguage();
        CNvString directory = GetModuleDirectory(GetModuleFilePath(nullptr));
        CNvString path = TextResourceLoader::BuildTextDllFilePath(directory, language);
        TextResourceLoader::Initialize(path, false);
        g_textLibrary.LoadDll(path);
        return;
    }
    // A printer that cannot be opened gives a null handle; the loader then
    // falls back to the program's own pack.
    Printer printer;
    printer.CreateHandle(printerName);
    HANDLE handle = printer.GetPrinterHandle(false);
    TextResourceLoader::Initialize(handle, false);
    g_textLibrary.LoadDll(TextResourceLoader::GenerateTextDllFilePath(handle));
}

ATOM RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = HiddenWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = g_appTitle;
    return RegisterClassExW(&wc);
}

bool CreateHiddenMainWindow(HINSTANCE instance) {
    g_hInstance = instance;
    HWND window = CreateWindowExW(0, g_appTitle, g_appTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) return false;
    g_hHiddenWindow = window;
    ShowWindow(window, SW_HIDE);
    UpdateWindow(window);
    return true;
}

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // The main window posts this when it closes: end the loop. The
        // window itself stays until the process ends.
        PostQuitMessage(0);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        if (g_hMainDialog) DestroyWindow(g_hMainDialog);
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

void ProcessMessage(MSG& msg, HACCEL accelerators) {
    if (TranslateAcceleratorW(g_hMainDialog, accelerators, &msg)) return;
    // The main window is a modeless dialog: the dialog manager gives it Tab,
    // Shift+Tab, the arrows, access keys and Enter, as in any dialog.
    if (g_hMainDialog && IsDialogMessageW(g_hMainDialog, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void BringToFront(HWND window) {
    ShowWindow(window, SW_SHOW);
    // Started by another program (a shell, a launcher), the window is shown
    // while that program is in front: it is active only within this
    // program, its caption is grey and no key reaches it until the user
    // clicks it. The user just started it, so it comes to the front.
    SetForegroundWindow(window);
    // Already this program's active window, it is not told again that it
    // is active once it is in front (so Wine): its caption is lit here,
    // unless it already is (drawing the frame again costs the start).
    WINDOWINFO info = {};
    info.cbSize = sizeof(info);
    const bool captionLit = GetWindowInfo(window, &info) && (info.dwWindowStatus & WS_ACTIVECAPTION);
    if (GetForegroundWindow() == window && !captionLit) SendMessageW(window, WM_NCACTIVATE, TRUE, 0);
}

int RunMainWindow(const std::function<HWND()>& createMainWindow, HACCEL accelerators) {
    g_hMainDialog = createMainWindow();
    if (!g_hMainDialog) {
        const CNvString reason = SystemErrorText(GetLastError());
        CNvString text;
        text.Format(g_textLibrary.LoadStringW(IDS_MAIN_WINDOW_FAILED), reason.GetLpcwstr());
        MessageBoxW(nullptr, text, g_appTitle, MB_OK | MB_ICONERROR);
        return 1;
    }
    BringToFront(g_hMainDialog);
    RunMessageLoop(accelerators);
    return 0;
}

void RunMessageLoop(HACCEL accelerators) {
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        ProcessMessage(msg, accelerators);
    }
}
