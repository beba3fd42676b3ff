/*
 * Keeps a window's width and height as two DWORDs under a caller-supplied key below
 * HKEY_CURRENT_USER. Reading and writing each open and close the key themselves and share no
 * state. Reading does not clamp: a stored width of 300 comes back as 300 until
 * ClampToMinimumWindowSize raises it.
 */
#include "WindowSizeRegistry.h"

namespace {

const wchar_t kWidthValue[] = L"InitSize_X";
const wchar_t kHeightValue[] = L"InitSize_Y";
const DWORD kMinimumWidth = 549;
const DWORD kMinimumHeight = 239;

// The size passed in is 4, so longer data fails the query. *value is written only on success.
bool QueryDword(HKEY key, const wchar_t* name, DWORD* value) {
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return false;
    *value = data;
    return true;
}

}  // namespace

bool ReadWindowSize(const wchar_t* keyPath, DWORD* width, DWORD* height) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD w = 0, h = 0;
    const bool ok = QueryDword(key, kWidthValue, &w) && QueryDword(key, kHeightValue, &h);
    RegCloseKey(key);
    // Both outputs change together or not at all, so a half-stored size leaves the caller's values
    // intact.
    if (ok) {
        *width = w;
        *height = h;
    }
    return ok;
}

void WriteWindowSize(const wchar_t* keyPath, DWORD width, DWORD height) {
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ | KEY_SET_VALUE, &key);
    // Only a missing key is created; another error, such as denied access, ends the call below.
    if (status == ERROR_FILE_NOT_FOUND)
        status = RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return;
    RegSetValueExW(key, kWidthValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), sizeof(width));
    RegSetValueExW(key, kHeightValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&height), sizeof(height));
    RegCloseKey(key);
}

// Each dimension is raised on its own: 400 x 600 becomes 549 x 600.
void ClampToMinimumWindowSize(DWORD* width, DWORD* height) {
    if (*width < kMinimumWidth) *width = kMinimumWidth;
    if (*height < kMinimumHeight) *height = kMinimumHeight;
}
