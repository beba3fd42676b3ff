/*
 * Gives the shared globals their single definition; both window handles start null.
 */
#include "AppState.h"

HWND g_hHiddenWindow = nullptr;
HWND g_hMainDialog = nullptr;
CNvString g_appTitle;
ResourceLoader g_textLibrary;
