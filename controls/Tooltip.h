#pragma once
#include <windows.h>
#include <commctrl.h>

// Tooltips of the tool buttons: one tooltip window per button, one tool each.

// Size of the tool record, its full form: 48 bytes in the 32-bit build.
constexpr UINT kToolInfoSize = sizeof(TOOLINFOW);
#ifndef _WIN64
static_assert(kToolInfoSize == 48, "tool record of the 32-bit build");
#endif

// Longest tooltip text, terminator included; longer texts are cut.
constexpr int kTooltipTextCapacity = 260;

// Creates a topmost tooltip window owned by `toolWindow`.
HWND CreateTooltip(HWND toolWindow);

// Fills `info` for a tool that subclasses `toolWindow`.
void InitToolInfo(TOOLINFOW* info, HWND toolWindow, UINT toolId, LPWSTR text, const RECT& rect);

// Registers the tool with the tooltip window; true when it took it.
bool AddTool(HWND tooltip, TOOLINFOW* info);

// The whole set-up of a tool button's tooltip: a tooltip window for
// `button`, the text cut to 259 characters, one tool over the button's
// image (1, 1, 25, 25 in its client coordinates); a button without a
// caption takes the text as its caption, which names it for assistive
// software. Returns the tooltip
// window, or null when `button` is null or the tooltip could not be made.
HWND AddButtonTooltip(HWND button, UINT toolId, const wchar_t* text);
