// What every Windows test area shares: pumping messages, a temporary folder,
// a watchdog, the language pack chosen for a while, counting beeps, and the
// process set-up of a GUI test program.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace nvtest {

// Dispatches whatever is queued for this thread.
void PumpMessages();
// Pumps messages until `done` is true or `milliseconds` have passed; returns
// done(). The time only bounds a wait that went wrong: assert on done().
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 10000);

// A fresh folder below the temporary folder, removed with everything in it
// when the object dies (read-only files included).
class TempFolder {
public:
    TempFolder();
    // Inside `base` (ending in a backslash), such as a folder on drive Z,
    // which Wine maps to the file system's root and the program takes for
    // a network share.
    explicit TempFolder(const std::wstring& base);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Without a trailing backslash.
    const std::wstring& Path() const { return m_path; }
    std::wstring File(const wchar_t* name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// Ends the process with a message when it lives longer than `milliseconds`:
// a window nobody answers must fail the run, not hang it.
class Watchdog {
public:
    explicit Watchdog(DWORD milliseconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI Run(void* self);
    HANDLE m_done;
    HANDLE m_thread;
    DWORD m_milliseconds;
};

// The program's language pack for `language` ("HEB", "ENU", ...) while the
// object lives, chosen as the user's NV_UI_LANGUAGE would; the default pack
// afterwards.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const wchar_t* language);
    ~ScopedLanguage();
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;
};
// Loads the default language pack from beside the test program.
void LoadDefaultLanguage();

// Counts the warning sounds the program would have made while it lives.
class BeepCounter {
public:
    BeepCounter();
    ~BeepCounter();
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;
    int Count() const;
};

// Messages one window of this thread is sent while the counter lives,
// counted by kind (one counter at a time).
class SentMessages {
public:
    explicit SentMessages(HWND window);
    ~SentMessages();
    SentMessages(const SentMessages&) = delete;
    SentMessages& operator=(const SentMessages&) = delete;
    int count(UINT message) const;

private:
    HHOOK m_hook;
};

// The file's bytes, read while other programs may write it; empty when it
// cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// Makes the file hold exactly `bytes`.
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);

// A console program of the build run to its end, its standard output and
// error caught in files of `folder` (standard output to `output` when given).
struct ProgramRun {
    DWORD exit = 0xFFFFFFFF;
    std::string out;
    std::string err;
};
ProgramRun RunProgram(const std::wstring& program, const std::wstring& arguments, const TempFolder& folder,
                      HANDLE output = nullptr);

// Another editor of a phone book in the middle of a change: it holds the
// engine's lock byte as a writer does, longer than the engine waits.
class HeldBook {
public:
    explicit HeldBook(const std::wstring& path);
    ~HeldBook();
    HeldBook(const HeldBook&) = delete;
    HeldBook& operator=(const HeldBook&) = delete;
    bool held() const { return m_held; }

private:
    HANDLE m_file;
    OVERLAPPED m_at = {};
    bool m_held = false;
};

// The language text by number, as the program shows it.
std::wstring LoadText(UINT id);
std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);

// Process set-up of a GUI test program, to call from a global test
// environment (or main): a watchdog over the whole run, the resources linked
// into the test program as the program's instance, the common controls and
// the default language pack. `managedWindows` false asks Wine (for this
// program only, from its next start on) not to hand its windows to a window
// manager: under plain Xvfb each hidden managed window costs two seconds.
// The HTML Help viewer needs managed windows.
struct GuiSetup {
    bool managedWindows = false;
    // 0: none over the whole run (the program keeps one per test instead).
    DWORD watchdogMilliseconds = 300 * 1000;
};
void SetUpGuiProcess(const GuiSetup& setup = GuiSetup());
// Makes SetUpGuiProcess(setup) the test program's global GoogleTest
// environment; called once per program, from a namespace-scope initialiser.
bool RegisterGuiEnvironment(const GuiSetup& setup = GuiSetup());

}  // namespace nvtest
