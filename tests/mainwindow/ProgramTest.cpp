// The whole program as a user starts it: NvPhoneBook.exe beside this test,
// with the demo-sized book and the help file built beside it.
#include "Harness.h"
#include "ProgramWindow.h"

#include "resources/resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Carries the search criteria into EnumWindows and the result out again, since the callback gets
// only one LPARAM. window stays null when nothing matches.
struct Found {
    DWORD processId;
    const wchar_t* className;
    HWND window;
};

// Returning FALSE ends the enumeration at the first match. The process id is compared as well as
// the class, so a help window that belongs to another program does not count.
BOOL CALLBACK FindByClass(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<Found*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (owner == found->processId && std::wstring(name) == found->className) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

// Calls find up to 400 times with 25 ms between tries, so it gives up with null after about ten
// seconds.
HWND WaitForWindow(const std::function<HWND()>& find) {
    for (int i = 0; i < 400; ++i) {
        if (HWND window = find()) return window;
        Sleep(25);
    }
    return nullptr;
}

// The three ways a user closes the window: the close box and the system
// menu's Close both send SC_CLOSE; Exit is a command.
TEST(Program, EveryWayOfClosingEndsTheProcessWithCodeZero) {
    TempFolder folder;
    const std::wstring book = folder.File(L"book.xpb");
    MakeBook(book, true, {{L"Alice", L"1"}, {L"Bob", L"2"}});
    const std::wstring help = ExecutableFolder() + L"NvPhoneBook.chm";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(help.c_str())) << "help file not built";

    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        bool showHelp;
    };
    // Two of the cases open the help window first, so closing is tried both with and without a
    // viewer still on screen.
    const Case cases[] = {
        {"close box", WM_SYSCOMMAND, SC_CLOSE, true},
        {"system menu", WM_SYSCOMMAND, SC_CLOSE, false},
        {"Exit", WM_COMMAND, IDM_FILE_EXIT, true},
        {"WM_CLOSE", WM_CLOSE, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PROCESS_INFORMATION process =
            StartProgram(ExecutableFolder() + L"NvPhoneBook.exe", L"-f \"" + book + L"\" -h \"" + help + L"\"");
        ASSERT_NE(nullptr, process.hProcess);
        // A main window alone is not enough: the lambda returns null until the list shows both
        // entries, so the close arrives after the book is loaded.
        HWND main = WaitForWindow([&] {
            HWND w = FindMainWindow(process.dwProcessId);
            return w && ListRowCount(w) == 2 ? w : nullptr;
        });
        ASSERT_NE(nullptr, main);
        if (c.showHelp) {
            // A high word of 1 marks the command as coming from an accelerator, as the F1 key
            // would send it.
            PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_HELP_CONTENTS, 1), 0);
            HWND viewer = WaitForWindow([&] {
                Found found = {process.dwProcessId, L"HH Parent", nullptr};
                EnumWindows(FindByClass, reinterpret_cast<LPARAM>(&found));
                return found.window;
            });
            EXPECT_NE(nullptr, viewer) << "F1 showed no help window";
        }
        // Posted, not sent, so the test does not block inside the other process's handler while
        // that process shuts down.
        PostMessageW(main, c.message, c.wParam, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 20000));
        // Starts at 1 so that a failing GetExitCodeProcess cannot pass for exit code 0.
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

// As a Unix shell under Wine passes them: values without blanks unquoted.
TEST(Program, OpensABookNamedWithoutQuotes) {
    TempFolder folder;
    const std::wstring book = folder.File(L"book.xpb");
    // The path goes onto the command line without quotes, where a blank would split it into two
    // arguments.
    ASSERT_EQ(std::wstring::npos, book.find(L' ')) << "the temporary folder has a blank";
    MakeBook(book, true, {{L"Alice", L"1"}, {L"Bob", L"2"}, {L"Carol", L"3"}});
    PROCESS_INFORMATION process = StartProgram(ExecutableFolder() + L"NvPhoneBook.exe", L"-f " + book + L" -t 1");
    ASSERT_NE(nullptr, process.hProcess);
    HWND main = WaitForWindow([&] {
        HWND w = FindMainWindow(process.dwProcessId);
        return w && ListRowCount(w) == 3 ? w : nullptr;
    });
    EXPECT_NE(nullptr, main) << "the book's three rows never showed";
    if (main) PostMessageW(main, WM_CLOSE, 0, 0);
    // The checks above do not abort the test, so this line is reached even without a window. A
    // process that has not ended after 20 seconds is killed, so it does not outlive the test.
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace
