// What assistive software (screen readers, magnifiers, voice control) learns
// of the program's controls, and the keys a keyboard user needs in every
// window. Every dialog hands its controls over here once they are set up
// (DialogBase does it after OnInitDialog); a control then answers
// WM_GETOBJECT with the system's own accessible object, completed where that
// object cannot know the answer: the name of an owner-drawn button or of a
// list without a label, the role of a control the system describes only as
// "client" (Wine does so for every control), the checked, pressed and
// disabled states, an edit's text as its value, and the items of an
// owner-drawn list. The accessibility library (oleacc) is loaded only when
// assistive software first asks.
#pragma once

#include <windows.h>

#include <string>

// The items of a control as assistive software should see them, for
// controls whose items the system's object cannot describe (an owner-drawn
// check list, a list view column that holds a verdict). Indexes start at 0.
class AccessibleItems {
public:
    virtual long ItemCount(HWND control) const = 0;
    virtual std::wstring ItemName(HWND control, long index) const = 0;
    // Empty: the item has no value.
    virtual std::wstring ItemValue(HWND /*control*/, long /*index*/) const { return {}; }
    // STATE_SYSTEM_* bits: checked, selected, focused and so on.
    virtual DWORD ItemState(HWND control, long index) const = 0;
    virtual long ItemRole() const = 0;

protected:
    ~AccessibleItems() = default;
};

// Hands every child control of `window` over (once; later calls add the
// controls made since). Besides the accessible answer, each control then
// turns F1 into WM_HELP for its window and Shift+F10 and the context-menu
// key into WM_CONTEXTMENU (from the keyboard: the point is -1, -1), also
// where the system makes neither of its own (Wine does not); the system's
// own WM_KEYF1 is then dropped, so one key press asks once.
void MakeControlsAccessible(HWND window);

// The name assistive software reads for `control` in place of the one the
// system finds (the text of the label before it, or its own text); for a
// control that has no visible label. Empty: the system's name again.
void SetAccessibleName(HWND control, const std::wstring& name);
// The items of `control` come from `items`, which must outlive the control
// or be taken back with null first.
void SetAccessibleItems(HWND control, const AccessibleItems* items);

// The items of a report-view list view: each row named by the text of
// `nameColumn`, its value the text of `valueColumn` (-1: none), selected and
// focused as the list shows them. A list view the system's object shows
// without rows (as Wine's does) gets these, named by the first column.
class ListViewAccessibleItems : public AccessibleItems {
public:
    explicit ListViewAccessibleItems(int nameColumn = 0, int valueColumn = -1)
        : m_nameColumn(nameColumn), m_valueColumn(valueColumn) {}
    long ItemCount(HWND control) const override;
    std::wstring ItemName(HWND control, long index) const override;
    std::wstring ItemValue(HWND control, long index) const override;
    DWORD ItemState(HWND control, long index) const override;
    long ItemRole() const override;

private:
    int m_nameColumn;
    int m_valueColumn;
};

// The text of a control without its access-key marks ("&&" is one "&").
std::wstring TextWithoutAccessKey(const std::wstring& text);
// The access key of a text: the character after a single "&", upper case;
// 0 when there is none.
wchar_t AccessKeyOf(const std::wstring& text);
