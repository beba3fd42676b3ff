/*
 * Finds another process's top-level window through one shared enumeration, where a Search record
 * carries the conditions in and the first match out, and also starts programs and asks a found
 * window's list for its row count.
 */
#include "ProgramWindow.h"

#include <commctrl.h>

#include <vector>

namespace {

// A control id of 0 takes any visible window.
struct Search {
    DWORD processId;
    int control;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
    if (search->control && !GetDlgItem(window, search->control)) return TRUE;
    search->found = window;
    return FALSE;
}

HWND Find(DWORD processId, int control) {
    Search search = {processId, control, nullptr};
    // The return value is also FALSE when Visit stops at a match, so only the found field tells
    // the result.
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

HWND FindMainWindow(DWORD processId) {
    return Find(processId, kPhonebookListId);
}
HWND FindAnyWindow(DWORD processId) {
    return Find(processId, 0);
}
HWND FindWindowWithControl(DWORD processId, int control) {
    return Find(processId, control);
}

int ListRowCount(HWND mainWindow) {
    return static_cast<int>(SendMessageW(GetDlgItem(mainWindow, kPhonebookListId), LVM_GETITEMCOUNT, 0, 0));
}

PROCESS_INFORMATION StartProgram(const std::wstring& program, const std::wstring& arguments) {
    std::wstring line = L"\"" + program + L"\" " + arguments;
    // CreateProcessW may write into the command line, so it needs a writable, null-terminated
    // copy.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return PROCESS_INFORMATION{};
    // Both handles in it are the caller's to close.
    return process;
}

std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // For C:\a\b.exe the last backslash is at 4, so five characters stay. Without a backslash,
    // npos + 1 is 0 and the result is empty.
    return folder.substr(0, folder.rfind(L'\\') + 1);
}
