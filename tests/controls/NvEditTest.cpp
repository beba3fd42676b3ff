#include "controls/NvEdit.h"

#include "HostDialog.h"
#include "TestSupport.h"
#include "controls_test_resources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using nvtest::BeepCounter;
using nvtest::WindowText;

// Codes that IsAllowed decides by itself, whatever the set holds.
bool IsFixedCode(unsigned code) {
    return code == 3 || code == 8 || code == 22 || code == 24 || code == 26;
}

// Every UTF-16 value the filter takes: a character is judged by its whole
// value, never by its low byte.
std::set<unsigned> AllowedCodes(NvEdit& edit) {
    std::set<unsigned> codes;
    for (unsigned code = 0; code <= 0xFFFF; ++code)
        if (!IsFixedCode(code) && edit.IsAllowed(code)) codes.insert(code);
    return codes;
}

std::set<unsigned> Codes(const std::wstring& characters) {
    std::set<unsigned> codes;
    for (wchar_t c : characters) codes.insert(static_cast<unsigned>(c));
    return codes;
}

struct SyntaxCase {
    const wchar_t* characters;
    const wchar_t* named;
};

class NvEditSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(NvEditSyntax, NamesExactlyTheseCharacters) {
    NvEdit edit;
    edit.SetCharacters(GetParam().characters, true);
    EXPECT_EQ(AllowedCodes(edit), Codes(GetParam().named));
}

INSTANTIATE_TEST_SUITE_P(
    CharacterLists, NvEditSyntax,
    ::testing::Values(SyntaxCase{L"0-9", L"0123456789"}, SyntaxCase{L"0-9 +", L"0123456789 +"},
                      SyntaxCase{L"a-c-e", L"abcde"}, SyntaxCase{L"-+", L"-+"}, SyntaxCase{L"a-", L"a-"},
                      SyntaxCase{L"-", L"-"}, SyntaxCase{L"a\\-c", L"a-c"}, SyntaxCase{L"\\\\", L"\\"},
                      SyntaxCase{L"\\a\\-", L"a-"}, SyntaxCase{L"z-a", L"za"},  // a backward range names its end only
                      SyntaxCase{L"x-x", L"x"}, SyntaxCase{L"0-9-", L"0123456789-"}, SyntaxCase{L"", L""},
                      // Above 255 a character names itself, not the one of its low byte.
                      SyntaxCase{L"\u0141", L"\u0141"}, SyntaxCase{L"\u0410-\u0412", L"\u0410\u0411\u0412"},
                      // A hyphen between two characters is a range, even a backward one.
                      SyntaxCase{L"+,- 0", L"+, 0"}, SyntaxCase{L"+()*#, 0123456789-", L"+()*#, 0123456789-"}));

TEST(NvEdit, KeyboardCopyCutUndoAndBackspaceAlwaysWork) {
    NvEdit empty;
    NvEdit everything;
    everything.Attach(0, nullptr, nullptr);  // no dialog: the set is still prepared
    for (NvEdit* edit : {&empty, &everything}) {
        for (UINT code : {3u, 8u, 24u, 26u}) EXPECT_TRUE(edit->IsAllowed(code)) << code;
        // Ctrl+V is no character: it pastes, cleaned (see below).
        EXPECT_FALSE(edit->IsAllowed(22));
    }
    // The same codes above 255 are characters of their own.
    EXPECT_FALSE(empty.IsAllowed(0x0108));
    EXPECT_TRUE(everything.IsAllowed(0x0116));
    EXPECT_FALSE(empty.IsAllowed(L'a'));
    EXPECT_TRUE(everything.IsAllowed(L'a'));
}

TEST(NvEdit, GroupNameRefusesBarAndBracketsAndNothingElse) {
    NvEdit edit;
    EXPECT_FALSE(edit.Attach(IDC_HOST_EDIT, nullptr, nullptr));
    edit.SetCharacters(L"|[]", false);
    for (wchar_t c : {L'|', L'[', L']'}) EXPECT_FALSE(edit.IsAllowed(c)) << static_cast<unsigned>(c);
    // Letters whose low byte is that of "|", "[" or "]" are letters.
    for (wchar_t c : {L'a', L'Z', L'(', L' ', L'\u05D0', L'\u0414', L'\u00E9', L'\u017C', L'\u015B', L'\u015D'})
        EXPECT_TRUE(edit.IsAllowed(c)) << static_cast<unsigned>(c);
}

class NvEditWindow : public ::testing::Test {
protected:
    HostDialog host;
    HWND editWindow = host.Item(IDC_HOST_EDIT);
    HWND otherWindow = host.Item(IDC_HOST_OTHER_EDIT);

    void Type(wchar_t c) { SendMessageW(editWindow, WM_CHAR, c, 1); }
    void LeaveControl() {
        SetFocus(editWindow);
        SetFocus(otherWindow);
        // Without a window manager the dialog may not get the focus at all;
        // then the edit is told directly, as the system would tell it.
        if (GetFocus() != otherWindow) SendMessageW(editWindow, WM_KILLFOCUS, reinterpret_cast<WPARAM>(otherWindow), 0);
    }
};

TEST_F(NvEditWindow, TypingRefusesCharactersOutsideTheSetWithABeep) {
    NvEdit edit;
    ASSERT_TRUE(edit.Attach(IDC_HOST_EDIT, host.Window(), L"0-9 +"));
    BeepCounter beeps;
    Type(L'4');
    Type(L'a');
    Type(L'+');
    Type(L'\u0431');  // Cyrillic, low byte that of "1": no digit
    Type(L'\u0428');  // low byte that of "("
    // From an input method: the system turns what the filter lets through
    // into a posted WM_CHAR.
    SendMessageW(editWindow, WM_IME_CHAR, L'\uFF11', 1);  // a full-width 1
    SendMessageW(editWindow, WM_IME_CHAR, L'7', 1);
    for (MSG msg; PeekMessageW(&msg, editWindow, 0, 0, PM_REMOVE);) DispatchMessageW(&msg);
    EXPECT_EQ(WindowText(editWindow), L"4+7");
    EXPECT_EQ(beeps.Count(), 4);
}

