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

std::set<unsigned> AllowedCodes(NvEdit& edit) {
    std::set<unsigned> codes;
    for (unsigned code = 0; code < 256; ++code)
        if (!IsFixedCode(code) && edit.IsAllowed(code)) codes.insert(code);
    return codes;
}

std::set<unsigned> Codes(const std::wstring& characters) {
    std::set<unsigned> codes;
    for (wchar_t c : characters) codes.insert(c & 0xFFu);
    return codes;
}

struct SyntaxCase {
    const wchar_t* specification;
    const wchar_t* named;
};

class NvEditSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(NvEditSyntax, NamesExactlyTheseCharacters) {
    NvEdit edit;
    edit.SetCharacters(GetParam().specification, true);
    EXPECT_EQ(AllowedCodes(edit), Codes(GetParam().named));
}

INSTANTIATE_TEST_SUITE_P(
    Specifications, NvEditSyntax,
    ::testing::Values(SyntaxCase{L"0-9", L"0123456789"}, SyntaxCase{L"0-9 +", L"0123456789 +"},
                      SyntaxCase{L"a-c-e", L"abcde"}, SyntaxCase{L"-+", L"-+"}, SyntaxCase{L"a-", L"a-"},
                      SyntaxCase{L"-", L"-"}, SyntaxCase{L"a\\-c", L"a-c"}, SyntaxCase{L"\\\\", L"\\"},
                      SyntaxCase{L"\\a\\-", L"a-"}, SyntaxCase{L"z-a", L"za"},  // a backward range names its end only
                      SyntaxCase{L"x-x", L"x"}, SyntaxCase{L"0-9-", L"0123456789-"}, SyntaxCase{L"", L""},
                      // Above 255 only the low byte counts: U+0141 folds to 'A'.
                      SyntaxCase{L"\u0141", L"A"},
                      // A hyphen between two characters is a range, even a backward one.
                      SyntaxCase{L"+,- 0", L"+, 0"}, SyntaxCase{L"+()*#, 0123456789-", L"+()*#, 0123456789-"}));

TEST(NvEdit, KeyboardCopyCutUndoAndBackspaceAlwaysWorkAndPasteNever) {
    NvEdit empty;
    NvEdit everything;
    everything.Attach(0, nullptr, nullptr);  // no dialog: the set is still prepared
    for (NvEdit* edit : {&empty, &everything}) {
        for (UINT code : {3u, 8u, 24u, 26u}) EXPECT_TRUE(edit->IsAllowed(code)) << code;
        EXPECT_FALSE(edit->IsAllowed(22));
        // The same codes above 255 are judged by their low byte.
        EXPECT_TRUE(edit->IsAllowed(0x0108));
        EXPECT_FALSE(edit->IsAllowed(0x0116));
    }
    EXPECT_FALSE(empty.IsAllowed(L'a'));
    EXPECT_TRUE(everything.IsAllowed(L'a'));
}

TEST(NvEdit, GroupNameRefusesBarAndBracketsAndNothingElse) {
    NvEdit edit;
    EXPECT_FALSE(edit.Attach(IDC_HOST_EDIT, nullptr, nullptr));
    edit.SetCharacters(L"|[]", false);
    for (wchar_t c : {L'|', L'[', L']', L'\u017C' /* low byte is '|' */})
        EXPECT_FALSE(edit.IsAllowed(c)) << static_cast<unsigned>(c);
    for (wchar_t c : {L'a', L'Z', L'(', L' ', L'\u05D0', L'\u0414', L'\u00E9'})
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
    Type(L'\u0431');  // low byte 0x31 is '1': accepted, as the set is judged by bytes
    EXPECT_EQ(WindowText(editWindow), L"4+\u0431");
    EXPECT_EQ(beeps.Count(), 1);
}

TEST_F(NvEditWindow, CtrlVPastesNothingAndAPasteByOtherMeansIsCleanedWhenTheFocusLeaves) {
    NvEdit edit;
    ASSERT_TRUE(edit.Attach(IDC_HOST_EDIT, host.Window(), L"0-9"));
    ASSERT_TRUE(OpenClipboard(host.Window()));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 3 * sizeof(wchar_t));
    wcscpy(static_cast<wchar_t*>(GlobalLock(memory)), L"12");
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();

    BeepCounter beeps;
    Type(22);  // what the edit control receives for Ctrl+V
    EXPECT_EQ(WindowText(editWindow), L"");
    EXPECT_EQ(beeps.Count(), 1);

    // A paste by other means (context menu) gets in and stays until the
    // focus leaves.
    SendMessageW(editWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"ab"));
    SendMessageW(editWindow, EM_SETSEL, 2, 2);
    SendMessageW(editWindow, WM_PASTE, 0, 0);
    EXPECT_EQ(WindowText(editWindow), L"ab12");
    EXPECT_EQ(beeps.Count(), 1);
    LeaveControl();
    EXPECT_EQ(WindowText(editWindow), L"12");
    EXPECT_EQ(beeps.Count(), 2);
}

TEST_F(NvEditWindow, FocusLossCleansTextThatGotInOtherwiseWithOneBeep) {
    NvEdit edit;
    ASSERT_TRUE(edit.Attach(IDC_HOST_EDIT, host.Window(), L"0-9"));
    SendMessageW(editWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"12ab"));
    EXPECT_EQ(WindowText(editWindow), L"12ab");

    BeepCounter beeps;
    LeaveControl();
    EXPECT_EQ(WindowText(editWindow), L"12");
    EXPECT_EQ(beeps.Count(), 1);

    // Clean text is left alone, and so is an empty control.
    LeaveControl();
    SendMessageW(editWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    LeaveControl();
    EXPECT_EQ(WindowText(editWindow), L"");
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
