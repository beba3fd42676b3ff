/*
 * Supplies the Windows plumbing that tests stand on: message pumping, temporary files, child
 * processes, language choice and process set-up. Most helpers are objects that change something in
 * the constructor and undo it in the destructor, so a scope bounds the effect. The beep and
 * sent-message counters keep their counts in globals, because the callbacks that fill them carry
 * no object pointer; a new counter therefore starts the shared count afresh. SetUpGuiProcess ties
 * the parts together and has to run before windows are made or texts loaded.
 */
#include "TestSupport.h"

#include "util/Beep.h"
#include "util/Handles.h"
#include "util/ProgramInstance.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <map>

namespace nvtest {

namespace {

std::atomic<int> g_beeps{0};

void CountBeep(UINT) {
    ++g_beeps;
}

// Deletes depth first, since RemoveDirectoryW only takes an empty folder. Failures are ignored, so
// a file still in use leaves its folder behind.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attributes are reset first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        // An open search keeps the folder in use, so it is closed before the folder is removed.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// Wine looks up per-program settings by the bare file name: for C:\t\gui.exe the key ends in
// AppDefaults\gui.exe\X11 Driver.
void SetWindowsManaged(bool managed) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    const std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\X11 Driver";
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) ==
        ERROR_SUCCESS) {
        const wchar_t* value = managed ? L"Y" : L"N";
        // The size counts bytes and includes the ending null: one letter plus the null.
        RegSetValueExW(handle, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), 2 * sizeof(wchar_t));
        RegCloseKey(handle);
    }
}

}  // namespace

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        PumpMessages();
        // Tested before the time limit, so a condition that is already true succeeds even with a
        // limit of 0.
        if (done()) return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start >= milliseconds) return false;
        // Wakes on input or after 10 ms, so a condition that changes without a message is still
        // noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

namespace {

std::wstring SystemTempPath() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    return base;
}

}  // namespace

TempFolder::TempFolder() : TempFolder(SystemTempPath()) {}

// The name joins process id and a running number, so process 1234 first tries nvtest-1234-1 under
// the base. A name left over from an earlier process moves on to the next number; another error is
// reported and ends the loop, which would otherwise never finish.
TempFolder::TempFolder(const std::wstring& base) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        wchar_t name[MAX_PATH];
        swprintf(name, MAX_PATH, L"%lsnvtest-%lu-%u", base.c_str(), GetCurrentProcessId(), ++counter);
        if (CreateDirectoryW(name, nullptr)) {
            m_path = name;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            fprintf(stderr, "cannot create a temporary folder %ls\n", name);
            m_path = name;
            return;
        }
    }
}

TempFolder::~TempFolder() {
    RemoveTree(m_path);
}

// The thread starts in the body, once the event and the time it reads are set.
Watchdog::Watchdog(DWORD milliseconds)
    : m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_thread(nullptr), m_milliseconds(milliseconds) {
    m_thread = CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr);
}

// Signals the thread and waits for it before closing the event, because Run still uses this object
// until it returns.
Watchdog::~Watchdog() {
    SetEvent(m_done);
    if (m_thread) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    CloseHandle(m_done);
}

