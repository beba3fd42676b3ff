#pragma once
#include <windows.h>

#include "util/CNvString.h"

// Every Help command and Help button of the program goes through here. The
// HTML Help viewer is loaded at run time from "hhctrl.ocx", so a machine
// without it shows no help instead of refusing to start.

// Context numbers of the help topics.
enum HelpContext : DWORD {
    kHelpMainWindow = 14130,
    kHelpImport = 14140,
    kHelpExport = 14150,
    kHelpExistingEntry = 14160,
    kHelpNewEntry = 14170,
    kHelpExistingGroup = 14180,
    kHelpNewGroup = 14190,
    kHelpAddMembers = 14200,
    kHelpConversion = 14300,
    kHelpFindDuplicates = 14310,
};

// Help file given with -h; empty unless given.
extern CNvString g_helpFilePath;
// 1 once any window has shown a help topic.
extern LONG g_helpOpened;
// The main window, recorded when it initialises, for closing help at exit.
extern HWND g_helpOwner;

// Shows topic `contextId` of the help file given with -h (g_helpFilePath),
// owned by `owner` (may be null). Returns the help window, or null when the
// viewer or the topic is missing. Callers record g_helpOpened themselves.
HWND ShowHelpTopic(HWND owner, DWORD contextId);

// Closes every help window the program opened.
void CloseAllHelp();

// The viewer's entry point, HtmlHelpW. Tests put their own in its place to
// see what would have been shown; null restores the real viewer. Returns the
// previous replacement.
using HtmlHelpFunction = HWND(WINAPI*)(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data);
HtmlHelpFunction SetHtmlHelpForTesting(HtmlHelpFunction replacement);
