#include "util/Help.h"

#include <htmlhelp.h>

#include <atomic>

CNvString g_helpFilePath;
LONG g_helpOpened = 0;
HWND g_helpOwner = nullptr;

namespace {

std::atomic<HtmlHelpFunction> g_replacement{nullptr};

// Loaded at the first help request and kept for the life of the process:
// help windows belong to the viewer and must outlive the call.
HtmlHelpFunction RealHtmlHelp() {
    static const HtmlHelpFunction function = []() -> HtmlHelpFunction {
        HMODULE viewer = LoadLibraryW(L"hhctrl.ocx");
        if (!viewer) return nullptr;
        return reinterpret_cast<HtmlHelpFunction>(reinterpret_cast<void*>(GetProcAddress(viewer, "HtmlHelpW")));
    }();
    return function;
}

HWND CallHtmlHelp(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data) {
    HtmlHelpFunction function = g_replacement.load();
    if (!function) function = RealHtmlHelp();
    return function ? function(owner, file, command, data) : nullptr;
}

}  // namespace

HWND ShowHelpTopic(HWND owner, DWORD contextId) {
    return CallHtmlHelp(owner, g_helpFilePath.GetLpcwstr(), HH_HELP_CONTEXT, contextId);
}

void CloseAllHelp() {
    CallHtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
}

HtmlHelpFunction SetHtmlHelpForTesting(HtmlHelpFunction replacement) {
    return g_replacement.exchange(replacement);
}