DWORD WINAPI Watchdog::Run(void* param) {
    auto* self = static_cast<Watchdog*>(param);
    if (WaitForSingleObject(self->m_done, self->m_milliseconds) == WAIT_TIMEOUT) {
        fprintf(stderr, "watchdog: a test hung, ending the process\n");
        fflush(stderr);
        // Ends the process without running destructors, as the hung thread could block an orderly
        // exit; hence the flush above.
        TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
}

void LoadDefaultLanguage() {
    SetEnvironmentVariableW(kLanguageEnvironmentVariable, nullptr);
    TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
}

ScopedLanguage::ScopedLanguage(const wchar_t* language) {
    SetEnvironmentVariableW(kLanguageEnvironmentVariable, language);
    TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
}

// Goes back to the default pack, not to the one before, so an inner scope also ends the outer
// one's choice.
ScopedLanguage::~ScopedLanguage() {
    LoadDefaultLanguage();
}

BeepCounter::BeepCounter() {
    // Zeroed before the hook is set, so no counted beep is lost.
    g_beeps = 0;
    SetBeepHookForTesting(&CountBeep);
}

BeepCounter::~BeepCounter() {
    SetBeepHookForTesting(nullptr);
}

int BeepCounter::Count() const {
    return g_beeps.load();
}

namespace {
HWND g_watchedWindow = nullptr;
std::map<UINT, int> g_sentMessages;

// Runs before the window procedure gets a message passed by SendMessage; posted messages do not
// come through this hook. Windows other than the watched one are skipped.
LRESULT CALLBACK CountSentMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->hwnd == g_watchedWindow) ++g_sentMessages[call->message];
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

SentMessages::SentMessages(HWND window) {
    g_watchedWindow = window;
    g_sentMessages.clear();
    m_hook = SetWindowsHookExW(WH_CALLWNDPROC, CountSentMessage, nullptr, GetCurrentThreadId());
}

SentMessages::~SentMessages() {
    UnhookWindowsHookEx(m_hook);
    g_watchedWindow = nullptr;
}

int SentMessages::count(UINT message) const {
    const auto found = g_sentMessages.find(message);
    return found == g_sentMessages.end() ? 0 : found->second;
}

std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    // For empty bytes nothing is written, and CREATE_ALWAYS has already cut the file to zero
    // length.
    if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// True for a folder as well.
bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring LoadText(UINT id) {
    return TextResourceLoader::LoadStringW(id).str();
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One extra place for the ending null, cut off again below: a five-letter title needs six and
    // ends as five.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

void SetUpGuiProcess(const GuiSetup& setup) {
    SetWindowsManaged(setup.managedWindows);
    // Lives for the whole run, which it bounds.
    if (setup.watchdogMilliseconds != 0) {
        // A static is initialised once, so a later call keeps the first call's time limit.
        static Watchdog* const watchdog = new Watchdog(setup.watchdogMilliseconds);
        (void)watchdog;
    }
    g_hInstance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&init);
    LoadDefaultLanguage();
}

bool RegisterGuiEnvironment(const GuiSetup& setup) {
    class Environment : public ::testing::Environment {
    public:
        explicit Environment(const GuiSetup& setup) : m_setup(setup) {}
        void SetUp() override { SetUpGuiProcess(m_setup); }

    private:
        // A copy, because SetUp runs only when the tests start, after the caller's argument may be
        // gone.
        GuiSetup m_setup;
    };
    ::testing::AddGlobalTestEnvironment(new Environment(setup));
    return true;
}

HeldBook::HeldBook(const std::wstring& path)
    : m_file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr)) {
    // Windows allows locking a range past the end of the file, so the book need not be that large.
    // Unlocking must name the same offset and length.
    m_at.Offset = 0x7FFFFFF0;
    m_held = m_file != INVALID_HANDLE_VALUE && LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &m_at);
}

HeldBook::~HeldBook() {
    if (m_held) UnlockFileEx(m_file, 0, 1, 0, &m_at);
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

// Failing to make the files or start the program records a test failure and returns with exit
// still 0xFFFFFFFF.
ProgramRun RunProgram(const std::wstring& program, const std::wstring& arguments, const TempFolder& folder,
                      HANDLE output) {
    // Files of their own for every run: Wine may still hold the last run's
    // inherited handles for a moment.
    static int runs = 0;
    ++runs;
    const std::wstring outPath = folder.File((L"run" + std::to_wstring(runs) + L".out").c_str());
    const std::wstring errPath = folder.File((L"run" + std::to_wstring(runs) + L".err").c_str());
    // The child can use the output handles only if they are inheritable, which also holds for a
    // handle passed as output.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    ProgramRun run;
    {
        UniqueHandle out(
            CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
        UniqueHandle err(
            CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
        if (!out || !err) {
            ADD_FAILURE() << "cannot make the output files: " << GetLastError();
            return run;
        }
        STARTUPINFOW start = {};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        // With output given, the .out file stays empty and so does run.out.
        start.hStdOutput = output ? output : out.get();
        start.hStdError = err.get();
        // The quotes keep a path with spaces as one argument. CreateProcessW may write into the
        // command line, so it gets a modifiable string.
        std::wstring line = L"\"" + program + L"\" " + arguments;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &start, &process)) {
            ADD_FAILURE() << "the program did not start: " << GetLastError();
            return run;
        }
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &run.exit);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Read after the block above has closed this process's own handles to both files.
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

}  // namespace nvtest
