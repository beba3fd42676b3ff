/*
 * A thread-local CBT hook sends each window about to be activated on the constructing thread to
 * the object in g_current. That object records the caption and text of a matching dialog, once per
 * window, and then posts the button press that closes it. Objects nest: each one remembers its
 * predecessor and restores it when destroyed, so they must be destroyed in reverse order of
 * construction.
 */
#include "MessageAnswerer.h"

#include "resources/resource.h"

namespace {
MessageAnswerer* g_current = nullptr;

// Static text of a standard message box.
constexpr int kMessageBoxText = 0xFFFF;

std::wstring TextOf(HWND window) {
    if (!window) return std::wstring();
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}
}  // namespace

MessageAnswerer::MessageAnswerer(int answer)
    : m_answer(answer),
      m_hook(SetWindowsHookExW(WH_CBT, &MessageAnswerer::Hook, nullptr, GetCurrentThreadId())),
      m_outer(g_current) {
    g_current = this;
}

MessageAnswerer::~MessageAnswerer() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    g_current = m_outer;
}

LRESULT CALLBACK MessageAnswerer::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && g_current) g_current->Answer(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void MessageAnswerer::Answer(HWND window) {
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (lstrcmpW(className, L"#32770") != 0 || m_answered.count(window)) return;
    // Other dialogs (the test's own window coming back to the front) are
    // neither recorded nor answered.
    HWND dialogButton = GetDlgItem(window, IDC_MESSAGE_BUTTON);
    HWND text = dialogButton ? GetDlgItem(window, IDC_MESSAGE_TEXT) : GetDlgItem(window, kMessageBoxText);
    if (!text) return;
    m_answered.insert(window);

    ShownMessage message;
    message.caption = TextOf(window);
    message.text = TextOf(text);
    shown.push_back(message);

    WPARAM button = dialogButton ? IDC_MESSAGE_BUTTON : static_cast<WPARAM>(m_answer);
    // Posted rather than sent, because the hook runs before the activation is finished; the press
    // waits until the dialog's own message loop fetches it.
    PostMessageW(window, WM_COMMAND, button, 0);
}
