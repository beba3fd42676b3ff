#pragma once
#include <windows.h>
#include <cstdint>

#include "controls/WindowSubclasser.h"

// Restricts an edit control of a dialog to a set of allowed characters.
// Typed characters outside the set are refused with a beep; text that got in
// another way (paste, WM_SETTEXT) is cleaned when the control loses the focus.
// Embedded by value in the dialogs that use it.
class NvEdit : private WindowSubclasser {
public:
    NvEdit();
    ~NvEdit() override;

    NvEdit(const NvEdit&) = delete;
    NvEdit& operator=(const NvEdit&) = delete;

    // Adds (allowed true) or removes every character the character rules
    // name: "\" takes the next character literally, "x-y" names a range, and
    // a hyphen at either end names itself.
    void SetCharacters(const wchar_t* characterRules, bool allowed);

    // Prepares the set (the characters the rules name, or every code when
    // there are no rules) and subclasses control `controlId` of `dialog`.
    // Returns false when there is no dialog or control, else whether the
    // control had a window procedure to chain to.
    bool Attach(int controlId, HWND dialog, const wchar_t* characterRules);

    virtual bool IsAllowed(UINT code);

    HWND GetWindow() const { return m_window; }

private:
    // Messages of the edit before its own procedure sees them.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetCode(unsigned code, bool allowed);
    bool HasCode(unsigned code) const;
    void CleanText();

    // Flags of codes 0-255, eight codes in the low byte of each word.
    uint32_t m_allowed[32];
    HWND m_window;
};
