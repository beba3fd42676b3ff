// Stands in for the help viewer and records what would have been shown.
#pragma once

#include "util/Help.h"

#include <string>
#include <vector>

struct HelpCall {
    HWND owner;
    std::wstring file;
    UINT command;
    DWORD_PTR data;
};

// The list is static because the callback gets no object pointer. It is emptied when a recorder
// starts, not when it ends, so calls can still be read afterwards.
class HelpRecorder {
public:
    HelpRecorder() {
        Calls().clear();
        m_previous = SetHtmlHelpForTesting(&Record);
    }
    ~HelpRecorder() { SetHtmlHelpForTesting(m_previous); }
    static std::vector<HelpCall>& Calls() {
        static std::vector<HelpCall> calls;
        return calls;
    }

private:
    static HWND WINAPI Record(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data) {
        // A null file name is recorded as an empty string.
        Calls().push_back({owner, file ? file : L"", command, data});
        return nullptr;
    }
    HtmlHelpFunction m_previous;
};
