// Runs the real program and watches its windows from outside.
#include <gtest/gtest.h>

#include <string>

#include "AppState.h"
#include "Startup.h"
#include "texts.h"

namespace {

struct Program {
    PROCESS_INFORMATION pi = {};
    ~Program()
    {
        if (pi.hProcess) {
            // Never leave a stray program behind a failed test.
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
    bool Start(const std::wstring& arguments)
    {
        CNvString exe = GetModuleDirectory(GetModuleFilePath(nullptr)) + L"NvPhoneBook.exe";
        std::wstring line = L"\"" + exe.str() + L"\" " + arguments;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        return CreateProcessW(exe, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
    }
    // Exit code, or -1 when the program has not ended within the time.
    long WaitForExit(DWORD milliseconds)
    {
        if (WaitForSingleObject(pi.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        return static_cast<long>(code);
    }
};

// The program's top-level window of the given class, waiting up to 15 s.
HWND FindProgramWindow(DWORD processId, const wchar_t* className)
{
    for (int i = 0; i < 150; ++i) {
        HWND w = nullptr;
        while ((w = FindWindowExW(nullptr, w, className, nullptr)) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == processId) return w;
        }
        Sleep(100);
    }
    return nullptr;
}

HWND FindMainWindow(DWORD processId, HWND owner)
{
    for (int i = 0; i < 150; ++i) {
        HWND w = nullptr;
        while ((w = FindWindowExW(nullptr, w, L"#32770", nullptr)) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == processId && GetWindow(w, GW_OWNER) == owner && IsWindowVisible(w)) return w;
        }
        Sleep(100);
    }
    return nullptr;
}

CNvString AppTitle(const wchar_t* language)
{
    ResourceLoader pack;
    CNvString dir = GetModuleDirectory(GetModuleFilePath(nullptr));
    pack.LoadDll(dir + L"Norvo\\Language Data\\V5.0\\" + language + L"\\nvtxtGT.dll");
    return pack.LoadStringW(IDS_APP_TITLE);
}

}  // namespace

TEST(Startup, HiddenOwnerWindowEndsTheProgramWithExitCodeZero)
{
    SetEnvironmentVariableW(L"NV_UI_LANGUAGE", L"ENU");
    Program program;
    ASSERT_TRUE(program.Start(L"-f \"C:\\books\\team one.xpb\" -h \"C:\\help\\NvPhoneBook.chm\""));
    CNvString title = AppTitle(L"ENU");
    ASSERT_FALSE(title.IsEmpty());

    HWND hidden = FindProgramWindow(program.pi.dwProcessId, title);
    ASSERT_NE(hidden, nullptr) << "no window of class text 1287";
    EXPECT_FALSE(IsWindowVisible(hidden));
    CNvString caption;
    caption.GetWindowTextW(hidden);
    EXPECT_EQ(caption, title);

    HWND main = FindMainWindow(program.pi.dwProcessId, hidden);
    ASSERT_NE(main, nullptr) << "no main window owned by the invisible one";
    EXPECT_FALSE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);

    PostMessageW(hidden, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(5000), 0);
}

TEST(Startup, HebrewPackOpensTheMirroredMainWindowWhichClosesTheProgram)
{
    SetEnvironmentVariableW(L"NV_UI_LANGUAGE", L"HEB");
    Program program;
    ASSERT_TRUE(program.Start(L"-f \"C:\\books\\team.xpb\""));
    SetEnvironmentVariableW(L"NV_UI_LANGUAGE", nullptr);

    HWND hidden = FindProgramWindow(program.pi.dwProcessId, AppTitle(L"HEB"));
    ASSERT_NE(hidden, nullptr);
    HWND main = FindMainWindow(program.pi.dwProcessId, hidden);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    EXPECT_NE(GetMenu(main), nullptr);

    // Closing the main window goes through the invisible window.
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(5000), 0);
}

TEST(Startup, UnknownPrinterStillFindsTheProgramTexts)
{
    SetEnvironmentVariableW(L"NV_UI_LANGUAGE", L"ENU");
    Program program;
    ASSERT_TRUE(program.Start(L"-f \"C:\\books\\team.xpb\" -n \"No Such Fax Printer\""));
    HWND hidden = FindProgramWindow(program.pi.dwProcessId, AppTitle(L"ENU"));
    ASSERT_NE(hidden, nullptr);
    PostMessageW(hidden, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(5000), 0);
}
