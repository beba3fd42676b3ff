#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "controls/WindowSubclasser.h"
#include "storage/core/CharacterSet.h"

// Restricts an edit control of a dialog to a set of allowed characters,
// judged by their whole UTF-16 value. Every way text enters the control is
// cleaned at once: a typed or input-method character outside the set is
// refused with a beep, and text that is pasted (keyboard or context menu) or
// set loses the characters outside the set, again with a beep. Ctrl+V
// pastes cleaned text as Shift+Insert does. Embedded by value in the
// dialogs that use it.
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
    void SetCharacters(const entryrules::CharacterSet& allowed) { m_allowed = allowed; }

    // Prepares the set (the characters the rules name, or every character
    // when there are no rules) and subclasses control `controlId` of
    // `dialog`. Returns false when there is no dialog or control, else
    // whether the control had a window procedure to chain to.
    bool Attach(int controlId, HWND dialog, const wchar_t* characterRules);
    // The most UTF-16 units the control holds (EM_LIMITTEXT as well); a cut
    // made to fit keeps whole characters.
    void SetLimit(std::size_t units);

    virtual bool IsAllowed(UINT code);

    // Shows text the program holds as it is, without the set's cleaning: a
    // stored value that another program wrote with characters the set
    // refuses is seen as it is stored, and reads back unchanged while the
    // user leaves it alone. Needs an attached control.
    void ShowUnfiltered(const wchar_t* text);

    HWND GetWindow() const { return m_window; }

private:
    // Messages of the edit before its own procedure sees them.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Hands the message to the edit's own procedure now, in place of the
    // one the subclass would pass on.
    LRESULT Forward(UINT message, WPARAM wParam, LPARAM lParam);
    std::size_t Room() const;
    // The characters of text that the set accepts; beeps when some were
    // dropped.
    std::wstring Cleaned(const wchar_t* text, std::size_t room);
    void Paste();
    void CleanText();

    entryrules::CharacterSet m_allowed;
    static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
    std::size_t m_limit = kNoLimit;
    bool m_refusedFirstHalf = false;
    HWND m_window;
};
