// Every window and dialog of the program, opened in this process as a user
// opens them (from the main window over a real book), in the language pack
// given: the visitor sees each once it is up, told which template it was
// made from; the dialog is then closed.
#pragma once

#include <windows.h>

#include <functional>
#include <set>

// The template a window of the program was made from, told by a control
// only that template has (0: not one of the program's). The right-to-left
// twin when the window is mirrored.
UINT TemplateOf(HWND window);

using SceneVisitor = std::function<void(HWND window, UINT templateId)>;

// Opens every window in turn and returns the templates of those seen.
std::set<UINT> VisitEveryWindow(const wchar_t* language, const SceneVisitor& visit);

// Every dialog template the program holds.
std::set<UINT> ProgramTemplates();
