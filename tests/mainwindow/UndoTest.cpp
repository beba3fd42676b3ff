// Edit > Undo and Edit > Redo on the real window: the items name what they
// take back and are greyed when there is nothing; Ctrl+Z and Ctrl+Y act in
// the list, not in the search box; several levels.
#include "Harness.h"

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "app/Startup.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::wstring>;

std::wstring MenuText(const MainWindow& w, UINT command) {
    wchar_t text[256] = {};
    GetMenuStringW(GetMenu(w.hwnd()), command, text, 256, MF_BYCOMMAND);
    return text;
}

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        book = folder.File(L"book.xpb");
        MakeBook(book, true, {{L"Alice Smith", L"1"}, {L"Bob Jones", L"2"}, {L"Carol White", L"3"}});
        accelerators = LoadAcceleratorsW(g_hInstance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    }
    void TearDown() override { g_hMainDialog = nullptr; }

    // The key with Ctrl held, through the program's own message loop step.
    void CtrlPress(UINT key) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        MSG msg = {GetFocus(), WM_KEYDOWN, key, 1, 0, {0, 0}};
        ProcessMessage(msg, accelerators);
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
        PumpMessages();
    }

    TempFolder folder;
    std::wstring book;
    HACCEL accelerators = nullptr;
};

}  // namespace

TEST_F(UndoTest, TheItemsNameTheChangeAndUndoAndRedoGoSeveralLevels) {
    MainWindow w({book});
    g_hMainDialog = w.hwnd();
    // The book's own history: its entries were added one by one.
    EXPECT_EQ(L"&Undo new entry Carol White\tCtrl+Z", MenuText(w, IDM_EDIT_UNDO));
    EXPECT_FALSE(w.MenuEnabled(IDM_EDIT_REDO));
    EXPECT_EQ(L"&Redo\tCtrl+Y", MenuText(w, IDM_EDIT_REDO));

    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::Press(IDOK));
    w.SelectRows({0, 2});
    w.Command(IDM_EDIT_DELETE, 0);
    ASSERT_EQ((Rows{L"Bob Jones"}), NamesInBook(book));
    EXPECT_EQ(L"&Undo delete of 2 entries\tCtrl+Z", MenuText(w, IDM_EDIT_UNDO));

    // Ctrl+Z in the search box is the box's own.
    SetFocus(w.item(IDC_SEARCH_BOX));
    CtrlPress('Z');
    EXPECT_EQ((Rows{L"Bob Jones"}), NamesInBook(book));

    // In the list it undoes the delete, both entries in one step.
    SetFocus(w.item(IDC_PHONEBOOK_LIST));
    CtrlPress('Z');
    EXPECT_EQ((Rows{L"Alice Smith", L"Bob Jones", L"Carol White"}), w.Rows());
    EXPECT_EQ((Rows{L"Alice Smith", L"Bob Jones", L"Carol White"}), NamesInBook(book));
    EXPECT_EQ(L"&Redo delete of 2 entries\tCtrl+Y", MenuText(w, IDM_EDIT_REDO));
    EXPECT_EQ(L"&Undo new entry Carol White\tCtrl+Z", MenuText(w, IDM_EDIT_UNDO)) << "the next level down";

    SetFocus(w.item(IDC_PHONEBOOK_LIST));
    CtrlPress('Y');
    EXPECT_EQ((Rows{L"Bob Jones"}), w.Rows());
    EXPECT_FALSE(w.MenuEnabled(IDM_EDIT_REDO));

    // Undo the delete again from the menu, then one level further.
    w.Command(IDM_EDIT_UNDO, 0);
    w.Command(IDM_EDIT_UNDO, 0);
    EXPECT_EQ((Rows{L"Alice Smith", L"Bob Jones"}), w.Rows());
    EXPECT_EQ(L"&Undo new entry Bob Jones\tCtrl+Z", MenuText(w, IDM_EDIT_UNDO));
    EXPECT_EQ(1u, answers.shown().size()) << "only the delete's question";
}
