#pragma once
#include <windows.h>

// The main window remembers its outer size per user under
// HKEY_CURRENT_USER\<key> as two REG_DWORD values, "InitSize_X" and
// "InitSize_Y".

// Reads both values. Returns true only when both could be read; the values
// are taken as 4 bytes whatever their registry type.
bool ReadWindowSize(const wchar_t* key, DWORD* width, DWORD* height);

// Writes both values, creating the key when it does not exist yet. Failures
// are ignored: a size that cannot be remembered is no reason to bother the
// user.
void WriteWindowSize(const wchar_t* key, DWORD width, DWORD height);

// Raises a remembered size to the smallest size the window is laid out for.
void ClampToMinimumWindowSize(DWORD* width, DWORD* height);
