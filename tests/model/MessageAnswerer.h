// Answers the message boxes and message dialogs that code under test shows
// on this thread, and records what the user would have read.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

struct ShownMessage {
    std::wstring caption;
    std::wstring text;
};

class MessageAnswerer {
public:
    // answer: the button pressed in a message box (IDOK, IDCANCEL, ...). The
    // database's message dialog has one button, which is always pressed.
    explicit MessageAnswerer(int answer);
    ~MessageAnswerer();
    MessageAnswerer(const MessageAnswerer&) = delete;
    MessageAnswerer& operator=(const MessageAnswerer&) = delete;

    std::vector<ShownMessage> shown;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    void Answer(HWND window);

    int m_answer;
    HHOOK m_hook;
    std::set<HWND> m_answered;
    MessageAnswerer* m_outer;
};
