#include "Tooltip.h"

#include <cwchar>

namespace {
HINSTANCE ModuleInstance() {
    return GetModuleHandleW(nullptr);
}
}  // namespace

HWND CreateTooltip(HWND toolWindow) {
    HWND tooltip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, toolWindow, nullptr, ModuleInstance(), nullptr);
    if (tooltip) SetWindowPos(tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return tooltip;
}

void InitToolInfo(TOOLINFOW* info, HWND toolWindow, UINT toolId, LPWSTR text, const RECT& rect) {
    ZeroMemory(info, kToolInfoSize);
    info->cbSize = kToolInfoSize;
    // With this flag the tooltip intercepts the tool window's mouse messages itself, so no one has
    // to relay them.
    info->uFlags = TTF_SUBCLASS;
    info->hwnd = toolWindow;
    info->uId = toolId;
    info->rect = rect;
    info->hinst = ModuleInstance();
    info->lpszText = text;
}

bool AddTool(HWND tooltip, TOOLINFOW* info) {
    return SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(info)) != 0;
}

HWND AddButtonTooltip(HWND button, UINT toolId, const wchar_t* text) {
    if (!button) return nullptr;
    HWND tooltip = CreateTooltip(button);
    if (!tooltip) return nullptr;
    // The control copies the text when the tool is added.
    wchar_t buffer[kTooltipTextCapacity] = {};
    if (text) wcsncpy(buffer, text, kTooltipTextCapacity - 1);
    TOOLINFOW info;
    InitToolInfo(&info, button, toolId, buffer, RECT{1, 1, 25, 25});
    AddTool(tooltip, &info);
    // An owner-drawn button draws no caption, so its window text is free to
    // name it for screen readers; a caption the dialog gave it stays.
    if (GetWindowTextLengthW(button) == 0) SetWindowTextW(button, buffer);
    return tooltip;
}
