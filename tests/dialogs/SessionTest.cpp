// A user's session on the real program, started as a user starts it: the
// test drives NvPhoneBook.exe from outside with the messages its windows
// would get from the user, then starts it again and reads the book.
#include "DialogDriver.h"
#include "Harness.h"
#include "ProgramWindow.h"

#include "resources/resource.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::wstring>;

// Polls every 25 ms, up to 600 times, so it gives up after about 15 seconds plus the time the
// probes take. A timeout returns T(), which is null for a window and false for a bool, so callers
// must check the result.
template <class T>
T WaitFor(const std::function<T()>& found) {
    for (int i = 0; i < 600; ++i) {
        if (T value = found()) return value;
        Sleep(25);
    }
    return T();
}

// The program's visible dialog that has this control.
HWND WaitForDialog(DWORD processId, int control) {
    return WaitFor<HWND>([&] { return FindWindowWithControl(processId, control); });
}

// A dialog that is only hidden counts as gone, just as a destroyed one does.
bool WaitUntilGone(HWND window) {
    return WaitFor<bool>([&] { return !IsWindow(window) || !IsWindowVisible(window); });
}

// The system carries WM_SETTEXT strings across processes, so a local pointer works here, unlike
// the list view record below. Sending also means the text is in place before a later Press is
// posted.
void SetText(HWND dialog, int control, const wchar_t* text) {
    SendMessageW(GetDlgItem(dialog, control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Posted, not sent: a command that opens a modal dialog would hold a sent message until that
// dialog closed, and the test could not drive it.
void Press(HWND window, int command) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
}

// Selects rows of a list view of another process: the item record must live
// in that process, so it is written there first.
bool SelectRowsOf(HANDLE process, HWND list, const std::vector<int>& rows) {
    void* remote = VirtualAllocEx(process, nullptr, sizeof(LVITEMW), MEM_COMMIT, PAGE_READWRITE);
    if (!remote) return false;
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Row -1 means every row. With both bits in the mask and a state of 0, this clears the old
    // selection and focus first.
    bool ok = WriteProcessMemory(process, remote, &item, sizeof(item), nullptr) &&
              SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(remote));
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    for (int row : rows) {
        // The send returns only after the list has handled the message, so the remote record can
        // be reused for the next row and freed after the loop.
        ok = ok && WriteProcessMemory(process, remote, &item, sizeof(item), nullptr) &&
             SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(remote));
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return ok;
}

// Owns one run of the program: the constructor starts it, and the destructor ends it if it is
// still running, so an ASSERT that leaves the test early leaves no process behind.
struct Program {
    PROCESS_INFORMATION process{};
    HWND main = nullptr;

    Program(const std::wstring& book, int rows) {
        process = StartProgram(ExecutableFolder() + L"NvPhoneBook.exe", L"-f \"" + book + L"\"");
        // A window counts only once its list shows the expected number of rows, so main stays null
        // if the start fails or the book never appears in full.
        main = WaitFor<HWND>([&] {
            HWND w = process.hProcess ? FindMainWindow(process.dwProcessId) : nullptr;
            return w && ListRowCount(w) == rows ? w : nullptr;
        });
    }
    ~Program() {
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 9);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    // Returns the exit code, or 99 if the program has not ended within 20 seconds. The handles
    // stay open for the destructor.
    DWORD Close() {
        PostMessageW(main, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) return 99;
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
    HWND List() const { return GetDlgItem(main, IDC_PHONEBOOK_LIST); }
};

TEST(Session, NewEntryPropertiesAndAGroupOfThreeSurviveARestart) {
    TempFolder folder;
    const std::wstring book = folder.File(L"session.xpb");
    MakeBook(book, true, {{L"Ben", L"222"}, {L"Cleo", L"333"}});

    {
        Program program(book, 2);
        ASSERT_NE(nullptr, program.main) << "the program did not show the book";
        const DWORD id = program.process.dwProcessId;

        // New entry (Ctrl+R reaches the same command).
        Press(program.main, IDM_EDIT_NEW_ENTRY);
        HWND entry = WaitForDialog(id, IDC_ENTRY_NAME);
        ASSERT_NE(nullptr, entry);
        SetText(entry, IDC_ENTRY_NAME, L"Anna");
        SetText(entry, IDC_ENTRY_FAX, L"111");
        Press(entry, IDOK);
        // The properties dialog below is found by the same control, so this one must be gone first
        // or it could be found again.
        ASSERT_TRUE(WaitUntilGone(entry));
        ASSERT_TRUE(WaitFor<bool>([&] { return ListRowCount(program.main) == 3; }));

        // Properties of Anna, the first row.
        ASSERT_TRUE(SelectRowsOf(program.process.hProcess, program.List(), {0}));
        Press(program.main, IDM_EDIT_PROPERTIES);
        entry = WaitForDialog(id, IDC_ENTRY_NAME);
        ASSERT_NE(nullptr, entry);
        SetText(entry, IDC_ENTRY_ORGANISATION, L"Norvo");
        Press(entry, IDOK);
        ASSERT_TRUE(WaitUntilGone(entry));

        // A group of Anna and Ben, and Cleo added through the add-members dialog.
        ASSERT_TRUE(WaitFor<bool>([&] { return ListRowCount(program.main) == 3; }));
        ASSERT_TRUE(SelectRowsOf(program.process.hProcess, program.List(), {0, 1}));
        Press(program.main, IDM_EDIT_NEW_GROUP);
        HWND group = WaitForDialog(id, IDC_GROUP_NAME);
        ASSERT_NE(nullptr, group);
        SetText(group, IDC_GROUP_NAME, L"Team");
        Press(group, IDC_BTN_ADD_MEMBER);
        HWND members = WaitForDialog(id, IDC_CANDIDATES);
        ASSERT_NE(nullptr, members);
        SetText(members, IDC_CANDIDATE_SEARCH, L"cl");  // leaves Cleo alone, selected
        // The filter must have taken effect before the add button is pressed, or other candidates
        // could be added.
        ASSERT_TRUE(
            WaitFor<bool>([&] { return SendDlgItemMessageW(members, IDC_CANDIDATES, LVM_GETITEMCOUNT, 0, 0) == 1; }));
        Press(members, IDC_BTN_ADD_MEMBER);
        // Three are Anna and Ben, taken from the selected rows, plus Cleo.
        ASSERT_TRUE(
            WaitFor<bool>([&] { return SendDlgItemMessageW(members, IDC_NEW_MEMBERS, LVM_GETITEMCOUNT, 0, 0) == 3; }));
        Press(members, IDOK);
        ASSERT_TRUE(WaitUntilGone(members));
        Press(group, IDOK);
        ASSERT_TRUE(WaitUntilGone(group));
        ASSERT_TRUE(WaitFor<bool>([&] { return ListRowCount(program.main) == 4; }));
        EXPECT_EQ(0u, program.Close());
    }
    {
        Program again(book, 4);
        EXPECT_NE(nullptr, again.main) << "the book did not come back with four rows";
        EXPECT_EQ(0u, again.Close());
    }
    // Read after both runs have ended, so this checks what reached the file and not what a window
    // showed.
    EXPECT_EQ((Texts{L"Anna", L"Ben", L"Cleo", L"[Team]"}), NamesInBook(book));
    // The fax number comes from the first dialog and the organisation from the later edit, so the
    // edit must have kept the earlier fields.
    EXPECT_EQ((Texts{L"Anna", L"111", L"Norvo", L"", L"", L""}), EntryInBook(book, L"Anna"));
    EXPECT_EQ((Texts{L"Anna", L"Ben", L"Cleo"}), MembersInBook(book, L"Team"));
}

}  // namespace