void PutOnClipboard(HWND owner, const wchar_t* text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wcslen(text) + 1) * sizeof(wchar_t));
    wcscpy(static_cast<wchar_t*>(GlobalLock(memory)), text);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

// Ctrl+V, the context menu's paste (WM_PASTE, as Shift+Insert too) and
// text the program sets are all cleaned as they come in, each with one beep
// when something was dropped; leaving the field then changes nothing.
TEST_F(NvEditWindow, EveryWayInIsCleanedAtOnce) {
    NvEdit edit;
    ASSERT_TRUE(edit.Attach(IDC_HOST_EDIT, host.Window(), L"0-9"));
    PutOnClipboard(host.Window(), L"12ab\u0431");

    BeepCounter beeps;
    Type(22);  // what the edit control receives for Ctrl+V
    EXPECT_EQ(WindowText(editWindow), L"12");
    EXPECT_EQ(beeps.Count(), 1);

    SendMessageW(editWindow, EM_SETSEL, 0, 0);
    SendMessageW(editWindow, WM_PASTE, 0, 0);
    EXPECT_EQ(WindowText(editWindow), L"1212");
    EXPECT_EQ(beeps.Count(), 2);

    SendMessageW(editWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"555x"));
    EXPECT_EQ(WindowText(editWindow), L"555");
    EXPECT_EQ(beeps.Count(), 3);
    SendMessageW(editWindow, EM_SETSEL, 3, 3);
    SendMessageW(editWindow, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"x6"));
    EXPECT_EQ(WindowText(editWindow), L"5556");
    EXPECT_EQ(beeps.Count(), 4);

    // Clean text passes without a beep, and so does an empty control.
    PutOnClipboard(host.Window(), L"7");
    SendMessageW(editWindow, WM_PASTE, 0, 0);
    SendMessageW(editWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"89"));
    LeaveControl();
    EXPECT_EQ(WindowText(editWindow), L"89");
    SendMessageW(editWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    LeaveControl();
    EXPECT_EQ(WindowText(editWindow), L"");
    EXPECT_EQ(beeps.Count(), 4);
}

// At the limit a character beyond the basic plane goes in whole or not at
// all, however it comes.
TEST_F(NvEditWindow, LimitKeepsSurrogatePairsWhole) {
    NvEdit edit;
    ASSERT_TRUE(edit.Attach(IDC_HOST_EDIT, host.Window(), nullptr));
    edit.SetLimit(4);
    const std::wstring emoji = L"\U0001F600";
    SendMessageW(editWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>((L"abc" + emoji).c_str()));
    EXPECT_EQ(WindowText(editWindow), L"abc");

    BeepCounter beeps;
    SendMessageW(editWindow, EM_SETSEL, 3, 3);
    Type(emoji[0]);
    Type(emoji[1]);
    EXPECT_EQ(WindowText(editWindow), L"abc");
    EXPECT_EQ(beeps.Count(), 1);  // the first half, which would stand alone

    PutOnClipboard(host.Window(), (L"d" + emoji).c_str());
    SendMessageW(editWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"ab"));
    SendMessageW(editWindow, EM_SETSEL, 2, 2);
    SendMessageW(editWindow, WM_PASTE, 0, 0);
    EXPECT_EQ(WindowText(editWindow), L"abd");
    SendMessageW(editWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a"));
    SendMessageW(editWindow, EM_SETSEL, 1, 1);
    SendMessageW(editWindow, WM_PASTE, 0, 0);
    EXPECT_EQ(WindowText(editWindow), L"ad" + emoji);
}

// A stored value the program shows keeps what the set refuses, without a
// beep, until the user leaves the control.
TEST_F(NvEditWindow, StoredTextIsShownAsItIsUntilTheUserLeavesIt) {
    NvEdit edit;
    ASSERT_TRUE(edit.Attach(IDC_HOST_EDIT, host.Window(), L"0-9"));
    BeepCounter beeps;
    edit.ShowUnfiltered(L"555.1234");
    EXPECT_EQ(WindowText(editWindow), L"555.1234");
    EXPECT_EQ(beeps.Count(), 0);
    LeaveControl();
    EXPECT_EQ(WindowText(editWindow), L"5551234");
    EXPECT_EQ(beeps.Count(), 1);
}

TEST_F(NvEditWindow, SetChangedWhileAttachedCountsAtTheNextKeystroke) {
    NvEdit edit;
    ASSERT_TRUE(edit.Attach(IDC_HOST_EDIT, host.Window(), L"0-9"));
    Type(L'x');
    edit.SetCharacters(L"x", true);
    Type(L'x');
    EXPECT_EQ(WindowText(editWindow), L"x");
}

TEST_F(NvEditWindow, AttachFailsWithoutTheControlAndDestructionUnhooks) {
    {
        NvEdit missing;
        EXPECT_FALSE(missing.Attach(12345, host.Window(), L"0-9"));
        EXPECT_TRUE(missing.IsAllowed(L'5'));
    }
    {
        NvEdit edit;
        ASSERT_TRUE(edit.Attach(IDC_HOST_EDIT, host.Window(), L"0-9"));
        Type(L'a');
        EXPECT_EQ(WindowText(editWindow), L"");
    }
    Type(L'a');
    EXPECT_EQ(WindowText(editWindow), L"a");
}

}  // namespace
