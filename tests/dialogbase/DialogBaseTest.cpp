// The dialog base against real windows from a small template pair: the
// mirrored twin chosen from the language pack, the result of a modal run,
// owner-drawn controls, help, and exceptions stopped at the dialog procedure;
// the program's message dialog built on it.
#include "util/DialogBase.h"
#include "util/Help.h"
#include "util/MessageDialog.h"
#include "util/OwnerDrawControl.h"

#include "DialogAnswerer.h"
#include "HelpRecorder.h"
#include "TestSupport.h"
#include "dialogbase_test_resources.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using nvtest::DialogAnswerer;

class RecordingButton : public OwnerDrawControl {
public:
    void DrawItem(const DRAWITEMSTRUCT* item) override { drawn.push_back(item->CtlID); }
    std::vector<UINT> drawn;
};

class TestDialog : public DialogBase {
public:
    TestDialog() : DialogBase(IDD_BASE_TEST, IDD_BASE_TEST_RTL) {}

    RecordingButton button;
    int commandsAfterThrow = 0;
    bool thrown = false;

protected:
    INT_PTR OnInitDialog() override {
        AddOwnerDrawControl(IDC_BASE_DRAWN, &button);
        return TRUE;
    }
    INT_PTR OnCommand(WORD id, WORD, HWND) override {
        switch (id) {
        case IDC_BASE_THROW: thrown = true; throw std::runtime_error("from a handler");
        case IDC_BASE_END:
            if (thrown) ++commandsAfterThrow;
            End(42);
            return TRUE;
        case IDC_BASE_HELP: ShowHelp(); return TRUE;
        default: return FALSE;
        }
    }
    DWORD GetHelpContext() const override { return 14999; }
};

class Environment : public ::testing::Environment {
public:
    void SetUp() override { nvtest::SetUpGuiProcess(); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

TEST(DialogBase, ModalRunTakesTheTwinOfTheLanguageAndReturnsTheEndValue) {
    struct Case {
        const wchar_t* language;
        bool mirrored;
    };
    for (const Case& c : {Case{L"ENU", false}, Case{L"HEB", true}}) {
        nvtest::ScopedLanguage language(c.language);
        DialogAnswerer answers;
        answers.Queue(IDC_BASE_END);
        TestDialog dialog;
        EXPECT_EQ(42, dialog.DoModal(nullptr)) << c.language;
        EXPECT_EQ(c.mirrored, dialog.IsMirrored()) << c.language;
        ASSERT_EQ(1u, answers.shown().size());
        EXPECT_EQ(c.mirrored, answers.shown()[0].rightToLeft) << c.language;
        // The window is gone once the modal run returns.
        EXPECT_EQ(nullptr, dialog.GetWindow());
    }
}

TEST(DialogBase, AnExceptionInAHandlerIsAnUnhandledMessageAndTheDialogGoesOn) {
    DialogAnswerer answers;
    answers.Queue([](HWND dialog) {
        // Sent, not posted: the exception is thrown inside this call.
        EXPECT_EQ(0, SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_BASE_THROW, BN_CLICKED), 0));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_BASE_END, BN_CLICKED), 0);
    });
    TestDialog dialog;
    EXPECT_EQ(42, dialog.DoModal(nullptr));
    EXPECT_TRUE(dialog.thrown);
    EXPECT_EQ(1, dialog.commandsAfterThrow);
}

TEST(DialogBase, DrawItemGoesOnlyToTheRegisteredControl) {
    TestDialog dialog;
    HWND window = dialog.Create(nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, dialog.GetWindow());
    for (int control : {IDC_BASE_DRAWN, IDC_BASE_PLAIN_DRAWN}) {
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(control);
        item.hwndItem = GetDlgItem(window, control);
        SendMessageW(window, WM_DRAWITEM, static_cast<WPARAM>(control), reinterpret_cast<LPARAM>(&item));
    }
    EXPECT_EQ(std::vector<UINT>{IDC_BASE_DRAWN}, dialog.button.drawn);
    // Painting the window asks too.
    dialog.button.drawn.clear();
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    nvtest::PumpMessages();
    ASSERT_FALSE(dialog.button.drawn.empty());
    for (UINT id : dialog.button.drawn) EXPECT_EQ(static_cast<UINT>(IDC_BASE_DRAWN), id);
}

