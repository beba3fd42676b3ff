// Answers the modal windows (message boxes, the database's message dialog,
// the program's dialogs, the system's file dialogs) that the code under test
// shows on this thread, and records what the user was shown.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace nvtest {

class DialogAnswerer {
public:
    using Answer = std::function<void(HWND dialog)>;

    struct Shown {
        std::wstring caption;
        // Every non-empty static text of the window, joined by '\n': the
        // text of a message box or of the message dialog.
        std::wstring text;
        // The one button of the database's message dialog.
        std::wstring button;
        HWND owner = nullptr;
        bool isMessageDialog = false;  // the database's own message dialog
        bool hasCancel = false;        // a Cancel button exists
        bool rightToLeft = false;      // WS_EX_LAYOUTRTL
    };

    // Each dialog (class #32770) activated on this thread while the object
    // lives is recorded once and answered with the next queued answer, once
    // it is fully up (from its own modal loop). With the queue empty the
    // default answer is used: by default the message dialog's button, else
    // Cancel and the close box, so an unexpected window does not hang the
    // test, which then fails on what it finds. Answerers nest: the newest
    // one answers.
    DialogAnswerer();
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    void Queue(Answer answer) { m_answers.push_back(std::move(answer)); }
    // Shorthand for Queue(Press(button)).
    void Queue(int button) { Queue(Press(button)); }
    void SetDefault(Answer answer) { m_default = std::move(answer); }
    // Leaves `window` (a modeless dialog such as the main window) out: it
    // is neither recorded nor answered, however often it is activated.
    void Ignore(HWND window);
    // The same for every window `test` picks (a window made later, such as
    // a main window known by its owner).
    void IgnoreWhere(std::function<bool(HWND)> test) { m_ignoredWhere = std::move(test); }
    // Forgets what was shown and what is still queued.
    void Clear() {
        m_shown.clear();
        m_answers.clear();
        m_next = 0;
    }

    const std::vector<Shown>& shown() const { return m_shown; }
    size_t pending() const { return m_answers.size() - m_next; }

    // Ready-made answers.
    static Answer Press(int button);
    // Closes the window as its close box would.
    static Answer Close();
    // The one button of the database's message dialog, else `button` (of a
    // message box).
    static Answer Reply(int button);
    // Types a path into a file dialog's name box and presses OK.
    static Answer ChooseFile(const std::wstring& path);
    // Runs `look` on the window (to inspect it), then `then`.
    static Answer Inspect(std::function<void(HWND)> look, Answer then);
    // Leaves the window alone (the test ends it itself).
    static Answer Leave();

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    void AnswerWaiting();

    HHOOK m_hook = nullptr;
    DialogAnswerer* m_outer = nullptr;
    std::vector<Answer> m_answers;
    size_t m_next = 0;
    Answer m_default;
    std::vector<Shown> m_shown;
    std::vector<HWND> m_waiting;
    std::function<bool(HWND)> m_ignoredWhere;
    // Windows already recorded: a window can be activated more than once
    // before it closes.
    std::vector<HWND> m_seen;
};

}  // namespace nvtest
