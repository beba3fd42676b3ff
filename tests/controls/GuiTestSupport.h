// Helpers of the GUI tests of the controls, the busy dialog and the transfer
// dialogs: process set-up, language switching, counting beeps, answering
// modal dialogs and pumping messages.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Pumps this thread's messages for `milliseconds`.
void PumpMessages(DWORD milliseconds);

// Pumps messages until `done` is true or `milliseconds` have passed; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds);

// Switches the language texts to `language` ("HEB", "ENU") for its lifetime.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const wchar_t* language);
    ~ScopedLanguage();
};

// Counts the beeps the program would have sounded while it lives.
class BeepCounter {
public:
    BeepCounter();
    ~BeepCounter();
    int Count() const;
};

// Calls `onActivate` with every dialog (class #32770) activated on this
// thread while it lives: the way the tests answer modal dialogs.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<void(HWND)> onActivate);
    ~DialogAnswerer();

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook;
};

std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);
