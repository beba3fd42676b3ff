#include "GuiTestSupport.h"

#include "app/AppState.h"
#include "util/Beep.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

// A window that never closes would hang the whole run; this ends the
// process instead.
DWORD WINAPI Watchdog(void*) {
    Sleep(300 * 1000);
    fprintf(stderr, "watchdog: a GUI test hung, terminating\n");
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

// Without a window manager (plain Xvfb) Wine waits up to two seconds for
// one each time a managed window is hidden. These test programs ask Wine,
// for themselves only, to leave their windows unmanaged; the setting is read
// when the display driver starts, so it counts from the next run on. The
// HTML Help viewer trips over unmanaged windows (an X error ends the
// process), so the program that opens real help keeps them managed.
void SetWindowsManaged(bool managed) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\X11 Driver";
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) ==
        ERROR_SUCCESS) {
        const wchar_t* value = managed ? L"Y" : L"N";
        RegSetValueExW(handle, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), 2 * sizeof(wchar_t));
        RegCloseKey(handle);
    }
}

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
#ifdef NV_TEST_MANAGED_WINDOWS
        SetWindowsManaged(true);
#else
        SetWindowsManaged(false);
#endif
        CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
        g_hInstance = GetModuleHandleW(nullptr);
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&init);
        SetEnvironmentVariableW(kLanguageEnvironmentVariable, nullptr);
        TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

std::atomic<int> g_beeps{0};
void CountBeep(UINT) {
    ++g_beeps;
}

std::vector<std::function<void(HWND)>*> g_answerers;

}  // namespace

void PumpMessages(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (GetTickCount() - start >= milliseconds) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

ScopedLanguage::ScopedLanguage(const wchar_t* language) {
    SetEnvironmentVariableW(kLanguageEnvironmentVariable, language);
    TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
}

ScopedLanguage::~ScopedLanguage() {
    SetEnvironmentVariableW(kLanguageEnvironmentVariable, nullptr);
    TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false);
}

BeepCounter::BeepCounter() {
    g_beeps = 0;
    SetBeepHookForTesting(&CountBeep);
}

BeepCounter::~BeepCounter() {
    SetBeepHookForTesting(nullptr);
}

int BeepCounter::Count() const {
    return g_beeps.load();
}

DialogAnswerer::DialogAnswerer(std::function<void(HWND)> onActivate)
    : m_hook(SetWindowsHookExW(WH_CBT, &CbtProc, nullptr, GetCurrentThreadId())) {
    g_answerers.push_back(new std::function<void(HWND)>(std::move(onActivate)));
}

DialogAnswerer::~DialogAnswerer() {
    UnhookWindowsHookEx(m_hook);
    delete g_answerers.back();
    g_answerers.pop_back();
}

LRESULT CALLBACK DialogAnswerer::CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && !g_answerers.empty()) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (ClassName(window) == L"#32770") (*g_answerers.back())(window);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::wstring WindowText(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

std::wstring ClassName(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}
