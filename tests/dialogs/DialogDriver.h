// Small helpers of the dialog tests: driving controls of a running modal
// dialog with the messages the user's actions send, reading lists back,
// counting beeps and reading a book's groups.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Clicks a button of the dialog and returns when the command is handled
// (a modal window it opens has been answered and closed by then).
void Click(HWND dialog, int control);
// Types the text into the control character by character (WM_CHAR).
void Type(HWND dialog, int control, const std::wstring& text);
std::wstring ControlText(HWND dialog, int control);
bool IsVisible(HWND dialog, int control);
bool IsEnabled(HWND dialog, int control);
int FontWeight(HWND dialog, int control);

// Texts of one column of a list view, top to bottom.
bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text);
std::vector<std::wstring> ListColumn(HWND list, int column = 0);
std::vector<int> SelectedRows(HWND list);
void SelectListRows(HWND list, const std::vector<int>& rows);
// A user's double click on the row, as the list reports it to its dialog.
void DoubleClickRow(HWND list, int row);
void ClickListColumn(HWND list, int column);

// Counts the warning sounds of the program while it lives.
class BeepCount {
public:
    BeepCount();
    ~BeepCount();
    int value() const;
};

// Names of the members of a group in the book, sorted; empty when the
// group is missing.
std::vector<std::wstring> MembersInBook(const std::wstring& path, const std::wstring& group);
// Makes the named entries members of the group.
void AddMembersInBook(const std::wstring& path, const std::wstring& group, const std::vector<std::wstring>& names);
// One entry's six texts as the book holds them; empty when it is missing.
std::vector<std::wstring> EntryInBook(const std::wstring& path, const std::wstring& name);