TEST(DialogBase, AModelessWindowDiesWithItsObject) {
    HWND window = nullptr;
    {
        TestDialog dialog;
        window = dialog.Create(nullptr);
        ASSERT_TRUE(IsWindow(window));
    }
    EXPECT_FALSE(IsWindow(window));
}

TEST(DialogBase, HelpOpensTheDialogsTopicOwnedByNoWindow) {
    g_helpOpened = 0;
    TestDialog dialog;
    HWND window = dialog.Create(nullptr);
    {
        HelpRecorder help;
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_BASE_HELP, BN_CLICKED), 0);
    }
    const std::vector<HelpCall>& calls = HelpRecorder::Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(nullptr, calls[0].owner);
    EXPECT_EQ(14999u, calls[0].data);
    EXPECT_EQ(1, g_helpOpened);
}

// The answerer waits until a dialog is on the screen: one whose set-up is
// slow (here it takes the focus, which activates it, and then keeps its
// thread busy) has an answer due before its modal loop first shows it.
TEST(DialogAnswerer, AnswersADialogOnlyOnceItIsShown) {
    class SlowDialog : public DialogBase {
    public:
        SlowDialog() : DialogBase(IDD_BASE_TEST, IDD_BASE_TEST_RTL) {}

    protected:
        INT_PTR OnInitDialog() override {
            SetFocus(GetDlgItem(GetWindow(), IDC_BASE_END));
            Sleep(200);
            return FALSE;
        }
        INT_PTR OnCommand(WORD id, WORD, HWND) override {
            if (id == IDC_BASE_END) End(42);
            return TRUE;
        }
    };
    bool visible = false;
    DialogAnswerer answers;
    answers.Queue([&](HWND dialog) {
        visible = IsWindowVisible(dialog) != FALSE;
        DialogAnswerer::Press(IDC_BASE_END)(dialog);
    });
    SlowDialog dialog;
    EXPECT_EQ(42, dialog.DoModal(nullptr));
    EXPECT_TRUE(visible);
}

// Its button ends the message; the close box too, or nothing, as the caller
// chose; Esc never. An ended dialog is hidden at once, before its modal loop
// returns.
TEST(MessageDialog, TheButtonEndsItAndTheCloseBoxOnlyWhenAsked) {
    struct Case {
        MessageDialog::CloseBox closeBox;
        bool closeBoxEnds;
    };
    for (const Case& c : {Case{MessageDialog::CloseBox::Ends, true}, Case{MessageDialog::CloseBox::Ignored, false}}) {
        SCOPED_TRACE(c.closeBoxEnds ? "close box ends it" : "close box ignored");
        bool upAfterEsc = false, upAfterCloseBox = false;
        DialogAnswerer answers;
        answers.Queue([&](HWND dialog) {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            upAfterEsc = IsWindowVisible(dialog) != FALSE;
            SendMessageW(dialog, WM_CLOSE, 0, 0);
            upAfterCloseBox = IsWindowVisible(dialog) != FALSE;
            if (upAfterCloseBox) DialogAnswerer::Press(IDC_MESSAGE_BUTTON)(dialog);
        });
        MessageDialog message(L"The caption", L"The message", L"Close", c.closeBox);
        EXPECT_EQ(IDOK, message.DoModal(nullptr));
        ASSERT_EQ(1u, answers.shown().size());
        EXPECT_TRUE(answers.shown()[0].isMessageDialog);
        EXPECT_EQ(L"The caption", answers.shown()[0].caption);
        EXPECT_EQ(L"The message", answers.shown()[0].text);
        EXPECT_EQ(L"Close", answers.shown()[0].button);
        EXPECT_TRUE(upAfterEsc);
        EXPECT_EQ(!c.closeBoxEnds, upAfterCloseBox);
    }
}

}  // namespace
