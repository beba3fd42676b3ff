/*
 * Runs the phone book conversion question as a real modal dialog and checks what it shows and what
 * each way of closing it returns. Every test goes through Ask, which queues a callback with a
 * DialogAnswerer before DoModal blocks; the callback copies texts, the help button's size and the
 * window style into a Shown, then posts the message under test. The checks run after DoModal has
 * returned, when the window can no longer be asked, so they work on that copy.
 */
#include "transfer/CConvertPhonebookDlg.h"

#include "DialogAnswerer.h"
#include "HelpRecorder.h"
#include "TestSupport.h"
#include "app/AppState.h"
#include "resource.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

#include <htmlhelp.h>

namespace {

using nvtest::DialogAnswerer;
using nvtest::WindowText;

// Posted, not sent, so the callback has returned before the dialog handles the click and perhaps
// ends itself; several clicks are handled in the order they were posted.
void Click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

struct Shown {
    std::wstring caption, first, second, yes, no;
    RECT helpButton{};
    LONG exStyle = 0;
};

// Runs the question and answers it with `answer` once it is up.
INT_PTR Ask(const std::function<void(HWND)>& answer, Shown* shown) {
    CConvertPhonebookDlg question(nullptr);
    DialogAnswerer answerer;
    answerer.Queue([&](HWND dialog) {
        shown->caption = WindowText(dialog);
        shown->first = WindowText(GetDlgItem(dialog, IDC_CONVERT_FIRST_TEXT));
        shown->second = WindowText(GetDlgItem(dialog, IDC_CONVERT_SECOND_TEXT));
        shown->yes = WindowText(GetDlgItem(dialog, IDC_CONVERT_YES));
        shown->no = WindowText(GetDlgItem(dialog, IDC_CONVERT_NO));
        GetWindowRect(GetDlgItem(dialog, IDC_HELP_BUTTON), &shown->helpButton);
        shown->exStyle = GetWindowLongW(dialog, GWL_EXSTYLE);
        answer(dialog);
    });
    return question.DoModal(nullptr);
}

TEST(CConvertPhonebookDlg, YesGivesSixAndNoGivesSeven) {
    Shown shown;
    EXPECT_EQ(Ask([](HWND dialog) { Click(dialog, IDC_CONVERT_YES); }, &shown), IDYES);
    EXPECT_EQ(shown.caption, TextResourceLoader::LoadStringW(IDS_CONVERT_CAPTION).str());
    EXPECT_EQ(shown.first, TextResourceLoader::LoadStringW(IDS_CONVERT_EXPLANATION).str());
    EXPECT_EQ(shown.second, TextResourceLoader::LoadStringW(IDS_CONVERT_DETAILS).str());
    EXPECT_EQ(shown.yes, TextResourceLoader::LoadStringW(IDS_YES).str());
    EXPECT_EQ(shown.no, TextResourceLoader::LoadStringW(IDS_NO).str());
    EXPECT_FALSE(shown.caption.empty());
    EXPECT_EQ(shown.helpButton.right - shown.helpButton.left, 21);
    EXPECT_EQ(shown.helpButton.bottom - shown.helpButton.top, 22);
    EXPECT_FALSE(shown.exStyle & WS_EX_LAYOUTRTL);

    Shown second;
    EXPECT_EQ(Ask([](HWND dialog) { Click(dialog, IDC_CONVERT_NO); }, &second), IDNO);
}

// Callers get no third answer: IDCANCEL as a command, SC_CLOSE and WM_CLOSE all come back as IDNO.
TEST(CConvertPhonebookDlg, EscTheCloseBoxAndAltF4AnswerNo) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {
        {"Esc", WM_COMMAND, IDCANCEL},  // what the dialog manager makes of Esc
        {"close box", WM_SYSCOMMAND, SC_CLOSE},
        {"Alt+F4", WM_CLOSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        EXPECT_EQ(Ask([&c](HWND dialog) { PostMessageW(dialog, c.message, c.wParam, 0); }, &shown), IDNO);
    }
}

TEST(CConvertPhonebookDlg, HelpKeepsItOpen) {
    HelpRecorder help;
    g_helpFilePath = L"C:\\help\\phonebook.chm";
    // Global state that outlives a test; starting from 0 makes the 1 at the end mean that this one
    // click was counted.
    g_helpOpened = 0;
    Shown shown;
    // Posted in order: had help ended the question, the answer would be
    // the one the dialog gives when it cannot be shown.
    const INT_PTR answer = Ask(
        [](HWND dialog) {
            Click(dialog, IDC_HELP_BUTTON);
            Click(dialog, IDC_CONVERT_YES);
        },
        &shown);
    EXPECT_EQ(answer, IDYES);
    // An ASSERT, since the next line takes the first call and there would be none in an empty
    // list.
    ASSERT_EQ(HelpRecorder::Calls().size(), 1u);
    const HelpCall& call = HelpRecorder::Calls()[0];
    EXPECT_EQ(call.owner, nullptr);
    EXPECT_EQ(call.file, L"C:\\help\\phonebook.chm");
    EXPECT_EQ(call.command, static_cast<UINT>(HH_HELP_CONTEXT));
    EXPECT_EQ(call.data, static_cast<DWORD_PTR>(kHelpConversion));
    EXPECT_EQ(g_helpOpened, 1);
}

TEST(CConvertPhonebookDlg, HebrewShowsTheMirroredTwin) {
    // Set before Ask builds the dialog and kept to the end of the test, so the caption loaded for
    // the last check is in the same language.
    nvtest::ScopedLanguage hebrew(L"HEB");
    Shown shown;
    EXPECT_EQ(Ask([](HWND dialog) { Click(dialog, IDC_CONVERT_NO); }, &shown), IDNO);
    EXPECT_TRUE(shown.exStyle & WS_EX_LAYOUTRTL);
    EXPECT_EQ(shown.caption, TextResourceLoader::LoadStringW(IDS_CONVERT_CAPTION).str());
}

}  // namespace
