#pragma once
#include <windows.h>

// The About box: product name, version, legal and trademark notices in white
// over the background picture. Runs modally over `owner`; `mirrored` picks
// the right-to-left template.
void RunAboutBox(HWND owner, bool mirrored);

// Dialog procedure of the About box templates, for callers that create the
// box themselves (the tests look at it while it is up).
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
