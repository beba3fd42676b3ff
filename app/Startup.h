// Start-up of the phone book program: the command line, the language pack,
// the invisible owner window and the message loop. WinMain (Main.cpp) runs
// these in order; they are a library of their own so tests can call them.
#pragma once

#include <windows.h>

#include "CNvString.h"

#include <functional>

// The options given on the command line. Only a non-empty -f makes the
// other options count.
struct StartupOptions {
    CNvString phonebookPath;  // -f
    bool fixedFile = false;   // -t with a non-empty value
    bool readOnly = false;    // -^ with a non-empty value
    CNvString printerName;    // -n
    CNvString helpFilePath;   // -h
};

// The value of a two-character option ("-f"): the first occurrence of the
// option anywhere in the line (case-sensitive), then the text between the
// next two double quotes after it, trimmed of white space. When that
// occurrence stands as a word of its own and the next word is neither
// quoted nor starts with a hyphen, that word is the value ("-t 1"). Empty
// when the option is missing or no value follows it.
CNvString ParseCommandLineOption(const wchar_t* option, const CNvString& commandLine);

// All options, extracted in the order -f, -t, -^, -n, -h.
StartupOptions ParseStartupOptions(const CNvString& commandLine);

// The command line without the program name, as WinMain receives it, but in
// UTF-16 so paths outside the ANSI code page survive.
CNvString CommandLineArguments(const wchar_t* fullCommandLine);

// Full path of the module's file.
CNvString GetModuleFilePath(HINSTANCE instance);
// The path up to and including its last backslash; empty without one.
CNvString GetModuleDirectory(const CNvString& path);

// Loads the language pack into g_textLibrary and the static text loader:
// the pack below the program's directory for the user's language, or the
// printer's pack when a printer name is given.
void LoadLanguageTexts(const CNvString& printerName);

// Class of the invisible window; its name is g_appTitle.
ATOM RegisterMainWindowClass(HINSTANCE instance);
// Creates the invisible owner window, hidden; stores g_hInstance and
// g_hHiddenWindow. False when it cannot be created.
bool CreateHiddenMainWindow(HINSTANCE instance);
LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One message of the loop: the main window's accelerators first, then its
// dialog keys (Tab, arrows, access keys, Enter), then the usual translation
// and dispatch.
void ProcessMessage(MSG& msg, HACCEL accelerators);
// The one message loop over ProcessMessage. Returns when WM_QUIT arrives (or
// GetMessageW fails).
void RunMessageLoop(HACCEL accelerators);

// Shows the main window and brings it to the front, active, with the keys
// in the control its dialog gave the focus.
void BringToFront(HWND window);

// Creates the main window with createMainWindow (which also stores it in
// g_hMainDialog's place), shows it and runs the message loop; returns the
// exit code. Without a main window nothing could ever end the loop: the
// user is told why, and the result is 1.
int RunMainWindow(const std::function<HWND()>& createMainWindow, HACCEL accelerators);
