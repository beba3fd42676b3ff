// Edit > Undo and Edit > Redo on the real window: the items name what they
// take back and are greyed when there is nothing; Ctrl+Z and Ctrl+Y act in
// the list, not in the search box; several levels.
#include "Harness.h"

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "app/Startup.h"
#include "resources/resource.h"
#include "storage/PhonebookDB.h"
#include "storage/core/BookRecord.h"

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

namespace {

// Types `path` into the import/export dialog and presses OK.
DialogAnswerer::Answer TransferFrom(const std::wstring& path) {
    return [path](HWND dialog) {
        SetDlgItemTextW(dialog, IDC_TRANSFER_FILE, path.c_str());
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
}

}  // namespace

// The whole file is one change: one undo takes back every contact it added
// and nothing else, and the redo brings them all back.
TEST_F(UndoTest, AnImportIsUndoneAndRedoneAsOneChange) {
    const std::wstring in = folder.File(L"in.csv");
    nvtest::WriteFileBytes(in, "Zoe Adams,555\r\nAdam Brown,556\r\nDora Cole,557\r\n");
    MainWindow w({book});
    g_hMainDialog = w.hwnd();
    DialogAnswerer answers;
    answers.Queue(TransferFrom(in));
    w.Command(IDM_FILE_IMPORT);
    ASSERT_EQ(0u, answers.pending());
    const Rows all = {L"Adam Brown", L"Alice Smith", L"Bob Jones", L"Carol White", L"Dora Cole", L"Zoe Adams"};
    ASSERT_EQ(all, NamesInBook(book));
    EXPECT_EQ(L"&Undo import of 3 contacts\tCtrl+Z", MenuText(w, IDM_EDIT_UNDO));

    w.Command(IDM_EDIT_UNDO);
    const Rows before = {L"Alice Smith", L"Bob Jones", L"Carol White"};
    EXPECT_EQ(before, NamesInBook(book));
    EXPECT_EQ(before, w.Rows());
    EXPECT_EQ(L"&Redo import of 3 contacts\tCtrl+Y", MenuText(w, IDM_EDIT_REDO));
    EXPECT_EQ(L"&Undo new entry Carol White\tCtrl+Z", MenuText(w, IDM_EDIT_UNDO));

    w.Command(IDM_EDIT_REDO);
    EXPECT_EQ(all, NamesInBook(book));
    EXPECT_EQ(all, w.Rows());
    EXPECT_EQ(L"&Undo import of 3 contacts\tCtrl+Z", MenuText(w, IDM_EDIT_UNDO));
    EXPECT_FALSE(w.MenuEnabled(IDM_EDIT_REDO));
    EXPECT_EQ(1u, answers.shown().size()) << "the import dialog, and no message";
}

// Another editor changed the entry after the window did: the undo writes
// nothing and names the entry, in either language.
TEST_F(UndoTest, AnUndoOverAnotherEditorsChangeIsRefusedAndNamesTheEntry) {
    for (const wchar_t* language : {L"ENU", L"HEB"}) {
        SCOPED_TRACE(CNvString(language).GetAsMultiByte().data());
        nvtest::ScopedLanguage pack(language);
        MakeBook(book, true, {{L"Alice Smith", L"1"}, {L"Bob Jones", L"2"}, {L"Carol White", L"3"}});
        MainWindow w({book});
        g_hMainDialog = w.hwnd();
        ASSERT_EQ(L"Bob Jones", w.Rows().at(1));
        w.SelectRows({1});
        DialogAnswerer answers;
        answers.Queue([](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_ENTRY_FAX, L"22");
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
        w.Command(IDM_EDIT_PROPERTIES);
        ASSERT_EQ(0u, answers.pending());
        ASSERT_EQ(CNvString::Formatted(LoadText(IDS_MENU_UNDO_CHANGE).c_str(),
                                       CNvString::Formatted(LoadText(IDS_CHANGE_RECORD).c_str(), L"Bob Jones")
                                           .GetLpcwstr())
                      .str(),
                  MenuText(w, IDM_EDIT_UNDO));

        {
            PhonebookDB other;
            other.Initialize(nullptr, false);
            ASSERT_TRUE(other.Open(CNvString(book.c_str()), false));
            storagecore::BookRecord bob;
            other.ForEachEntry([&](const storagecore::BookRecord& r) {
                if (r.Value(entryrules::kName) == u"Bob Jones") bob = r;
                return true;
            });
            ASSERT_NE(0, bob.id);
            ASSERT_EQ(u"22", bob.Value(entryrules::kFax)) << "the window's change is in the file";
            bob.Value(entryrules::kFax) = u"333";
            ASSERT_EQ(0, other.ModifyValues(bob.id, bob.values));
            other.Close();
        }

        const std::string bytes = nvtest::ReadFileBytes(book);
        answers.Clear();
        w.Command(IDM_EDIT_UNDO);
        EXPECT_TRUE(bytes == nvtest::ReadFileBytes(book)) << "nothing written";
        ASSERT_EQ(1u, answers.shown().size());
        EXPECT_EQ(LoadText(IDS_UNDO_CAPTION), answers.shown()[0].caption);
        EXPECT_NE(std::wstring::npos,
                  answers.shown()[0].text.find(
                      CNvString::Formatted(LoadText(IDS_UNDO_CONFLICT).c_str(), L"Bob Jones").str()))
            << answers.shown()[0].text;
        EXPECT_EQ((Rows{L"Alice Smith", L"Bob Jones", L"Carol White"}), w.Rows());
    }
}
