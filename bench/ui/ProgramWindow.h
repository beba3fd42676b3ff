// Starting the phone book program and finding its main window from another
// process, for the UI benchmark and the tests of the whole program.
#pragma once

#include <windows.h>

#include <string>

// Control numbers of the main window, as the program's template has them.
constexpr int kSearchBoxId = 1027;
constexpr int kPhonebookListId = 1045;

// The visible main window of the process (a dialog with the phone book
// list), or null.
HWND FindMainWindow(DWORD processId);
// Any visible top-level window of the process, or null.
HWND FindAnyWindow(DWORD processId);
// The visible top-level window of the process that has this control, or null.
HWND FindWindowWithControl(DWORD processId, int control);
// Rows the main window's list holds.
int ListRowCount(HWND mainWindow);

// Starts a program with a command line (the program's path is put first);
// returns its process information, or zeroes on failure.
PROCESS_INFORMATION StartProgram(const std::wstring& program, const std::wstring& arguments);

// Folder of this executable, with a trailing backslash.
std::wstring ExecutableFolder();
