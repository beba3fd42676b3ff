/*
 * Watches the current thread through a CBT hook and answers the dialogs that come up by posting
 * messages to them. Activation only notes the window and starts a timer; the timer fires in the
 * dialog's own message loop, records what the window shows and runs the next queued answer or the
 * default. The hook and timer callbacks get no object pointer, so they reach the newest answerer
 * through g_current. Each answerer remembers the one before it and puts it back when destroyed, so
 * they must go in the reverse order of their creation.
 */
#include "DialogAnswerer.h"

#include "TestSupport.h"
#include "resources/resource.h"

#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>

namespace nvtest {

namespace {

DialogAnswerer* g_current = nullptr;

bool Contains(const std::vector<HWND>& windows, HWND window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The two controls together mark the message dialog. Any other window gets both Cancel and a close
// message, because it may react to only one of them.
void Dismiss(HWND dialog) {
    if (HWND button = GetDlgItem(dialog, IDC_MESSAGE_BUTTON)) {
        if (GetDlgItem(dialog, IDC_MESSAGE_TEXT)) {
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_MESSAGE_BUTTON, BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            return;
        }
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
}

}  // namespace

DialogAnswerer::DialogAnswerer() : m_outer(g_current), m_default(&Dismiss) {
    g_current = this;
    m_hook = SetWindowsHookExW(WH_CBT, &DialogAnswerer::CbtProc, nullptr, GetCurrentThreadId());
}

DialogAnswerer::~DialogAnswerer() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    g_current = m_outer;
}

LRESULT CALLBACK DialogAnswerer::CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    DialogAnswerer* self = g_current;
    HWND window = reinterpret_cast<HWND>(wParam);
    // Windows reuses handles, so a destroyed window is forgotten; otherwise a new dialog with the
    // same handle would go unanswered.
    if (self && code == HCBT_DESTROYWND) {
        auto& seen = self->m_seen;
        seen.erase(std::remove(seen.begin(), seen.end(), window), seen.end());
    }
    if (self && code == HCBT_ACTIVATE && ClassName(window) == L"#32770" &&
        GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId() && !Contains(self->m_seen, window) &&
        !(self->m_ignoredWhere && self->m_ignoredWhere(window))) {
        // With nested answerers each hook calls this procedure for the same activation, all with
        // the same g_current. Marking the window here keeps the second call from recording it
        // again.
        self->m_seen.push_back(window);
        self->m_waiting.push_back(window);
        // Answered from the window's own modal loop, once it is fully up.
        SetTimer(nullptr, 0, 20, &DialogAnswerer::OnTimer);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK DialogAnswerer::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer from SetTimer repeats until killed, and each activation starts its own. A tick that
    // finds the waiting list already emptied does nothing.
    KillTimer(nullptr, id);
    if (g_current) g_current->AnswerWaiting();
}

void DialogAnswerer::AnswerWaiting() {
    std::vector<HWND> waiting;
    // Taking the list over first leaves m_waiting free for dialogs that come up while an answer
    // runs, without disturbing the loop below.
    waiting.swap(m_waiting);
    bool later = false;
    for (HWND window : waiting) {
        if (!IsWindow(window)) continue;
        // A modal dialog's loop shows it only once its queue is empty, and a
        // timer already due (a slow WM_INITDIALOG on a loaded machine) comes
        // before that: wait until the window is on the screen.
        if (!IsWindowVisible(window)) {
            m_waiting.push_back(window);
            later = true;
            continue;
        }
        Shown shown;
        shown.caption = WindowText(window);
        shown.owner = ::GetWindow(window, GW_OWNER);
        shown.rightToLeft = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
        shown.hasCancel = GetDlgItem(window, IDCANCEL) != nullptr;
        shown.isMessageDialog = GetDlgItem(window, IDC_MESSAGE_TEXT) && GetDlgItem(window, IDC_MESSAGE_BUTTON);
        if (shown.isMessageDialog) shown.button = WindowText(GetDlgItem(window, IDC_MESSAGE_BUTTON));
        for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (ClassName(child) != L"Static") continue;
            const std::wstring text = WindowText(child);
            // A message box's icon is a static without text and is skipped here. Statics "A" and
            // "B" give "A\nB".
            if (text.empty()) continue;
            if (!shown.text.empty()) shown.text += L"\n";
            shown.text += text;
        }
        // Recorded before the answer runs, so that an answer can read its own window from
        // shown().back().
        m_shown.push_back(shown);
        // Used answers stay in the vector and only m_next moves. With two queued, the first two
        // dialogs take indexes 0 and 1 and the third gets the default.
        const Answer& answer = m_next < m_answers.size() ? m_answers[m_next++] : m_default;
        if (answer) answer(window);
    }
    // One new timer serves all the windows put back above.
    if (later) SetTimer(nullptr, 0, 20, &DialogAnswerer::OnTimer);
}

void DialogAnswerer::Ignore(HWND window) {
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), window), m_waiting.end());
    // Being in m_seen is what makes the hook pass the window over, until it is destroyed.
    if (!Contains(m_seen, window)) m_seen.push_back(window);
}

DialogAnswerer::Answer DialogAnswerer::Press(int button) {
    return [button](HWND dialog) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    };
}

DialogAnswerer::Answer DialogAnswerer::Reply(int button) {
    return [button](HWND dialog) {
        // Decided when the window is up, so one Reply can serve either kind of window.
        const bool messageDialog = GetDlgItem(dialog, IDC_MESSAGE_TEXT) && GetDlgItem(dialog, IDC_MESSAGE_BUTTON);
        Press(messageDialog ? IDC_MESSAGE_BUTTON : button)(dialog);
    };
}

DialogAnswerer::Answer DialogAnswerer::Close() {
    return [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); };
}

DialogAnswerer::Answer DialogAnswerer::ChooseFile(const std::wstring& path) {
    return [path](HWND dialog) {
        // The name box is an edit in older dialogs and a combo box with an
        // edit in explorer-style ones.
        SetDlgItemTextW(dialog, cmb13, path.c_str());
        SetDlgItemTextW(dialog, edt1, path.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
}

DialogAnswerer::Answer DialogAnswerer::Inspect(std::function<void(HWND)> look, Answer then) {
    return [look, then](HWND dialog) {
        look(dialog);
        if (then) then(dialog);
    };
}

DialogAnswerer::Answer DialogAnswerer::Leave() {
    // An empty body, not an empty function: it uses up its place in the queue, so the default does
    // not answer this window.
    return [](HWND) {};
}

}  // namespace nvtest
