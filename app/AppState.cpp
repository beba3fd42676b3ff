#include "AppState.h"

HINSTANCE g_hInstance = nullptr;
HWND g_hHiddenWindow = nullptr;
HWND g_hMainDialog = nullptr;
CNvString g_appTitle;
ResourceLoader g_textLibrary;
CNvString g_helpFilePath;
LONG g_helpOpened = 0;
HWND g_helpOwner = nullptr;

