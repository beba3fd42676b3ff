// What the screenshot programs share: the process set up as the program's
// WinMain sets it up, the main window on a phone book at a fixed place, the
// dialogs it opens answered one after the other, and pictures of the windows
// as a user sees them (see WindowPicture.h). Each program is started as
//   NAME BOOK OUTDIR [PREFIX]
// and writes OUTDIR\PREFIX<scene>.bmp for each scene; the language pack
// follows NV_UI_LANGUAGE (HEB gives the right-to-left windows); with
// NV_HIGH_CONTRAST=1 the program draws as under a high-contrast scheme.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogAnswerer.h"

class CPhoneBookDlg;

namespace nvtest {

class SceneStage {
public:
    SceneStage(const std::wstring& book, const std::wstring& outDir, const std::wstring& prefix);
    ~SceneStage();
    SceneStage(const SceneStage&) = delete;
    SceneStage& operator=(const SceneStage&) = delete;

    HWND Main() const { return m_main; }
    CPhoneBookDlg& MainDialog() { return *m_dialog; }

    // Lets every window draw, then saves the picture of the main window
    // with `over` (bottom to top) at their places as PREFIX`name`.bmp.
    void Shoot(const std::wstring& name, const std::vector<HWND>& over = {});
    // The next dialog that opens gets `answer` (from its own modal loop,
    // once it is on the screen); in the order queued.
    void WhenDialogOpens(DialogAnswerer::Answer answer);
    // Sends a command as the user's click on control `id` of `window` would.
    static void Command(HWND window, int id);
    // Selects the first row of the main list that is (or is not) a group.
    void SelectFirst(bool group);

    void Fail(const std::wstring& what);
    // 0 when every scene was shot and every queued answer used.
    int Status() const;

private:
    static void CALLBACK AnswerWhenShown(HWND, UINT, UINT_PTR timer, DWORD);

    std::wstring m_outDir, m_prefix;
    HWND m_waitingDialog = nullptr;
    DialogAnswerer::Answer m_waitingAnswer;
    HWND m_owner = nullptr;
    HWND m_main = nullptr;
    std::unique_ptr<CPhoneBookDlg> m_dialog;
    DialogAnswerer m_answerer;
    int m_failures = 0;
};

// The screenshot program's wmain: checks the arguments, builds the stage
// and plays `scenes` on it; the process's exit code.
int PlayScenes(int argc, wchar_t** argv, const wchar_t* program, const std::function<void(SceneStage&)>& scenes);

}  // namespace nvtest
