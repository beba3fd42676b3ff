/*
 * Works out the path of the user's own phone book file. PersonalPhonebookPath asks the shell for
 * the Documents folder and turns to the profile folder when that gives nothing. Both helpers
 * report failure as an empty string. Whether the file exists is not tested.
 */
#include "dialogs/PersonalPhonebook.h"

#include "util/OperatingSystem.h"
#include "util/SystemFunction.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <vector>

namespace {

const wchar_t kFileName[] = L"default.pb";

CNvString DocumentsFolder() {
    // Looked up at run time because Windows has this function only from Vista on; a direct import
    // would keep the program from starting on older systems. Being static, the lookup happens
    // once.
    static const auto knownFolderPath =
        SystemFunction<decltype(&SHGetKnownFolderPath)>(L"shell32.dll", "SHGetKnownFolderPath");
    static const auto freeTaskMemory = SystemFunction<decltype(&CoTaskMemFree)>(L"ole32.dll", "CoTaskMemFree");
    PWSTR folder = nullptr;
    CNvString result;
    if (!knownFolderPath || !freeTaskMemory) return result;
    if (SUCCEEDED(knownFolderPath(FOLDERID_Documents, 0, nullptr, &folder)) && folder) result = folder;
    // The shell's buffer must be released whether the call succeeded or not, and CoTaskMemFree
    // accepts null.
    freeTaskMemory(folder);
    return result;
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct ModuleUnloader {
    void operator()(HMODULE module) const { OperatingSystem::UnloadModule(module); }
};

// The profile folder through the user environment library, which is loaded
// only on this rare path.
CNvString ProfileFolder() {
    // Declared before the token, so it is destroyed last: the library stays loaded until every
    // call through getProfileFolder is done.
    std::unique_ptr<std::remove_pointer<HMODULE>::type, ModuleUnloader> library(
        OperatingSystem::LoadModule(L"userenv.dll", false));
    if (!library) return CNvString();
    using GetProfileFolder = BOOL(WINAPI*)(HANDLE, LPWSTR, LPDWORD);
    auto getProfileFolder = reinterpret_cast<GetProfileFolder>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "GetUserProfileDirectoryW")));
    if (!getProfileFolder) return CNvString();

    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return CNvString();
    std::unique_ptr<void, HandleCloser> token(rawToken);

    // A profile path may be longer than MAX_PATH; the call says how much it
    // needs.
    std::vector<wchar_t> buffer(MAX_PATH);
    // Holds the buffer size on the way in and the size needed on failure, counted in characters.
    // If 300 are needed, the first call fails with 260, and the second gets a buffer of 300.
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!getProfileFolder(token.get(), buffer.data(), &size)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return CNvString();
        buffer.assign(size, L'\0');
        if (!getProfileFolder(token.get(), buffer.data(), &size)) return CNvString();
    }
    return CNvString(buffer.data());
}

}  // namespace

CNvString PersonalPhonebookPath() {
    CNvString folder = DocumentsFolder();
    if (!folder.IsEmpty()) return folder + L"\\" + kFileName;
    folder = ProfileFolder();
    if (folder.IsEmpty()) return CNvString();
    return folder + L"\\My Documents\\" + kFileName;
}
