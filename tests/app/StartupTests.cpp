// Runs the real program and watches its windows from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppState.h"
#include "Startup.h"
#include "texts.h"

namespace {

CNvString AppTitle(const wchar_t* language) {
    ResourceLoader pack;
    CNvString dir = GetModuleDirectory(GetModuleFilePath(nullptr));
    pack.LoadDll(dir + L"Norvo\\Language Data\\V5.0\\" + language + L"\\nvtxtGT.dll");
    return pack.LoadStringW(IDS_APP_TITLE);
}

// The program started with a language pack chosen through NV_UI_LANGUAGE.
struct Program {
    PROCESS_INFORMATION pi = {};
    CNvString title;

    ~Program() {
        if (pi.hProcess) {
            // Never leave a stray program behind a failed test.
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }

    bool Start(const wchar_t* language, const std::wstring& arguments) {
        title = AppTitle(language);
        CNvString exe = GetModuleDirectory(GetModuleFilePath(nullptr)) + L"NvPhoneBook.exe";
        std::wstring line = L"\"" + exe.str() + L"\" " + arguments;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        SetEnvironmentVariableW(L"NV_UI_LANGUAGE", language);
        BOOL ok = CreateProcessW(exe, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        SetEnvironmentVariableW(L"NV_UI_LANGUAGE", nullptr);
        return ok && !title.IsEmpty();
    }

    bool Owns(HWND window) const {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        return pid == pi.dwProcessId;
    }

    // The invisible window: class and title are text 1287. Waits up to 15 s.
    HWND FindHiddenWindow() const {
        for (int i = 0; i < 150; ++i) {
            HWND w = nullptr;
            while ((w = FindWindowExW(nullptr, w, title, nullptr)) != nullptr)
                if (Owns(w)) return w;
            Sleep(100);
        }
        return nullptr;
    }

    // The visible dialog owned by the invisible window. A message the
    // program shows on the way (the test's phone book does not exist) is
    // closed, so it cannot hold up the start.
    HWND FindMainWindow(HWND hidden) const {
        for (int i = 0; i < 150; ++i) {
            HWND w = nullptr;
            while ((w = FindWindowExW(nullptr, w, L"#32770", nullptr)) != nullptr) {
                if (!Owns(w) || !IsWindowVisible(w)) continue;
                if (GetWindow(w, GW_OWNER) == hidden) return w;
                PostMessageW(w, WM_CLOSE, 0, 0);
            }
            Sleep(100);
        }
        return nullptr;
    }

    // Exit code, or -1 when the program has not ended within the time.
    long WaitForExit(DWORD milliseconds) const {
        if (WaitForSingleObject(pi.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        return static_cast<long>(code);
    }
};

}  // namespace

TEST(Startup, HiddenOwnerWindowEndsTheProgramWithExitCodeZero) {
    Program program;
    ASSERT_TRUE(program.Start(L"ENU", L"-f \"C:\\books\\team one.xpb\" -h \"C:\\help\\NvPhoneBook.chm\""));
    HWND hidden = program.FindHiddenWindow();
    ASSERT_NE(hidden, nullptr) << "no window of class text 1287";
    EXPECT_FALSE(IsWindowVisible(hidden));
    CNvString caption;
    caption.GetWindowTextW(hidden);
    EXPECT_EQ(caption, program.title);

    HWND main = program.FindMainWindow(hidden);
    ASSERT_NE(main, nullptr) << "no main window owned by the invisible one";
    EXPECT_FALSE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);

    PostMessageW(hidden, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(5000), 0);
}

TEST(Startup, HebrewPackOpensTheMirroredMainWindowWhichClosesTheProgram) {
    Program program;
    ASSERT_TRUE(program.Start(L"HEB", L"-f \"C:\\books\\team.xpb\""));
    HWND hidden = program.FindHiddenWindow();
    ASSERT_NE(hidden, nullptr);
    HWND main = program.FindMainWindow(hidden);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    EXPECT_NE(GetMenu(main), nullptr);

    // Closing the main window goes through the invisible window.
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(5000), 0);
}

TEST(Startup, UnknownPrinterStillFindsTheProgramTexts) {
    Program program;
    ASSERT_TRUE(program.Start(L"ENU", L"-f \"C:\\books\\team.xpb\" -n \"No Such Fax Printer\""));
    HWND hidden = program.FindHiddenWindow();
    ASSERT_NE(hidden, nullptr) << "the texts (and so the window class) were not found";
    PostMessageW(hidden, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(5000), 0);
}

namespace {

// Message boxes of this thread, answered with OK; their texts recorded. A
// box without an owner can be activated more than once before it closes.
std::vector<std::wstring> g_boxTexts;
std::vector<HWND> g_boxes;

LRESULT CALLBACK AnswerBoxes(int code, WPARAM wParam, LPARAM lParam) {
    HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    if (code == HCBT_ACTIVATE) GetClassNameW(box, className, 16);
    if (lstrcmpW(className, L"#32770") == 0 && std::find(g_boxes.begin(), g_boxes.end(), box) == g_boxes.end()) {
        g_boxes.push_back(box);
        wchar_t text[512] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 512);  // the message box's text
        g_boxTexts.push_back(text);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct LoopWatchdog {
    DWORD thread;
    HANDLE done;
};

DWORD WINAPI EndLoopLater(LPVOID param) {
    auto* watchdog = static_cast<LoopWatchdog*>(param);
    if (WaitForSingleObject(watchdog->done, 30000) == WAIT_TIMEOUT) PostThreadMessageW(watchdog->thread, WM_QUIT, 0, 0);
    return 0;
}

}  // namespace

// A main window that cannot be made ends the program with a message, instead
// of a message loop that nothing could ever end.
TEST(Startup, WithoutAMainWindowTheProgramSaysWhyAndEnds) {
    LoadLanguageTexts(CNvString());
    g_appTitle = g_textLibrary.LoadStringW(IDS_APP_TITLE);
    // Ends the loop should it run after all, so that the test fails
    // instead of hanging.
    LoopWatchdog loop = {GetCurrentThreadId(), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE watchdog = CreateThread(nullptr, 0, EndLoopLater, &loop, 0, nullptr);
    g_boxTexts.clear();
    HHOOK hook = SetWindowsHookExW(WH_CBT, AnswerBoxes, nullptr, GetCurrentThreadId());
    const int exitCode = RunMainWindow(
        [] {
            // No such template in this program.
            return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(0x7FF0), nullptr, nullptr, 0);
        },
        nullptr);
    UnhookWindowsHookEx(hook);
    SetEvent(loop.done);
    WaitForSingleObject(watchdog, INFINITE);
    CloseHandle(watchdog);
    CloseHandle(loop.done);

    EXPECT_EQ(1, exitCode);
    EXPECT_EQ(nullptr, g_hMainDialog);
    ASSERT_EQ(1u, g_boxTexts.size());
    const CNvString expectedStart = g_textLibrary.LoadStringW(IDS_MAIN_WINDOW_FAILED).Left(20);
    EXPECT_FALSE(expectedStart.IsEmpty());
    EXPECT_EQ(0u, g_boxTexts[0].find(expectedStart.str()));
}
