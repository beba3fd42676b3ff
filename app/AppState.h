// Process-wide state of the phone book program: set during start-up and read
// by every window.
#pragma once

#include <windows.h>

#include "CNvString.h"
#include "ResourceLoader.h"
#include "util/Help.h"
#include "util/ProgramInstance.h"

// The invisible top-level window that owns the main window.
extern HWND g_hHiddenWindow;
// The main phone book window; accelerators are translated for it.
extern HWND g_hMainDialog;
// Text 1287: class name and title of the invisible window.
extern CNvString g_appTitle;
// The loaded language pack of the program.
extern ResourceLoader g_textLibrary;
