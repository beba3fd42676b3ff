// The main window, created from its real template in this process and driven
// with the messages the user's actions send.
#include "Harness.h"
#include "HelpRecorder.h"

#include "app/AboutBox.h"
#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "util/Help.h"
#include "app/WindowSizeRegistry.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <commdlg.h>
#include <htmlhelp.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::wstring>;
using nvtest::SentMessages;

// Listed in no particular order, so rows that come out as Alice, Bob, Carol, [Sales] have been
// sorted. Row numbers in the tests count in that sorted list: 0 is Alice, 1 Bob, 2 Carol, 3 the
// group, which has no number and is shown in brackets. The numbers rise with the names (123, 456,
// 789), and DamageBob searches the file for the 456, so a change here reaches many expectations.
const std::vector<BookEntry> kEntries = {
    {L"Carol White", L"789"},
    {L"Alice Smith", L"123"},
    {L"Bob Jones", L"456"},
    {L"Sales", L""},
};

// Read from the resources at the time of the call. The same text heads the caption and ends the
// registry key, so TitleFor and RegistryKey both build on it.
std::wstring AppTitle() {
    return LoadText(IDS_APP_TITLE);
}

// Builds the caption expected for a book: program title, " - ", the file name without its folder,
// then the suffix text. A suffix of 0 means none. Nothing is put between name and suffix, so a
// space there has to be part of the resource text.
std::wstring TitleFor(const wchar_t* fileName, UINT suffix = 0) {
    return AppTitle() + L" - " + fileName + (suffix ? LoadText(suffix) : L"");
}

// Takes at most 127 characters and the terminator; longer text would be cut. It reads what the box
// holds now, which can differ from the text the list was last filtered by.
std::wstring SearchBoxText(const MainWindow& w) {
    wchar_t text[128] = {};
    GetWindowTextW(w.item(IDC_SEARCH_BOX), text, 128);
    return text;
}

// Looks at the control's own enabled state, not at its parent's. The comparison turns the BOOL, in
// which anything but 0 means yes, into a bool that can be compared with the flags in the case
// tables.
bool Enabled(const MainWindow& w, int control) {
    return IsWindowEnabled(w.item(control)) != FALSE;
}

// Drive Z, which Wine maps to the file system's root: the program takes a
// book there for one on a network share.
const std::wstring kNetworkBase = L"Z:\\tmp\\";

// The key under HKEY_CURRENT_USER that holds the remembered window size. It belongs to the user
// and outlives the process, which is why SetUp deletes it.
std::wstring RegistryKey() {
    return L"Software\\Norvo\\" + AppTitle();
}

// State that outlives a single test is put back here: the global help path and the registry key.
// Books live in a folder of the fixture, and as gtest makes a new fixture object for each test, no
// test meets the books of another.
class MainWindowTest : public ::testing::Test {
protected:
    // Without the key a window starts at its template size, and with an empty help path the Help
    // item is greyed; the tests set either one when they need it. The delete's result is ignored
    // because the key may well not exist.
    void SetUp() override {
        g_helpFilePath.Empty();
        RegDeleteKeyW(HKEY_CURRENT_USER, RegistryKey().c_str());
    }
    void TearDown() override { g_helpFilePath.Empty(); }

    // Writes a book into the fixture's folder and returns its full path. With `current` false it
    // is written in the old format, which makes the window offer a conversion when it opens the
    // book.
    std::wstring Book(const wchar_t* name, bool current = true, const std::vector<BookEntry>& entries = kEntries) {
        const std::wstring path = folder.File(name);
        MakeBook(path, current, entries);
        return path;
    }

    // The windows of the tests are locals of the test bodies, so they are destroyed before this
    // member and no longer hold a book when the folder's turn comes.
    TempFolder folder;
};

// ---- Start-up states and the menu rules ---------------------------------

TEST_F(MainWindowTest, MenuAndButtonsFollowTheStartupOptions) {
    // One file serves three of the cases. That works because each pass of the loop ends with its
    // window destroyed, before the next one opens the book.
    const std::wstring book = Book(L"book.xpb");
    struct Case {
        const char* name;
        MainWindow::Options options;
        bool helpFile;
        // New, Open, Save as, Import, Export, New entry, New group, Help
        bool menu[8];
        bool addButtons;
        int kind;
    };
    // What the rows show: a fixed file greys the three commands that would change to another book
    // but stays editable, while a read-only start greys what would alter the book and leaves New,
    // Open, Save as and Export. The Help column depends on nothing but the help file. Kind 2,
    // given for the read-only start, is the value other tests call kShared.
    const Case cases[] = {
        {"no book", {}, false, {true, true, false, false, false, false, false, false}, false, 0},
        {"no book, help", {}, true, {true, true, false, false, false, false, false, true}, false, 0},
        {"book", {book}, true, {true, true, true, true, true, true, true, true}, true, 1},
        {"fixed file", {book, true}, false, {false, false, false, true, true, true, true, false}, true, 1},
        {"read-only", {book, false, true}, false, {true, true, true, false, true, false, false, false}, false, 2},
    };
    // Matched with Case::menu by position, so the order here and the order of the columns have to
    // change together.
    const UINT commands[8] = {IDM_FILE_NEW,    IDM_FILE_OPEN,      IDM_FILE_SAVE_AS,   IDM_FILE_IMPORT,
                              IDM_FILE_EXPORT, IDM_EDIT_NEW_ENTRY, IDM_EDIT_NEW_GROUP, IDM_HELP_CONTENTS};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window is made, since the menu is checked as it stands right after
        // start-up.
        g_helpFilePath = c.helpFile ? L"C:\\help.chm" : L"";
        MainWindow w(c.options);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(c.menu[i], w.MenuEnabled(commands[i])) << "command " << commands[i];
        EXPECT_TRUE(w.MenuEnabled(IDM_FILE_EXIT));
        EXPECT_TRUE(w.MenuEnabled(IDM_HELP_ABOUT));
        // Nothing is selected after start-up.
        EXPECT_FALSE(w.MenuEnabled(IDM_EDIT_PROPERTIES));
        EXPECT_FALSE(w.MenuEnabled(IDM_EDIT_DELETE));
        EXPECT_EQ(c.addButtons, Enabled(w, IDC_BTN_NEW_ENTRY));
        EXPECT_EQ(c.addButtons, Enabled(w, IDC_BTN_NEW_GROUP));
        EXPECT_EQ(c.kind, w.dlg().GetPhonebookKind());
        // The placeholders of the template are gone.
        EXPECT_EQ(3, GetMenuItemCount(GetMenu(w.hwnd())));
        // GetMenuState answers -1 for an item that does not exist, and by command it searches the
        // pop-ups as well as the bar. A placeholder left in a pop-up would therefore be found.
        EXPECT_EQ(static_cast<UINT>(-1), GetMenuState(GetMenu(w.hwnd()), IDM_PLACEHOLDER_FILE, MF_BYCOMMAND));
    }
}

TEST_F(MainWindowTest, WithoutABookTheTitleIsTheProgramsAndTheListIsEmpty) {
    MainWindow w({});
    EXPECT_EQ(AppTitle(), w.Title());
    EXPECT_TRUE(w.Rows().empty());
}

TEST_F(MainWindowTest, ABookFromTheCommandLineIsShownSortedByName) {
    MainWindow w({Book(L"book.xpb")});
    EXPECT_EQ(TitleFor(L"book.xpb"), w.Title());
    EXPECT_EQ((Rows{L"Alice Smith", L"Bob Jones", L"Carol White", L"[Sales]"}), w.Rows());
    EXPECT_TRUE(w.dlg().IsEditable());
}

// The commands go to the window although their menu items are greyed, so the refusal must come
// from the window's handling of them. A file dialog would show up in shown(), and a change of book
// in the title or the path.
TEST_F(MainWindowTest, FixedFileKeysForNewOpenAndSaveAsDoNothing) {
    const std::wstring book = Book(L"book.xpb");
    MainWindow w({book, true});
    DialogAnswerer answers;
    // As the accelerator table delivers them.
    for (UINT command : {IDM_FILE_NEW, IDM_FILE_OPEN, IDM_FILE_SAVE_AS}) w.Command(command, 1);
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(TitleFor(L"book.xpb"), w.Title());
    EXPECT_EQ(book, w.dlg().GetFilePath().str());
}

TEST_F(MainWindowTest, ReadOnlyStartOffersNoConversionAndAllowsNoEditing) {
    const std::wstring old = Book(L"old.pb", false);
    // Made before the window, because the book is opened while the MainWindow is constructed and a
    // question about conversion would come up then.
    DialogAnswerer answers;
    MainWindow w({old, false, true});
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(TitleFor(L"old.pb", IDS_TITLE_OLD_READONLY), w.Title());
    // The book lies in a local folder, yet the read-only start gives it the same kind as a book on
    // the network. That one kind is what greys the editing commands in both situations.
    EXPECT_EQ(CPhoneBookDlg::kShared, w.dlg().GetPhonebookKind());
    // With one row selected the button and the menu item for Properties part ways: the button
    // needs an editable book, the menu item just the one selected row.
    w.SelectRows({0});
    EXPECT_FALSE(Enabled(w, IDC_BTN_PROPERTIES));
    EXPECT_FALSE(Enabled(w, IDC_BTN_DELETE));
    // Properties still opens the entry read-only; the rest is greyed.
    EXPECT_TRUE(w.MenuEnabled(IDM_EDIT_PROPERTIES));
    EXPECT_FALSE(w.MenuEnabled(IDM_EDIT_DELETE));
    EXPECT_FALSE(w.MenuEnabled(IDM_FILE_IMPORT));
    EXPECT_FALSE(Enabled(w, IDC_BTN_NEW_ENTRY));
}

// ---- Shared paths -------------------------------------------------------

TEST(IsSharedPath, DriveLettersFromGOnAndUncPathsAreShared) {
    struct Case {
        const wchar_t* path;
        bool shared;
    };
    // Two forms count as shared: a letter from G on followed at once by a colon, and a leading
    // pair of backslashes. F and G mark the border, in both cases of the letter. The signs "[",
    // "`" and "{" are the neighbours of Z, a and z in the character table, so a range check that
    // is off by one lets them in. "G" has no colon, and in "GG:" it comes one place too late.
    const Case cases[] = {
        {L"A:\\book.xpb", false},
        {L"c:\\book.xpb", false},
        {L"D:\\b.xpb", false},
        {L"F:\\b.xpb", false},
        {L"f:b.xpb", false},
        {L"G:\\b.xpb", true},
        {L"g:\\b.xpb", true},
        {L"H:", true},
        {L"Z:\\b.xpb", true},
        {L"z:\\b.xpb", true},
        {L"\\\\server\\share\\b.xpb", true},
        {L"\\\\", true},
        {L"\\server\\b.xpb", false},
        {L"book.xpb", false},
        {L"", false},
        {L"G", false},
        {L"1:\\b.xpb", false},
        {L"[:\\b.xpb", false},
        {L"{:\\b.xpb", false},
        {L"`:\\b.xpb", false},
        {L"GG:\\b.xpb", false},
        {L"/G:/b.xpb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shared, CPhoneBookDlg::IsSharedPath(c.path))
            << "path " << CNvString(c.path).GetAsMultiByte().data();
}

TEST_F(MainWindowTest, ABookOnANetworkDriveIsSharedAndNotEditable) {
    const TempFolder network(kNetworkBase);
    const std::wstring book = network.File(L"book.xpb");
    // Written with MakeBook directly, as Book() would put the file into the local folder and the
    // window would take it for a personal one.
    MakeBook(book, true, kEntries);
    {
        MainWindow w({book});
        EXPECT_EQ(CPhoneBookDlg::kShared, w.dlg().GetPhonebookKind());
        EXPECT_FALSE(w.dlg().IsEditable());
        w.SelectRows({0});
        EXPECT_FALSE(Enabled(w, IDC_BTN_PROPERTIES));
        EXPECT_FALSE(Enabled(w, IDC_BTN_DELETE));
        EXPECT_TRUE(w.MenuEnabled(IDM_EDIT_PROPERTIES));
        // These would change the book and are greyed. Properties, checked just above, is not among
        // them, since an entry can still be looked at.
        for (UINT greyed : {IDM_FILE_IMPORT, IDM_EDIT_DELETE, IDM_EDIT_NEW_ENTRY, IDM_EDIT_NEW_GROUP})
            EXPECT_FALSE(w.MenuEnabled(greyed)) << greyed;

        // Cancelling New still makes the window personal, editable as far
        // as the book allows.
        DialogAnswerer answers;
        answers.Queue(DialogAnswerer::Press(IDCANCEL));
        w.Command(IDM_FILE_NEW);
        EXPECT_EQ(1u, answers.shown().size());
        // No file was chosen and the path is the same, but the kind has gone from kShared to
        // kPersonal, and the editing buttons come alive with it.
        EXPECT_EQ(CPhoneBookDlg::kPersonal, w.dlg().GetPhonebookKind());
        EXPECT_TRUE(w.dlg().IsEditable());
        EXPECT_TRUE(Enabled(w, IDC_BTN_NEW_ENTRY));
    }
}

// After every change of book the menu, the buttons and the title agree with
// the book's state, whatever the start-up options and wherever the book lies.
TEST_F(MainWindowTest, MenuButtonsAndTitleFollowEveryChangeOfBook) {
    const TempFolder networkFolder(kNetworkBase);
    const std::wstring network = networkFolder.Path();
    const std::wstring shared = network + L"\\shared.xpb";
    MakeBook(shared, true, kEntries);
    const std::wstring local = Book(L"local.xpb");
    // The action that a case carries out once the window shows its start book. For kCancelledNew
    // the book does not change, so the target is the start book itself.
    enum Step { kOpen, kSaveAs, kCancelledNew };
    struct Case {
        const char* name;
        bool readOnly;
        std::wstring start;
        Step step;
        std::wstring target;  // the book shown afterwards
        bool editable;
    };
    // The rule behind the last column: a book is editable if it lies on a local drive and the
    // start was not read-only. The read-only option outlasts a change of book, as the third and
    // sixth rows show. A cancelled New is the exception to the rule about the drive, since it
    // leaves the shared book editable.
    const Case cases[] = {
        {"open a shared book", false, local, kOpen, shared, false},
        {"open a local book after a shared one", false, shared, kOpen, local, true},
        {"open a local book, read-only start", true, shared, kOpen, local, false},
        {"save a shared book locally", false, shared, kSaveAs, folder.File(L"copy1.xpb"), true},
        {"save a local book on the network", false, local, kSaveAs, network + L"\\copy2.xpb", false},
        {"save a copy, read-only start", true, local, kSaveAs, folder.File(L"copy3.xpb"), false},
        {"cancel New on a shared book", false, shared, kCancelledNew, shared, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow w({c.start, false, c.readOnly});
        DialogAnswerer answers;
        switch (c.step) {
        case kOpen:
            answers.Queue(DialogAnswerer::ChooseFile(c.target));
            w.Command(IDM_FILE_OPEN);
            break;
        case kSaveAs:
            answers.Queue(DialogAnswerer::ChooseFile(c.target));
            w.Command(IDM_FILE_SAVE_AS);
            break;
        case kCancelledNew:
            answers.Queue(DialogAnswerer::Press(IDCANCEL));
            w.Command(IDM_FILE_NEW);
            break;
        }
        // Shows that the queued answer was used up, so the dialog really opened. For the cancelled
        // New, a command that did nothing would otherwise be hard to tell from one whose dialog
        // was cancelled.
        EXPECT_EQ(0u, answers.pending());
        EXPECT_EQ(c.target, w.dlg().GetFilePath().str());
        const std::wstring name = c.target.substr(c.target.rfind(L'\\') + 1);
        // The suffix follows the start option and not the kind of book: a book on the network,
        // opened without that option, gets a plain title.
        EXPECT_EQ(TitleFor(name.c_str(), c.readOnly ? IDS_TITLE_READONLY : 0), w.Title());
        EXPECT_EQ(c.editable, w.dlg().IsEditable());
        for (UINT command : {IDM_FILE_IMPORT, IDM_EDIT_NEW_ENTRY, IDM_EDIT_NEW_GROUP})
            EXPECT_EQ(c.editable, w.MenuEnabled(command)) << "command " << command;
        EXPECT_EQ(c.editable, Enabled(w, IDC_BTN_NEW_ENTRY));
        EXPECT_EQ(c.editable, Enabled(w, IDC_BTN_NEW_GROUP));
        // The number of selected rows is asked of the list and not assumed. Properties needs
        // exactly one and Delete at least one, so the right expectation follows whether or not the
        // list has a row selected after this change of book.
        const int selected = static_cast<int>(SendMessageW(w.item(IDC_PHONEBOOK_LIST), LVM_GETSELECTEDCOUNT, 0, 0));
        EXPECT_EQ(c.editable && selected == 1, Enabled(w, IDC_BTN_PROPERTIES)) << selected << " selected";
        EXPECT_EQ(c.editable && selected > 0, Enabled(w, IDC_BTN_DELETE)) << selected << " selected";
        EXPECT_EQ(c.editable && selected > 0, w.MenuEnabled(IDM_EDIT_DELETE)) << selected << " selected";
    }
}

// ---- Opening and converting ---------------------------------------------

TEST_F(MainWindowTest, AnOldBookIsConvertedWhenTheUserSaysYes) {
    const std::wstring old = Book(L"old.pb", false);
    DialogAnswerer answers;
    // Queued before the window exists: the question is asked inside the MainWindow constructor,
    // and by the next line it has already been answered.
    answers.Queue(DialogAnswerer::Press(IDYES));
    MainWindow w({old});
    ASSERT_EQ(1u, answers.shown().size());
    EXPECT_EQ(LoadText(IDS_CONVERT_CAPTION), answers.shown()[0].caption);
    EXPECT_EQ(TitleFor(L"old.xpb"), w.Title());
    EXPECT_EQ(folder.File(L"old.xpb"), w.dlg().GetFilePath().str());
    EXPECT_TRUE(w.dlg().GetPhonebook()->IsUnicode());
    EXPECT_EQ((Rows{L"Alice Smith", L"Bob Jones", L"Carol White", L"[Sales]"}), w.Rows());
    // Reading the old file again shows that the conversion wrote a second book beside it and left
    // the first with its entries.
    EXPECT_EQ(NamesInBook(old), NamesInBook(folder.File(L"old.xpb")));
}

TEST_F(MainWindowTest, AnOldBookStaysOpenWhenTheUserSaysNo) {
    const std::wstring old = Book(L"old.pb", false);
    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::Press(IDNO));
    MainWindow w({old});
    EXPECT_EQ(1u, answers.shown().size());
    EXPECT_EQ(TitleFor(L"old.pb", IDS_TITLE_OLD_FORMAT), w.Title());
    EXPECT_EQ(old, w.dlg().GetFilePath().str());
    // The old format by itself does not stop editing; the book merely keeps its suffix in the
    // title.
    EXPECT_TRUE(w.dlg().IsEditable());
    EXPECT_EQ(4u, w.Rows().size());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.File(L"old.xpb").c_str()));
}

TEST_F(MainWindowTest, NoConversionIsOfferedWhenTheConvertedBookExists) {
    const std::wstring old = Book(L"old.pb", false);
    // One entry under another name, so the two books can be told apart: four rows at the end mean
    // that the old book is open and not this neighbour.
    Book(L"old.xpb", true, {{L"Other", L"1"}});
    DialogAnswerer answers;
    MainWindow w({old});
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(TitleFor(L"old.pb", IDS_TITLE_OLD_FORMAT), w.Title());
    EXPECT_EQ(4u, w.Rows().size());
}

// ---- Damaged books ------------------------------------------------------------

// Makes two bytes of Bob's fax number wrong (one would be mended), so the
// engine opens the book without him.
std::string DamageBob(const std::wstring& path) {
    // Works on the whole file in memory and writes it back at the same length. The window must not
    // have the book open at this time, so the tests call this before they make one.
    std::string bytes = nvtest::ReadFileBytes(path);
    // "456" as UTF-16, low byte first. The literal is in three pieces because "\05" in one piece
    // would be read as a single octal character. The length is given because the text contains
    // zero bytes, at the first of which a plain conversion from a C string would stop.
    const std::string fax("4\0" "5\0" "6\0", 6);
    const size_t at = bytes.find(fax);
    EXPECT_NE(std::string::npos, at);
    // ASSERT cannot be used in a function that returns a value, so the failure is noted by the
    // EXPECT above and the function leaves by itself. Going on would index far outside the string.
    if (at == std::string::npos) return bytes;
    // Flips the lowest bit in the first and the third digit: 4 (0x34) becomes 5 and 6 (0x36)
    // becomes 7, so 456 turns into 557. Offset 4 is the third digit because each character takes
    // two bytes.
    bytes[at] ^= 0x01;
    bytes[at + 4] ^= 0x01;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    // The file was opened without sharing, so it has to be closed before a window can open the
    // book.
    CloseHandle(file);
    return bytes;
}

// The user's own book: told once, with the book's name and who was lost,
// and a repaired copy written beside it on Yes; the damaged file is kept.
TEST_F(MainWindowTest, ADamagedBookIsToldAndARepairedCopyWrittenOnYes) {
    const std::wstring path = Book(L"book.xpb");
    const std::string damaged = DamageBob(path);
    const std::wstring copy = folder.File(L"book.repaired.xpb");
    DialogAnswerer answers;
    // Two dialogs are expected, in this order: the report with its offer of a copy, answered Yes,
    // and the message that the copy was written.
    answers.Queue(IDYES);
    answers.Queue(IDOK);
    MainWindow w({path});
    ASSERT_EQ(2u, answers.shown().size());
    EXPECT_EQ(LoadText(IDS_DAMAGED_CAPTION), answers.shown()[0].caption);
    const std::wstring told = answers.shown()[0].text;
    EXPECT_NE(std::wstring::npos, told.find(path)) << told;
    EXPECT_NE(std::wstring::npos, told.find(L"Bob Jones")) << told;
    EXPECT_NE(std::wstring::npos, told.find(copy)) << "the copy is offered by name: " << told;
    EXPECT_EQ((Rows{L"Alice Smith", L"Carol White", L"[Sales]"}), w.Rows());
    EXPECT_EQ(CNvString::Formatted(LoadText(IDS_DAMAGED_REPAIRED).c_str(), copy.c_str()).str(),
              answers.shown()[1].text);
    EXPECT_EQ(damaged, nvtest::ReadFileBytes(path)) << "the damaged file is kept as it is";
    EXPECT_EQ((std::vector<std::wstring>{L"Alice Smith", L"Carol White", L"[Sales]"}), NamesInBook(copy));

    // Told again at the next open (the book is still damaged), and an
    // existing copy is never replaced.
    const std::string written = nvtest::ReadFileBytes(copy);
    // The same Yes now leads to the other message, IDS_DAMAGED_NOT_REPAIRED, since the copy's name
    // is taken. shown() goes on counting from the first open: entries 0 and 1 belong to that one,
    // 2 and 3 to this one.
    answers.Queue(IDYES);
    answers.Queue(IDOK);
    w.dlg().OpenPhonebook(CNvString(path.c_str()));
    ASSERT_EQ(4u, answers.shown().size());
    EXPECT_EQ(CNvString::Formatted(LoadText(IDS_DAMAGED_NOT_REPAIRED).c_str(), copy.c_str()).str(),
              answers.shown()[3].text);
    EXPECT_EQ(written, nvtest::ReadFileBytes(copy));
}

// A read-only start is only told; nothing is written.
TEST_F(MainWindowTest, ADamagedReadOnlyBookIsOnlyTold) {
    const std::wstring path = Book(L"book.xpb");
    DamageBob(path);
    DialogAnswerer answers;
    // One answer is enough, as there is no offer and so no second message about its outcome.
    answers.Queue(IDOK);
    MainWindow w({path, false, true});
    ASSERT_EQ(1u, answers.shown().size());
    const std::wstring told = answers.shown()[0].text;
    EXPECT_NE(std::wstring::npos, told.find(L"Bob Jones")) << told;
    // The copy would be called book.repaired.xpb, so the word would appear in the text if the name
    // were mentioned.
    EXPECT_EQ(std::wstring::npos, told.find(L"repaired")) << "no copy offered: " << told;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.File(L"book.repaired.xpb").c_str()));
    EXPECT_EQ(3u, w.Rows().size());
}

TEST_F(MainWindowTest, AFileThatIsNotABookLeavesThePreviousBookOpen) {
    MainWindow w({Book(L"book.xpb")});
    const std::wstring junk = folder.File(L"notes.xpb");
    HANDLE file = CreateFileW(junk.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    // 24 is the length of the text without its terminating zero.
    WriteFile(file, "this is not a phone book", 24, &written, nullptr);
    // Closed before the drop. While this handle is open nobody else can open the file, and the
    // failure would be about sharing and not about the contents.
    CloseHandle(file);

    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::Close());  // the database's own open error
    w.Drop({junk});
    ASSERT_EQ(1u, answers.shown().size());
    EXPECT_EQ(LoadText(IDS_OPEN_FAILED_CAPTION), answers.shown()[0].caption);
    // The title, the path, the rows and the right to edit are checked separately: after the failed
    // open the former book must be back completely, not just still be named in the caption.
    EXPECT_EQ(TitleFor(L"book.xpb"), w.Title());
    EXPECT_EQ(folder.File(L"book.xpb"), w.dlg().GetFilePath().str());
    EXPECT_EQ(4u, w.Rows().size());
    EXPECT_TRUE(w.dlg().IsEditable());
}

TEST_F(MainWindowTest, OneDroppedBookIsOpenedTwoAreIgnored) {
    MainWindow w({Book(L"first.xpb")});
    const std::wstring second = Book(L"second.xpb", true, {{L"Dave", L"1"}});
    DialogAnswerer answers;
    // Each of the two files is a valid book, so it is their number that makes the window ignore
    // the drop. The title still names the first book, and no message appears.
    w.Drop({second, folder.File(L"first.xpb")});
    EXPECT_EQ(TitleFor(L"first.xpb"), w.Title());
    w.Drop({second});
    EXPECT_EQ(TitleFor(L"second.xpb"), w.Title());
    EXPECT_EQ((Rows{L"Dave"}), w.Rows());
    EXPECT_TRUE(answers.shown().empty());
}

// ---- Searching, selecting, sorting, deleting ----------------------------

TEST_F(MainWindowTest, TheListFollowsTheSearchBoxButNotItsReset) {
    MainWindow w({Book(L"book.xpb")});
    // Lower case finds "Bob Jones": the search pays no heed to case.
    w.TypeSearch(L"bob");
    EXPECT_EQ((Rows{L"Bob Jones"}), w.Rows());
    w.TypeSearch(L"nobody here");
    EXPECT_TRUE(w.Rows().empty());
    w.TypeSearch(L"Bo");
    EXPECT_EQ((Rows{L"Bob Jones"}), w.Rows());

    // The window's own write into the box starts no search.
    w.dlg().ResetSearchBox();
    // Gives a search that the reset might have caused the chance to run. Without this the old rows
    // below would prove nothing.
    PumpMessages();
    EXPECT_EQ(L"", SearchBoxText(w));
    EXPECT_EQ((Rows{L"Bob Jones"}), w.Rows());

    // The box is empty already, but this time the empty text arrives as typing does, and the full
    // list comes back. What counts is who wrote into the box, not what it holds.
    w.TypeSearch(L"");
    EXPECT_EQ(4u, w.Rows().size());
}

// Refills of one list, counted by the notice that the list was emptied.
class RefillCounter {
public:
    // A hook procedure receives no pointer of the caller's, so the list and the count are static.
    // Two counters at once would therefore overwrite each other's list and count; a new one starts
    // again at 0.
    explicit RefillCounter(HWND list) {
        s_list = list;
        s_count = 0;
        // This kind of hook sees messages that are sent, which is how a list view delivers
        // WM_NOTIFY to its parent. It is limited to this thread, where the window lives.
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
    }
    ~RefillCounter() { UnhookWindowsHookEx(m_hook); }
    int count() const { return s_count; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_NOTIFY) {
            // Valid as a cast only once the message is known to be WM_NOTIFY; in other messages
            // lParam means something else. The sender is compared too, since other controls notify
            // through the same message.
            const auto* header = reinterpret_cast<const NMHDR*>(call->lParam);
            if (header->hwndFrom == s_list && header->code == LVN_DELETEALLITEMS) ++s_count;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static HWND s_list;
    static int s_count;
    HHOOK m_hook;
};
HWND RefillCounter::s_list = nullptr;
int RefillCounter::s_count = 0;

TEST_F(MainWindowTest, KeysQueuedFasterThanTheListFillsAreSearchedOnceForTheLastText) {
    MainWindow w({Book(L"book.xpb")});
    HWND box = w.item(IDC_SEARCH_BOX);
    // Keys are pairs of message and wParam, so that a case can mix typed characters with a key
    // such as Home that is no character.
    struct Case {
        const char* what;
        std::vector<std::pair<UINT, WPARAM>> keys;
        Rows expected;
    };
    const Case cases[] = {
        {"three letters", {{WM_CHAR, L'b'}, {WM_CHAR, L'o'}, {WM_CHAR, L'b'}}, {L"Bob Jones"}},
        // The last key changes nothing: the text before it is still searched.
        {"letters, then a key that moves the caret",
         {{WM_CHAR, L'c'}, {WM_CHAR, L'a'}, {WM_CHAR, L'r'}, {WM_KEYDOWN, VK_HOME}},
         {L"Carol White"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings back the full list and an empty box, so that the case before leaves nothing
        // behind.
        w.TypeSearch(L"");
        ASSERT_EQ(4u, w.Rows().size());
        // Made after the box was cleared, so the refill caused by the clearing is not counted.
        RefillCounter refills(w.item(IDC_PHONEBOOK_LIST));
        // Posted, so that the keys wait in the queue together before the first is handled. Sent
        // ones would be handled one by one, with the list free to refill in between.
        for (const auto& key : c.keys) PostMessageW(box, key.first, key.second, 1);
        // The wait ends as soon as the expected rows are there, and after five seconds at the
        // latest, so that a search that does not come gives a failure and not a hang.
        const DWORD deadline = GetTickCount() + 5000;
        while (w.Rows() != c.expected && GetTickCount() < deadline) {
            PumpMessages();
            Sleep(1);
        }
        EXPECT_EQ(c.expected, w.Rows());
        // Nothing more arrives later.
        Sleep(50);
        PumpMessages();
        // Three letters, one refill: the searches for "b" and "bo" were skipped. The check stands
        // after the extra wait so that a late second refill would be counted as well.
        EXPECT_EQ(1, refills.count());
        EXPECT_EQ(c.expected, w.Rows());
    }
}

TEST_F(MainWindowTest, ARefillLeavesAnUnchangedMenuBarAlone) {
    MainWindow w({Book(L"book.xpb")});
    // Brings the list to the state that the next search leaves it in, with Bob as the one row.
    // From here on a refill has no reason to change the menu.
    w.TypeSearch(L"b");
    // The handle of the File pop-up serves as a mark for the whole menu: the same handle later
    // means the menu was left alone, a different one that it was built anew.
    const HMENU file = GetSubMenu(GetMenu(w.hwnd()), 0);
    ASSERT_TRUE(file);
    // The refill empties the selection and selects the first row again:
    // in the end nothing in the menu changes.
    w.TypeSearch(L"bob");
    EXPECT_EQ(file, GetSubMenu(GetMenu(w.hwnd()), 0));
    EXPECT_TRUE(w.MenuEnabled(IDM_EDIT_PROPERTIES));
    // No row: Export is greyed, so the menu is built anew.
    w.TypeSearch(L"nobody here");
    EXPECT_NE(file, GetSubMenu(GetMenu(w.hwnd()), 0));
    EXPECT_FALSE(w.MenuEnabled(IDM_FILE_EXPORT));
}

// A refill empties the selection and selects the first row again; the
// buttons that follow the selection change (and repaint) only when their
// state does, as the menu bar.
TEST_F(MainWindowTest, ARefillChangesTheSelectionButtonsOnlyWhenTheirStateChanges) {
    MainWindow w({Book(L"book.xpb")});
    w.TypeSearch(L"b");
    ASSERT_TRUE(Enabled(w, IDC_BTN_PROPERTIES));
    {
        // The recorder lives just for this block, so it counts the messages of one search.
        // EnableWindow sends WM_ENABLE when the state changes; disabling the button for the
        // emptied selection and enabling it for the new one would give 2 where 0 is expected.
        SentMessages properties(w.item(IDC_BTN_PROPERTIES));
        w.TypeSearch(L"bob");
        EXPECT_EQ(0, properties.count(WM_ENABLE));
    }
    EXPECT_TRUE(Enabled(w, IDC_BTN_PROPERTIES));
    EXPECT_TRUE(Enabled(w, IDC_BTN_DELETE));
    {
        SentMessages properties(w.item(IDC_BTN_PROPERTIES));
        w.TypeSearch(L"nobody here");
        // From one row to none the state really changes, and the button must hear of it once and
        // no more.
        EXPECT_EQ(1, properties.count(WM_ENABLE));
    }
    EXPECT_FALSE(Enabled(w, IDC_BTN_PROPERTIES));
    EXPECT_FALSE(Enabled(w, IDC_BTN_DELETE));
    w.TypeSearch(L"b");
    EXPECT_TRUE(Enabled(w, IDC_BTN_PROPERTIES));
    EXPECT_TRUE(Enabled(w, IDC_BTN_DELETE));
}

// Tooltip windows made in this thread, and whether the main window was
// painted at that moment.
struct TooltipWatch {
    // The counters are static because the hook procedure has no object to work on, so one watch at
    // a time. The hook has to be in place before the window is made, or early tooltips would be
    // missed.
    TooltipWatch() {
        s_made = 0;
        s_madeBeforePainted = 0;
        m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    }
    ~TooltipWatch() { UnhookWindowsHookEx(m_hook); }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
            // The class in a creation record can be a number instead of a string. That is tested
            // first, as comparing such a value as text would read from an invalid address.
            if (!IS_INTRESOURCE(create->lpszClass) && _wcsicmp(create->lpszClass, TOOLTIPS_CLASSW) == 0) {
                ++s_made;
                // A tooltip may be created with a button or with the window itself as its parent;
                // the root of either is the main window.
                HWND main = GetAncestor(create->hwndParent, GA_ROOT);
                HWND list = GetDlgItem(main, IDC_PHONEBOOK_LIST);
                // Counts as painted when the window is visible and neither it nor the list has an
                // area waiting to be painted. The list is asked separately because a child window
                // keeps an update region of its own.
                const bool painted = main && IsWindowVisible(main) && !GetUpdateRect(main, nullptr, FALSE) && list &&
                                     !GetUpdateRect(list, nullptr, FALSE);
                if (!painted) ++s_madeBeforePainted;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static int s_made;
    static int s_madeBeforePainted;
    HHOOK m_hook;
};
int TooltipWatch::s_made = 0;
int TooltipWatch::s_madeBeforePainted = 0;

// Callback for EnumThreadWindows, which lists top-level windows; tooltips are among them even when
// they serve a control. TRUE asks for the next window.
BOOL CALLBACK CollectTooltips(HWND window, LPARAM found) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (_wcsicmp(name, TOOLTIPS_CLASSW) == 0) reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

// The text of the tool over `button`, from whichever tooltip holds it.
std::wstring TooltipTextOf(HWND button) {
    // It is not taken for granted that the buttons share one tooltip or have one each: the tools
    // of every tooltip in the thread are looked through.
    std::vector<HWND> tooltips;
    EnumThreadWindows(GetCurrentThreadId(), CollectTooltips, reinterpret_cast<LPARAM>(&tooltips));
    for (HWND tooltip : tooltips) {
        const int count = static_cast<int>(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[260] = {};
            TOOLINFOW info = {};
            // The size tells the control which version of the structure it is given, and has to be
            // set before the message is sent. The text is copied into the buffer that lpszText
            // points to.
            info.cbSize = sizeof(info);
            info.lpszText = text;
            if (SendMessageW(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&info)) && info.hwnd == button)
                return text;
        }
    }
    // An answer that no resource text is likely to equal, so that the failed comparison says what
    // is wrong.
    return L"(no tooltip)";
}

// A tooltip is a window of its own; the four are made once the window has
// been shown and painted, and each button then shows its text.
TEST_F(MainWindowTest, TheToolButtonsGetTheirTooltipsOnceTheWindowIsPainted) {
    // Comes before the window so that tooltips made during its construction are counted too; those
    // are the ones that would be too early.
    TooltipWatch watch;
    MainWindow w({Book(L"book.xpb")});
    const DWORD deadline = GetTickCount() + 5000;
    // The tooltips arrive through messages after the window is shown, so the loop keeps pumping
    // until there are four, for five seconds at most.
    while (TooltipWatch::s_made < 4 && GetTickCount() < deadline) {
        PumpMessages();
        Sleep(1);
    }
    EXPECT_EQ(4, TooltipWatch::s_made);
    EXPECT_EQ(0, TooltipWatch::s_madeBeforePainted);
    const struct {
        int button;
        UINT text;
    } tips[] = {{IDC_BTN_PROPERTIES, IDS_TIP_PROPERTIES},
                {IDC_BTN_NEW_ENTRY, IDS_TIP_NEW_ENTRY},
                {IDC_BTN_NEW_GROUP, IDS_TIP_NEW_GROUP},
                {IDC_BTN_DELETE, IDS_TIP_DELETE}};
    for (const auto& tip : tips) EXPECT_EQ(LoadText(tip.text), TooltipTextOf(w.item(tip.button))) << tip.button;
}

// Typing in the list moves to the next row whose name starts with the
// typed text; the list holds no rows of its own, so the window answers.
TEST_F(MainWindowTest, TypingInTheListFindsARowByItsName) {
    MainWindow w({Book(L"book.xpb")});
    // `start` is the row at which the search begins and `row` the one it should find. "a" from row
    // 1 passes Bob, Carol and the group, then wraps round to Alice in row 0. "[sa" shows that a
    // group is found by its displayed name, bracket included, and -1 stands for no match.
    const struct {
        const wchar_t* typed;
        int start;
        int row;
    } cases[] = {{L"car", 0, 2}, {L"B", 0, 1}, {L"a", 1, 0}, {L"[sa", 0, 3}, {L"zz", 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << " from " << c.start);
        LVFINDINFOW find = {};
        find.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
        find.psz = c.typed;
        // The message takes the row before the first one to be searched, hence start - 1; -1 means
        // from the top.
        EXPECT_EQ(c.row, static_cast<int>(SendMessageW(w.item(IDC_PHONEBOOK_LIST), LVM_FINDITEMW, c.start - 1,
                                                       reinterpret_cast<LPARAM>(&find))));
    }
}

TEST_F(MainWindowTest, TwoSelectedRowsCanBeDeletedButHaveNoProperties) {
    const std::wstring book = Book(L"book.xpb");
    MainWindow w({book});
    w.SelectRows({0});
    EXPECT_TRUE(Enabled(w, IDC_BTN_PROPERTIES));
    EXPECT_TRUE(w.MenuEnabled(IDM_EDIT_PROPERTIES));
    w.SelectRows({0, 2});
    EXPECT_TRUE(Enabled(w, IDC_BTN_DELETE));
    EXPECT_FALSE(Enabled(w, IDC_BTN_PROPERTIES));
    EXPECT_TRUE(w.MenuEnabled(IDM_EDIT_DELETE));
    EXPECT_FALSE(w.MenuEnabled(IDM_EDIT_PROPERTIES));

    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::Press(IDOK));  // the database asks
    // This time the command comes from the tool button; the other deletions in this file use the
    // menu command.
    w.Command(IDC_BTN_DELETE, BN_CLICKED);
    EXPECT_EQ(1u, answers.shown().size());
    // Rows 0 and 2 were Alice and Carol. Both the list and the file on disk are checked, since
    // either could be changed without the other.
    EXPECT_EQ((Rows{L"Bob Jones", L"[Sales]"}), w.Rows());
    EXPECT_EQ((Rows{L"Bob Jones", L"[Sales]"}), NamesInBook(book));
    // The selected rows are gone and no other row has taken their place in the selection, so there
    // is nothing left to delete.
    EXPECT_FALSE(w.MenuEnabled(IDM_EDIT_DELETE));
    EXPECT_FALSE(Enabled(w, IDC_BTN_DELETE));
}

TEST_F(MainWindowTest, DeleteIsRefusedWhileItsMenuItemIsGreyed) {
    const std::wstring book = Book(L"book.xpb");
    MainWindow w({book});
    DialogAnswerer answers;
    // Nothing is selected after start-up, so the window has to drop the command without even
    // asking its question.
    w.Command(IDM_EDIT_DELETE, 1);  // Ctrl+D with nothing selected
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(4u, NamesInBook(book).size());
}

// A key reaches a command whose menu item is greyed: it opens nothing (an
// entry dialog over no row, or an editable dialog over a book that cannot be
// changed).
TEST_F(MainWindowTest, KeysForGreyedCommandsOpenNoDialog) {
    const TempFolder network(kNetworkBase);
    const std::wstring shared = network.File(L"book.xpb");
    MakeBook(shared, true, kEntries);
    const std::wstring local = Book(L"book.xpb");
    struct Case {
        const char* what;
        std::wstring book;
        bool readOnly;
        std::vector<int> selected;
        UINT command;
    } cases[] = {
        {"Ctrl+E, no row", local, false, {}, IDM_EDIT_PROPERTIES},
        {"Ctrl+E, two rows", local, false, {0, 1}, IDM_EDIT_PROPERTIES},
        {"Ctrl+R, read-only start", local, true, {0}, IDM_EDIT_NEW_ENTRY},
        {"Ctrl+G, read-only start", local, true, {0}, IDM_EDIT_NEW_GROUP},
        {"Ctrl+R, shared book", shared, false, {0}, IDM_EDIT_NEW_ENTRY},
        {"Ctrl+G, shared book", shared, false, {0}, IDM_EDIT_NEW_GROUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindow w({c.book, false, c.readOnly});
        w.SelectRows(c.selected);
        // Makes sure that the case really is about a greyed command; with an enabled one the check
        // below would say nothing.
        ASSERT_FALSE(w.MenuEnabled(c.command));
        DialogAnswerer answers;
        w.Command(c.command, 1);
        EXPECT_EQ(0u, answers.shown().size()) << "a dialog was opened";
    }
}

TEST_F(MainWindowTest, ColumnClicksSortAscendingThenDescending) {
    MainWindow w({Book(L"book.xpb")});
    w.ClickColumn(1);  // fax numbers; the group has none
    // The group has an empty number, which sorts before 123.
    EXPECT_EQ((Rows{L"[Sales]", L"Alice Smith", L"Bob Jones", L"Carol White"}), w.Rows());
    w.ClickColumn(1);
    EXPECT_EQ((Rows{L"Carol White", L"Bob Jones", L"Alice Smith", L"[Sales]"}), w.Rows());
    // Column 0 was sorted ascending at start-up, so it goes descending next.
    w.ClickColumn(0);
    EXPECT_EQ((Rows{L"[Sales]", L"Carol White", L"Bob Jones", L"Alice Smith"}), w.Rows());
}

// ---- Layout and size ----------------------------------------------------

// Rectangle of a control in its parent's client coordinates.
RECT Placed(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // Converts both corners in one call. With a count of 2 the system treats them as a rectangle,
    // so in a mirrored parent left stays smaller than right; the About box test relies on this for
    // its right-to-left pass.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Gives a rectangle as "(12,44)-(300,200)", left and top first, for the messages of failed checks.
std::wstring Show(const RECT& r) {
    return L"(" + std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L")-(" + std::to_wstring(r.right) + L"," +
           std::to_wstring(r.bottom) + L")";
}

// Every direct child of the window: search box, list and tool buttons.
std::vector<HWND> Children(HWND window) {
    std::vector<HWND> children;
    // Walks from the first child to the last in stacking order, one level deep. IDs play no part,
    // so a control that the tests do not name is covered too.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// The rectangles come in the stacking order of the children. Two lists can be compared entry by
// entry as long as that order has not changed in between.
std::vector<RECT> ChildRects(HWND window) {
    std::vector<RECT> rects;
    for (HWND child : Children(window)) rects.push_back(Placed(child));
    return rects;
}

void ExpectSameRects(const std::vector<RECT>& expected, const std::vector<RECT>& actual) {
    // The loop indexes both lists with one counter, so their lengths must agree. A failed ASSERT
    // leaves this helper and not the test that called it.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(EqualRect(&expected[i], &actual[i]))
            << "child " << i << ": " << Show(expected[i]) << " became " << Show(actual[i]);
}

// No two children overlap, and the band of search box and buttons stands
// above the list.
void ExpectNothingOverlaps(const MainWindow& w) {
    const std::vector<HWND> children = Children(w.hwnd());
    for (size_t i = 0; i < children.size(); ++i) {
        // Starting at i + 1 takes each pair once and no child with itself.
        for (size_t j = i + 1; j < children.size(); ++j) {
            const RECT a = Placed(children[i]), b = Placed(children[j]);
            RECT both;
            // Right and bottom are the first pixels outside a rectangle, so controls that merely
            // touch do not intersect and are accepted.
            EXPECT_FALSE(IntersectRect(&both, &a, &b)) << GetDlgCtrlID(children[i]) << " " << Show(a) << " overlaps "
                                                       << GetDlgCtrlID(children[j]) << " " << Show(b);
        }
    }
    const RECT list = Placed(w.item(IDC_PHONEBOOK_LIST));
    for (int control : {IDC_SEARCH_BOX, IDC_BTN_PROPERTIES, IDC_BTN_DELETE})
        EXPECT_LE(Placed(w.item(control)).bottom, list.top) << control;
}

TEST_F(MainWindowTest, LayoutPlacesTheListAndButtonsFromTheClientSize) {
    MainWindow w({Book(L"book.xpb")});
    // This is the outer size. The expected places are worked out from the client area, because the
    // thickness of the frame is up to the system.
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    RECT client;
    GetClientRect(w.hwnd(), &client);
    const RECT list = Placed(w.item(IDC_PHONEBOOK_LIST));
    EXPECT_EQ(12, list.left);
    EXPECT_EQ(44, list.top);
    // 24 is the margin of 12 on both sides; the 56 below is the 44 above the list and another 12
    // under it.
    EXPECT_EQ(client.right - 24, list.right - list.left);
    EXPECT_EQ(client.bottom - 56, list.bottom - list.top);
    // The buttons, a pixel apart, end where the list ends.
    const int buttons[] = {IDC_BTN_PROPERTIES, IDC_BTN_NEW_ENTRY, IDC_BTN_NEW_GROUP, IDC_BTN_DELETE};
    for (int i = 0; i < 4; ++i) {
        const RECT b = Placed(w.item(buttons[i]));
        // Four buttons of 23 and three gaps of 1 make 95. The left edges lie 95, 71, 47 and 23
        // before the end of the list, so the last button ends exactly there.
        EXPECT_EQ(list.right - 95 + 24 * i, b.left) << i;
        EXPECT_EQ(8, b.top);
        EXPECT_EQ(23, b.right - b.left);
        EXPECT_EQ(23, b.bottom - b.top);
    }
    EXPECT_EQ(list.right, Placed(w.item(IDC_BTN_DELETE)).right);
    ExpectNothingOverlaps(w);
    MINMAXINFO info = {};
    SendMessageW(w.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(580, info.ptMinTrackSize.x);
    EXPECT_EQ(362, info.ptMinTrackSize.y);
}

TEST_F(MainWindowTest, NeitherShowingNorTheFirstResizeMovesWhatTheStartPlaced) {
    // Once with the template's size and once with a remembered one.
    for (bool remembered : {false, true}) {
        SCOPED_TRACE(remembered ? "remembered size" : "template size");
        // Written before the dialog is created, which is when the remembered size is read. The
        // first pass finds no key, as SetUp has deleted it.
        if (remembered) WriteWindowSize(RegistryKey().c_str(), 760, 480);
        // Made as WinMain makes it, and looked at before it is shown: the
        // system may send a size when the window first shows, which would
        // hide a start that skipped the layout.
        CPhoneBookDlg dlg;
        dlg.SetStartupOptions(CNvString(Book(remembered ? L"second.xpb" : L"first.xpb").c_str()), false, false);
        HWND window = dlg.Create(nullptr);
        ASSERT_NE(nullptr, window);
        // Taken between creation and showing; it is the reference for both comparisons below.
        const std::vector<RECT> atStart = ChildRects(window);
        {
            // Showing tells the size the window already had: nothing is
            // placed again (each placing lays the list out anew).
            SentMessages list(GetDlgItem(window, IDC_PHONEBOOK_LIST));
            ShowWindow(window, SW_SHOW);
            PumpMessages();
            // Moving or resizing the list through SetWindowPos would send it this message, even if
            // it ended up where it was before.
            EXPECT_EQ(0, list.count(WM_WINDOWPOSCHANGING));
        }
        ExpectSameRects(atStart, ChildRects(window));
        RECT outer;
        GetWindowRect(window, &outer);
        const int width = outer.right - outer.left, height = outer.bottom - outer.top;
        // Larger by 120 by 80 and then back again. A layout that adds up differences, or starts
        // from other margins than the creation did, would not return to the same places.
        SetWindowPos(window, nullptr, 0, 0, width + 120, height + 80, SWP_NOMOVE | SWP_NOZORDER);
        PumpMessages();
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        PumpMessages();
        ExpectSameRects(atStart, ChildRects(window));
    }
}

TEST_F(MainWindowTest, TheLayoutScalesWithTheDpi) {
    MainWindow w({Book(L"book.xpb")});
    PumpMessages();
    // The numbers measured next are the base that the scaled ones are compared with, so with a
    // different starting DPI the rest would be meaningless.
    ASSERT_EQ(96u, w.dlg().GetDpi()) << "the tests expect a 96 DPI screen";
    const std::vector<RECT> at96 = ChildRects(w.hwnd());
    const RECT image96 = w.dlg().GetToolButton(0).GetImageRect();
    RECT window;
    GetWindowRect(w.hwnd(), &window);

    const int buttons[] = {IDC_BTN_PROPERTIES, IDC_BTN_NEW_ENTRY, IDC_BTN_NEW_GROUP, IDC_BTN_DELETE};
    // Ends at 96, so that scaling down is tried as well and the window can be compared with its
    // beginning.
    for (UINT dpi : {144u, 192u, 96u}) {
        SCOPED_TRACE(dpi);
        // MulDiv rounds to the nearest whole number: a button of 23 becomes 35 at 144 DPI (34.5
        // rounded up) and 46 at 192.
        auto scaled = [dpi](int value) { return MulDiv(value, static_cast<int>(dpi), 96); };
        // Where the system would put the window on a monitor of this DPI.
        RECT suggested = {window.left, window.top, window.left + scaled(600), window.top + scaled(400)};
        // The message carries the new DPI in both halves of wParam and the proposed window
        // rectangle in lParam, as the system sends it when a window changes monitors.
        SendMessageW(w.hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        PumpMessages();
        EXPECT_EQ(dpi, w.dlg().GetDpi());

        // The window's final size is the system's (under Wine it may end at
        // the smallest size this DPI allows); the layout follows it.
        ExpectNothingOverlaps(w);
        RECT client;
        GetClientRect(w.hwnd(), &client);
        const RECT list = Placed(w.item(IDC_PHONEBOOK_LIST));
        EXPECT_EQ(scaled(12), list.left);
        EXPECT_EQ(scaled(44), list.top);
        // The list does not get narrower than 549 scaled units, however small the client area is.
        // At 144 DPI that lower limit is 824 pixels.
        EXPECT_EQ(std::max(static_cast<int>(client.right) - scaled(24), scaled(549)), list.right - list.left);
        for (int i = 0; i < 4; ++i) {
            const RECT b = Placed(w.item(buttons[i]));
            EXPECT_EQ(scaled(23), b.right - b.left) << i;
            EXPECT_EQ(scaled(23), b.bottom - b.top) << i;
            // The picture grows with its button and stays inside it.
            const RECT image = w.dlg().GetToolButton(i).GetImageRect();
            const RECT inside = {0, 0, b.right - b.left, b.bottom - b.top};
            RECT common;
            IntersectRect(&common, &image, &inside);
            // If the part that picture and button have in common is the picture itself, the
            // picture lies wholly inside.
            EXPECT_TRUE(EqualRect(&common, &image)) << i << ": picture " << Show(image) << " in " << Show(inside);
            // One pixel of difference is allowed for rounding, since the size of the picture at 96
            // DPI is itself a whole number.
            EXPECT_NEAR(scaled(image96.right - image96.left), image.right - image.left, 1) << i;
            EXPECT_NEAR(scaled(image96.bottom - image96.top), image.bottom - image.top, 1) << i;
        }
        MINMAXINFO info = {};
        SendMessageW(w.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(scaled(580), info.ptMinTrackSize.x);
        EXPECT_EQ(scaled(362), info.ptMinTrackSize.y);
    }
    // Back at 96 DPI and its size, the window is as it started.
    SetWindowPos(w.hwnd(), nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    ExpectSameRects(at96, ChildRects(w.hwnd()));
}

TEST_F(MainWindowTest, TheColumnsFillTheListWithNothingToScrollSideways) {
    std::vector<std::wstring> names;
    // Counting from 1000 gives every name four digits, so a search for "entry 1999" can match just
    // one of them.
    for (int i = 0; i < 1000; ++i) names.push_back(L"Entry " + std::to_wstring(1000 + i));
    std::vector<BookEntry> entries;
    // The names are complete before the first c_str() is taken; adding to the vector afterwards
    // could move the strings and leave pointers dangling.
    for (const std::wstring& name : names) entries.push_back({name.c_str(), L"123"});
    MainWindow w({Book(L"full.xpb", true, entries)});
    PumpMessages();
    HWND list = w.item(IDC_PHONEBOOK_LIST);

    // Run after each change of size or number of rows. The vertical scroll bar takes its width
    // from the client area, so the columns have to be fitted anew whenever it comes or goes.
    auto expectFitted = [&](const char* when, bool rowsOverflow) {
        SCOPED_TRACE(when);
        UpdateWindow(w.hwnd());
        const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
        EXPECT_EQ(rowsOverflow, (style & WS_VSCROLL) != 0);
        EXPECT_EQ(0, style & WS_HSCROLL) << "a horizontal scroll bar is shown";
        SCROLLINFO info = {sizeof(info), SIF_ALL};
        // The call can fail when the list has no horizontal scroll bar, and then there is nothing
        // to check. Otherwise the whole range has to fit on one page.
        if (GetScrollInfo(list, SB_HORZ, &info))
            EXPECT_LE(info.nMax - info.nMin + 1, static_cast<int>(info.nPage)) << "there is something to scroll";
        // The columns end at the client's right edge: no gap after the last
        // one, where the header would draw an empty piece.
        RECT client;
        GetClientRect(list, &client);
        int total = 0;
        for (int column = 0; column < 6; ++column)
            total += static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
        // The client rectangle starts at 0, so its right edge is the width that the six columns
        // have to add up to: one pixel less leaves a gap, one more makes the list scroll.
        EXPECT_EQ(client.right, total);
    };
    ASSERT_EQ(1000, ListView_GetItemCount(list));
    expectFitted("1000 rows", true);
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 853, 517, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    expectFitted("1000 rows, resized", true);
    w.TypeSearch(L"entry 1999");
    ASSERT_EQ(1, ListView_GetItemCount(list));
    // With a single row the vertical bar disappears and the client area grows, so widths fitted to
    // 1000 rows would now end too early.
    expectFitted("one row", false);
    w.TypeSearch(L"");
    expectFitted("all rows again", true);
}

TEST_F(MainWindowTest, AMaximisedWindowFillsTheWorkAreaWithItsCaptionShown) {
    MainWindow w({});
    ShowWindow(w.hwnd(), SW_MAXIMIZE);
    PumpMessages();
    MONITORINFO monitor = {sizeof(monitor)};
    GetMonitorInfoW(MonitorFromWindow(w.hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;
    TITLEBARINFO title = {sizeof(title)};
    ASSERT_TRUE(GetTitleBarInfo(w.hwnd(), &title));
    EXPECT_GE(title.rcTitleBar.top, work.top) << "the caption starts above the work area";
    EXPECT_GT(title.rcTitleBar.bottom, title.rcTitleBar.top);
    RECT window, client;
    GetWindowRect(w.hwnd(), &window);
    GetClientRect(w.hwnd(), &client);
    // The client rectangle is turned into screen coordinates, in which the work area, the window
    // and the title bar are already given.
    MapWindowPoints(w.hwnd(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    // The frame may stand outside; the window covers the work area, its
    // client area stays inside it.
    EXPECT_LE(window.left, work.left);
    EXPECT_GE(window.right, work.right);
    EXPECT_GE(window.bottom, work.bottom);
    EXPECT_GE(client.left, work.left);
    EXPECT_LE(client.right, work.right);
    EXPECT_LE(client.bottom, work.bottom);
    // The client area begins below the top of the caption, so the caption has not been covered by
    // it.
    EXPECT_GT(client.top, title.rcTitleBar.top);
}

TEST(WindowSize, SmallRememberedSizesAreRaised) {
    struct Case {
        DWORD width, height, expectedWidth, expectedHeight;
    };
    // Width and height are raised independently: 800 by 100 keeps its width and gets the height
    // 239. The pairs 548 by 238 and 549 by 239 lie on either side of the limit.
    const Case cases[] = {
        {100, 100, 549, 239},
        {548, 238, 549, 239},
        {549, 239, 549, 239},
        {800, 100, 800, 239},
        {100, 700, 549, 700},
        // Compared as unsigned numbers: a "negative" size is large.
        {0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        // Copies, because the function changes the values it is given in place.
        DWORD w = c.width, h = c.height;
        ClampToMinimumWindowSize(&w, &h);
        EXPECT_EQ(c.expectedWidth, w);
        EXPECT_EQ(c.expectedHeight, h);
    }
}

// The size with frame and caption, which is also what is remembered in the registry.
SIZE OuterSize(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

TEST_F(MainWindowTest, TheRememberedSizeIsUsedOnlyWhenBothValuesExist) {
    SIZE templateSize;
    {
        // Measured while the key does not exist, so this is the size a window has when nothing is
        // remembered.
        MainWindow w({});
        templateSize = OuterSize(w.hwnd());
    }
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, RegistryKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    const DWORD width = 733;
    // Only the width is there now. The next window must ignore it and not combine 733 with the
    // template's height.
    RegSetValueExW(key, L"InitSize_X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), 4);
    {
        MainWindow w({});
        EXPECT_EQ(templateSize.cx, OuterSize(w.hwnd()).cx);
        EXPECT_EQ(templateSize.cy, OuterSize(w.hwnd()).cy);
    }
    const DWORD height = 455;
    RegSetValueExW(key, L"InitSize_Y", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&height), 4);
    RegCloseKey(key);
    {
        MainWindow w({});
        EXPECT_EQ(733, OuterSize(w.hwnd()).cx);
        EXPECT_EQ(455, OuterSize(w.hwnd()).cy);
    }
}

TEST_F(MainWindowTest, ClosingWritesTheSizeEndsTheLoopAndReleasesTheBook) {
    const std::wstring book = Book(L"book.xpb");
    MainWindow w({book});
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 640, 420, SWP_NOMOVE | SWP_NOZORDER);
    w.Command(IDM_FILE_EXIT);
    EXPECT_TRUE(w.ownerClosed());
    // Closing lets go of the book and the list although the dialog object is still alive, so code
    // that runs after this point has to cope with null for both.
    EXPECT_EQ(nullptr, w.dlg().GetPhonebook());
    EXPECT_EQ(nullptr, w.dlg().GetListControl());
    DWORD width = 0, height = 0;
    ASSERT_TRUE(ReadWindowSize(RegistryKey().c_str(), &width, &height));
    EXPECT_EQ(640u, width);
    EXPECT_EQ(420u, height);
    // The book is closed: it can be opened for writing again.
    EXPECT_EQ(4u, NamesInBook(book).size());
    // Messages that still arrive touch nothing.
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    // There is no check after this: the test passes if these messages are handled without touching
    // the book and the list that are gone.
    w.TypeSearch(L"x");
}

TEST_F(MainWindowTest, AMinimisedOrMaximisedWindowRemembersItsRestoredSize) {
    for (int show : {SW_MINIMIZE, SW_MAXIMIZE}) {
        SCOPED_TRACE(show == SW_MINIMIZE ? "minimised" : "maximised");
        MainWindow w({});
        SetWindowPos(w.hwnd(), nullptr, 0, 0, 640, 420, SWP_NOMOVE | SWP_NOZORDER);
        ShowWindow(w.hwnd(), show);
        PumpMessages();
        // Proves that the current size is no longer 640 by 420. Had it stayed so, a window that
        // saved its current size instead of the restored one would pass as well.
        ASSERT_NE(640, OuterSize(w.hwnd()).cx) << "the window did not change its size";
        w.Command(IDM_FILE_EXIT);
        DWORD width = 0, height = 0;
        ASSERT_TRUE(ReadWindowSize(RegistryKey().c_str(), &width, &height));
        EXPECT_EQ(640u, width);
        EXPECT_EQ(420u, height);
    }
}

// ---- New, Open, Save as -------------------------------------------------

TEST_F(MainWindowTest, NewCreatesAnEmptyBookAndOpensIt) {
    MainWindow w({Book(L"book.xpb")});
    // Leaves a filter in place, so that the empty search box checked further down is the work of
    // New.
    w.TypeSearch(L"bob");
    const std::wstring created = folder.File(L"new.xpb");
    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::ChooseFile(created));
    w.Command(IDM_FILE_NEW);
    ASSERT_EQ(1u, answers.shown().size());
    EXPECT_EQ(LoadText(IDS_TITLE_NEW_PHONEBOOK), answers.shown()[0].caption);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(created.c_str()));
    EXPECT_EQ(created, w.dlg().GetFilePath().str());
    EXPECT_EQ(TitleFor(L"new.xpb"), w.Title());
    EXPECT_TRUE(w.Rows().empty());
    EXPECT_EQ(L"", SearchBoxText(w));
    EXPECT_TRUE(w.MenuEnabled(IDM_EDIT_NEW_ENTRY));
    EXPECT_FALSE(w.MenuEnabled(IDM_FILE_EXPORT));  // nothing to export yet
}

TEST_F(MainWindowTest, CancellingNewKeepsTheBookAndItsList) {
    const std::wstring book = Book(L"book.xpb");
    MainWindow w({book});
    w.TypeSearch(L"bob");
    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::Press(IDCANCEL));
    w.Command(IDM_FILE_NEW);
    EXPECT_EQ(1u, answers.shown().size());
    EXPECT_EQ(book, w.dlg().GetFilePath().str());
    EXPECT_EQ(TitleFor(L"book.xpb"), w.Title());
    EXPECT_EQ((Rows{L"Bob Jones"}), w.Rows());
    // The box is cleared before the file dialog has been answered with anything useful, and the
    // list is left filtered by "bob": the same state that ResetSearchBox leaves behind.
    EXPECT_EQ(L"", SearchBoxText(w));
}

TEST_F(MainWindowTest, OpenShowsTheChosenBook) {
    MainWindow w({});
    const std::wstring book = Book(L"book.xpb");
    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::ChooseFile(book));
    // Called directly for its result: true when a book was opened, false when the user cancelled,
    // as the second call below shows.
    EXPECT_TRUE(w.dlg().OnOpen());
    EXPECT_EQ(TitleFor(L"book.xpb"), w.Title());
    EXPECT_EQ(4u, w.Rows().size());
    EXPECT_TRUE(Enabled(w, IDC_BTN_NEW_ENTRY));
    EXPECT_TRUE(w.MenuEnabled(IDM_FILE_SAVE_AS));

    answers.Queue(DialogAnswerer::Press(IDCANCEL));
    EXPECT_FALSE(w.dlg().OnOpen());
    EXPECT_EQ(TitleFor(L"book.xpb"), w.Title());
}

// A file dialog's answer that records the folder it shows, then cancels.
DialogAnswerer::Answer RecordFolderAndCancel(std::wstring* folder) {
    // Keeps the caller's pointer, so the string has to live until the dialog has been answered.
    return [folder](HWND dialog) {
        wchar_t path[MAX_PATH] = {};
        SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
        *folder = path;
        // Posted and not sent, so that this answer has returned before the dialog begins to close.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
}

TEST_F(MainWindowTest, FileDialogsStartInTheOpenBooksFolder) {
    // A folder below the fixture's own, which a dialog is unlikely to show unless it has been
    // pointed there.
    const std::wstring books = folder.File(L"books");
    CreateDirectoryW(books.c_str(), nullptr);
    const std::wstring book = books + L"\\team.xpb";
    MakeBook(book, true, kEntries);
    MainWindow w({book});
    for (UINT command : {IDM_FILE_NEW, IDM_FILE_OPEN, IDM_FILE_SAVE_AS}) {
        SCOPED_TRACE(command);
        // Declared before the answerer, so it outlives the answer that writes into it.
        std::wstring shown;
        DialogAnswerer answers;
        answers.Queue(RecordFolderAndCancel(&shown));
        w.Command(command);
        ASSERT_EQ(1u, answers.shown().size());
        // Compared without regard to case, as Windows does with paths.
        EXPECT_EQ(0, _wcsicmp(books.c_str(), shown.c_str()))
            << "shown: " << CNvString(shown.c_str()).GetAsMultiByte().data();
        EXPECT_EQ(book, w.dlg().GetFilePath().str());
    }
}

TEST_F(MainWindowTest, OpeningAnotherBookClearsTheSearch) {
    MainWindow w({Book(L"first.xpb")});
    const std::wstring second = Book(L"second.xpb", true, {{L"Dave Brown", L"1"}, {L"Bob Marley", L"2"}});
    // "carol" matches nobody in the second book. If the filter survived the change of book, the
    // list would be empty.
    w.TypeSearch(L"carol");
    EXPECT_EQ((Rows{L"Carol White"}), w.Rows());
    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::ChooseFile(second));
    EXPECT_TRUE(w.dlg().OnOpen());
    EXPECT_EQ(L"", SearchBoxText(w));
    EXPECT_EQ((Rows{L"Bob Marley", L"Dave Brown"}), w.Rows());
    // The box and the list go on together.
    w.TypeSearch(L"dave");
    EXPECT_EQ((Rows{L"Dave Brown"}), w.Rows());
}

TEST_F(MainWindowTest, SaveAsOpensTheCopy) {
    const std::wstring book = Book(L"book.xpb");
    MainWindow w({book});
    const std::wstring copy = folder.File(L"copy.xpb");
    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::ChooseFile(copy));
    w.Command(IDM_FILE_SAVE_AS);
    ASSERT_EQ(1u, answers.shown().size());
    EXPECT_EQ(copy, w.dlg().GetFilePath().str());
    EXPECT_EQ(TitleFor(L"copy.xpb"), w.Title());
    EXPECT_EQ(4u, w.Rows().size());
    EXPECT_EQ(NamesInBook(book), NamesInBook(copy));

    // Changes now go to the copy only.
    DialogAnswerer confirm;
    confirm.Queue(DialogAnswerer::Press(IDOK));
    w.SelectRows({0});
    w.Command(IDM_EDIT_DELETE);
    // The deletion reaches the copy, 3 of 4 left, while the original keeps its 4: the window works
    // on the new file and no longer on the old one.
    EXPECT_EQ(3u, NamesInBook(copy).size());
    EXPECT_EQ(4u, NamesInBook(book).size());
}

TEST_F(MainWindowTest, AFailedSaveAsShowsTheSystemsReasonAndReopensTheBook) {
    const std::wstring book = Book(L"book.xpb");
    MainWindow w({book});
    const std::wstring target = folder.File(L"locked.xpb");
    // Another program holds the target open without sharing it.
    HANDLE locked = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, locked);

    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::ChooseFile(target));
    answers.Queue(DialogAnswerer::Press(IDYES));  // replace the existing file?
    answers.Queue(DialogAnswerer::Press(IDOK));   // the error
    w.Command(IDM_FILE_SAVE_AS);
    // Held until the command has returned; released sooner, the target could be written and there
    // would be no error to show.
    CloseHandle(locked);

    ASSERT_EQ(3u, answers.shown().size());
    wchar_t* reason = nullptr;
    // The system allocates the buffer and stores its address in `reason`, which is why the address
    // of the pointer is passed in place of a buffer. The text is fetched at run time because it
    // depends on the language of the system.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_SHARING_VIOLATION, 0, reinterpret_cast<wchar_t*>(&reason), 0, nullptr);
    ASSERT_NE(nullptr, reason);
    // The system's sentence as it stands, without the line break it ends in.
    std::wstring expected(reason);
    // The text has been copied by now, and a buffer allocated by FormatMessage has to be freed
    // with LocalFree.
    LocalFree(reason);
    while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r')) expected.pop_back();
    EXPECT_EQ(expected, answers.shown()[2].text);

    EXPECT_EQ(book, w.dlg().GetFilePath().str());
    EXPECT_EQ(TitleFor(L"book.xpb"), w.Title());
    EXPECT_EQ(4u, w.Rows().size());
    // After the failed save the first book must be open again and usable, not merely still named
    // in the title.
    EXPECT_TRUE(w.dlg().GetPhonebook()->IsOpen());
}

// ---- Books replaced, converted and reopened -----------------------------

TEST_F(MainWindowTest, NewAsksBeforeItReplacesAnExistingBook) {
    const std::wstring book = Book(L"book.xpb");
    // The contents before the test. The No below must leave the file byte for byte the same, which
    // a list of names alone would not prove.
    const std::string before = nvtest::ReadFileBytes(book);
    ASSERT_FALSE(before.empty());
    MainWindow w({book});
    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::ChooseFile(book));
    answers.Queue(DialogAnswerer::Press(IDYES));  // the file dialog's own question
    answers.Queue(DialogAnswerer::Press(IDNO));   // the window's
    w.Command(IDM_FILE_NEW);
    ASSERT_EQ(3u, answers.shown().size());
    EXPECT_EQ(LoadText(IDS_TITLE_NEW_PHONEBOOK), answers.shown()[2].caption);
    // The window's own question names the file that would be lost.
    EXPECT_NE(std::wstring::npos, answers.shown()[2].text.find(book));
    EXPECT_EQ(before, nvtest::ReadFileBytes(book));
    EXPECT_EQ(book, w.dlg().GetFilePath().str());
    EXPECT_EQ(4u, w.Rows().size());

    // Yes to both questions: the book is replaced by an empty one.
    answers.Queue(DialogAnswerer::ChooseFile(book));
    answers.Queue(DialogAnswerer::Press(IDYES));
    answers.Queue(DialogAnswerer::Press(IDYES));
    w.Command(IDM_FILE_NEW);
    // Three dialogs for the refused attempt and three for this one: the file dialog, its question
    // and the window's.
    EXPECT_EQ(6u, answers.shown().size());
    EXPECT_TRUE(w.Rows().empty());
    EXPECT_TRUE(NamesInBook(book).empty());
}

TEST_F(MainWindowTest, NewGivesANameWithoutExtensionTheBookExtension) {
    MainWindow w({});
    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::ChooseFile(folder.File(L"fresh")));
    w.Command(IDM_FILE_NEW);
    EXPECT_EQ(1u, answers.shown().size());
    EXPECT_EQ(folder.File(L"fresh.xpb"), w.dlg().GetFilePath().str());
    EXPECT_EQ(TitleFor(L"fresh.xpb"), w.Title());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.File(L"fresh.xpb").c_str()));
    // Nothing was written under the bare name; the extension was added before the file was
    // created.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.File(L"fresh").c_str()));
}

// A full stop in a folder's name is not the book's extension: the window
// shows, and later looks for, the book the conversion wrote.
TEST_F(MainWindowTest, AConvertedBookIsTheOneTheConversionWrote) {
    const std::wstring dotted = folder.File(L"my.books");
    CreateDirectoryW(dotted.c_str(), nullptr);
    // The name has no extension, so the last full stop in the path is the one in "my.books".
    // Cutting there would give "my.xpb" in the folder above, and the test checks below that no
    // such file exists.
    const std::wstring old = dotted + L"\\team";
    MakeBook(old, false, kEntries);
    {
        DialogAnswerer answers;
        answers.Queue(DialogAnswerer::Press(IDYES));
        MainWindow w({old});
        ASSERT_EQ(1u, answers.shown().size());
        EXPECT_EQ(dotted + L"\\team.xpb", w.dlg().GetFilePath().str());
        EXPECT_EQ(TitleFor(L"team.xpb"), w.Title());
        EXPECT_EQ(4u, w.Rows().size());
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.File(L"my.xpb").c_str()));
    // The copy exists now, so opening the old book offers no conversion.
    DialogAnswerer answers;
    MainWindow w({old});
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(TitleFor(L"team", IDS_TITLE_OLD_FORMAT), w.Title());
}

TEST_F(MainWindowTest, AReadOnlyStartStaysReadOnlyWhateverReopensTheBook) {
    struct Case {
        const char* name;
        // Carries out the action and queues whatever answers its dialogs need; the window and the
        // answerer belong to the loop.
        std::function<void(MainWindow&, DialogAnswerer&)> act;
        const wchar_t* shownFile;
    };
    const std::wstring junk = folder.File(L"notes.xpb");
    nvtest::WriteFileBytes(junk, "this is not a phone book");
    const std::wstring locked = folder.File(L"locked.xpb");
    const Case cases[] = {
        {"a drop that fails",
         [&](MainWindow& w, DialogAnswerer& answers) {
             // The dropped file cannot be opened as a book, so one error message is expected. The
             // former book then has to be opened again, and again as read-only.
             answers.Queue(DialogAnswerer::Close());
             w.Drop({junk});
         },
         L"book.xpb"},
        {"a New that fails",
         [&](MainWindow& w, DialogAnswerer& answers) {
             // Another program holds the chosen file without sharing it.
             HANDLE held =
                 CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             // The three answers are the chosen file, the file dialog's question about replacing
             // it and the window's own. Only then does New reach the file and fail.
             answers.Queue(DialogAnswerer::ChooseFile(locked));
             answers.Queue(DialogAnswerer::Press(IDYES));
             answers.Queue(DialogAnswerer::Press(IDYES));
             w.Command(IDM_FILE_NEW);
             // Released after New has come back, so the file is locked during the whole attempt.
             CloseHandle(held);
         },
         L"book.xpb"},
        {"Save as",
         [&](MainWindow& w, DialogAnswerer& answers) {
             // The copy is a new file in a local folder, and still it has to be opened as
             // read-only.
             answers.Queue(DialogAnswerer::ChooseFile(folder.File(L"copy.xpb")));
             w.Command(IDM_FILE_SAVE_AS);
         },
         L"copy.xpb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so no case depends on what the one before did to the book.
        const std::wstring book = Book(L"book.xpb");
        MainWindow w({book, false, true});
        ASSERT_TRUE(w.dlg().GetPhonebook()->IsReadOnly());
        DialogAnswerer answers;
        c.act(w, answers);
        EXPECT_EQ(0u, answers.pending());
        EXPECT_EQ(TitleFor(c.shownFile, IDS_TITLE_READONLY), w.Title());
        EXPECT_TRUE(w.dlg().GetPhonebook()->IsOpen());
        EXPECT_TRUE(w.dlg().GetPhonebook()->IsReadOnly());
        EXPECT_FALSE(w.dlg().IsEditable());
        EXPECT_EQ(4u, w.Rows().size());
    }
}

// ---- Import and export --------------------------------------------------

// Types `path` into the import/export dialog and presses OK.
DialogAnswerer::Answer TransferTo(const std::wstring& path) {
    // The path is copied into the answer, which runs later, when the dialog is up. OK is posted so
    // that the answer returns before the dialog acts on it.
    return [path](HWND dialog) {
        SetDlgItemTextW(dialog, IDC_TRANSFER_FILE, path.c_str());
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
}

// What an import added is listed at once, and the menu follows the book
// (Export, greyed while the book was empty); an export writes the listed
// entries and leaves the list as it was.
TEST_F(MainWindowTest, ImportAndExportRunOverTheOpenBookAndTheListFollows) {
    const std::wstring book = Book(L"book.xpb", true, {});
    const std::wstring in = folder.File(L"in.csv"), out = folder.File(L"out.csv");
    // Zoe comes before Adam in the file, so the order Adam, Zoe in the list shows that imported
    // entries are sorted in.
    nvtest::WriteFileBytes(in, "Zoe,555\r\nAdam,556\r\n");
    MainWindow w({book});
    ASSERT_TRUE(w.Rows().empty());
    ASSERT_FALSE(w.MenuEnabled(IDM_FILE_EXPORT));
    DialogAnswerer answers;
    answers.Queue(TransferTo(in));
    w.Command(IDM_FILE_IMPORT);
    EXPECT_EQ(0u, answers.pending());
    ASSERT_EQ(1u, answers.shown().size()) << "the dialog, and no message";
    EXPECT_EQ(LoadText(IDS_IMPORT_CAPTION), answers.shown()[0].caption);
    EXPECT_EQ((Rows{L"Adam", L"Zoe"}), NamesInBook(book));
    EXPECT_EQ((Rows{L"Adam", L"Zoe"}), w.Rows());
    EXPECT_TRUE(w.MenuEnabled(IDM_FILE_EXPORT));
    EXPECT_TRUE(Enabled(w, IDC_BTN_PROPERTIES)) << "the refill selects the first row";

    answers.Queue(TransferTo(out));
    w.Command(IDM_FILE_EXPORT);
    EXPECT_EQ(0u, answers.pending());
    ASSERT_EQ(2u, answers.shown().size());
    EXPECT_EQ(LoadText(IDS_EXPORT_CAPTION), answers.shown()[1].caption);
    // Each line has six fields: name, number and four empty ones, hence the five commas. The
    // entries come in the order of the list and not in that of the imported file.
    EXPECT_EQ("Adam,556,,,,\r\nZoe,555,,,,\r\n", nvtest::ReadFileBytes(out));
    EXPECT_EQ((Rows{L"Adam", L"Zoe"}), w.Rows());
}

// A full book takes no import: the user is told before any dialog opens.
TEST_F(MainWindowTest, ImportIntoAFullBookIsRefusedBeforeTheDialog) {
    std::vector<std::wstring> names;
    // 1000 entries is the number at which the book counts as full; the message repeats it. As
    // above, the names are finished before pointers to them are taken.
    for (int i = 0; i < 1000; ++i) names.push_back(L"Entry " + std::to_wstring(i));
    std::vector<BookEntry> entries;
    for (const std::wstring& name : names) entries.push_back({name.c_str(), L"1"});
    const std::wstring book = Book(L"full.xpb", true, entries);
    MainWindow w({book});
    // The menu item stays enabled for a full book, so the refusal has to come from the command
    // itself.
    ASSERT_TRUE(w.MenuEnabled(IDM_FILE_IMPORT));
    DialogAnswerer answers;
    w.Command(IDM_FILE_IMPORT);
    ASSERT_EQ(1u, answers.shown().size()) << "the message, and no dialog";
    EXPECT_EQ(LoadText(IDS_BOOK_FULL_CAPTION), answers.shown()[0].caption);
    EXPECT_EQ(CNvString::Formatted(LoadText(IDS_BOOK_FULL).c_str(), 1000).str(), answers.shown()[0].text);
    EXPECT_EQ(1000u, NamesInBook(book).size());
}

// While the question is up the window is disabled, so a second delete or a
// close cannot run under the first.
TEST_F(MainWindowTest, TheQuestionBeforeDeletingManyRowsIsModalInBothFormats) {
    for (bool current : {true, false}) {
        SCOPED_TRACE(current ? "current format" : "old format");
        const std::wstring book = Book(current ? L"many.xpb" : L"narrow.pb", current);
        DialogAnswerer answers;
        // A book in the old format first brings up the offer to convert it. No keeps it in that
        // format, so that the deletion runs on the old one.
        if (!current) answers.Queue(DialogAnswerer::Press(IDNO));  // no conversion
        MainWindow w({book});
        w.SelectRows({0, 1});
        HWND owner = nullptr;
        BOOL windowEnabled = TRUE;
        // Runs while the question is on the screen, which is the one moment when its owner and the
        // state of the main window can be observed. Both are stored and checked after the command
        // has returned.
        answers.Queue([&](HWND box) {
            owner = GetWindow(box, GW_OWNER);
            windowEnabled = IsWindowEnabled(w.hwnd());
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        w.Command(IDM_EDIT_DELETE);
        EXPECT_EQ(0u, answers.pending());
        // The last dialog is taken, since with the old format the conversion question stands
        // before it in the list.
        EXPECT_EQ(LoadText(IDS_DELETE_MANY_CAPTION), answers.shown().back().caption);
        EXPECT_EQ(w.hwnd(), owner);
        EXPECT_FALSE(windowEnabled);
        EXPECT_EQ(4u, NamesInBook(book).size());
    }
}

// ---- Help, About, system menu -------------------------------------------

TEST_F(MainWindowTest, HelpShowsTheMainWindowTopicAndClosingClosesHelp) {
    HelpRecorder help;
    // A reference, so calls recorded later show up in it without asking again.
    const std::vector<HelpCall>& calls = HelpRecorder::Calls();
    g_helpFilePath = L"C:\\NvPhoneBook.chm";
    {
        MainWindow w({});
        w.Command(IDM_HELP_CONTENTS, 1);  // F1
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(L"C:\\NvPhoneBook.chm", calls[0].file);
        EXPECT_EQ(static_cast<UINT>(HH_HELP_CONTEXT), calls[0].command);
        // HH_HELP_CONTEXT takes the number of the topic in its data argument.
        EXPECT_EQ(static_cast<DWORD_PTR>(kHelpMainWindow), calls[0].data);
        EXPECT_EQ(1, g_helpOpened);
        w.Command(IDM_FILE_EXIT);
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ(static_cast<UINT>(HH_CLOSE_ALL), calls[1].command);
    }
    {
        // Without help shown, closing leaves the viewer alone.
        MainWindow w({});
        w.Command(IDM_FILE_EXIT);
        // Still the two calls of the first window: this one showed no help, and closing it added
        // nothing.
        EXPECT_EQ(2u, calls.size());
    }
}

TEST_F(MainWindowTest, HelpOpensTheMainWindowTopicInTheViewer) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring help = exe;
    // The help file is expected beside the test program. The next check stops the test if it is
    // missing, as the viewer would have nothing to show.
    help = help.substr(0, help.rfind(L'\\') + 1) + L"NvPhoneBook.chm";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(help.c_str())) << "help file not built";
    g_helpFilePath = help.c_str();
    MainWindow w({});
    w.Command(IDM_HELP_CONTENTS, 1);
    // The class name of the HTML Help viewer's frame window. Unlike the test above, this one has
    // no recorder, so the real viewer is opened.
    HWND viewer = FindWindowW(L"HH Parent", nullptr);
    ASSERT_NE(nullptr, viewer);
    // Closing the main window closes the help windows too.
    w.Command(IDM_FILE_EXIT);
    PumpMessages();
    EXPECT_FALSE(IsWindow(viewer));
}

TEST_F(MainWindowTest, TheSystemMenuOpensTheAboutBox) {
    MainWindow w({});
    // FALSE fetches the menu that the window uses; TRUE would reset it to the standard one and
    // drop the added item.
    HMENU system = GetSystemMenu(w.hwnd(), FALSE);
    wchar_t text[128] = {};
    // The result is the length of the text, so 0 means that the item does not exist or is empty.
    ASSERT_GT(GetMenuStringW(system, IDM_SYS_ABOUT, text, 128, MF_BYCOMMAND), 0);
    EXPECT_EQ(LoadText(IDS_SYSMENU_ABOUT), text);

    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::Press(IDOK));
    // A choice from the system menu arrives as WM_SYSCOMMAND and not as WM_COMMAND.
    SendMessageW(w.hwnd(), WM_SYSCOMMAND, IDM_SYS_ABOUT, 0);
    ASSERT_EQ(1u, answers.shown().size());
    EXPECT_EQ(LoadText(IDS_ABOUT_CAPTION), answers.shown()[0].caption);
    EXPECT_NE(std::wstring::npos, answers.shown()[0].text.find(LoadText(IDS_ABOUT_PRODUCT)));
    EXPECT_NE(std::wstring::npos, answers.shown()[0].text.find(LoadText(IDS_ABOUT_TRADEMARK)));
}

TEST(AboutBox, ShowsItsTextsInWhiteAndEndsOnlyWithOk) {
    AboutBox about;
    HWND box = about.Create(nullptr);
    ASSERT_NE(nullptr, box);
    ShowWindow(box, SW_SHOW);
    PumpMessages();
    wchar_t text[256] = {};
    GetDlgItemTextW(box, IDC_ABOUT_VERSION, text, 256);
    // Position 0 means that the text begins with the label and a space; what version follows is
    // left open.
    EXPECT_EQ(0, std::wstring(text).find(LoadText(IDS_ABOUT_VERSION) + L" "));
    GetDlgItemTextW(box, IDOK, text, 256);
    EXPECT_EQ(LoadText(IDS_CLOSE), text);
    EXPECT_NE(nullptr,
              reinterpret_cast<HBITMAP>(SendDlgItemMessageW(box, IDC_ABOUT_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0)));

    // The background picture fills the box: no area is left unpainted.
    UpdateWindow(box);
    RECT client;
    GetClientRect(box, &client);
    HDC dc = GetDC(box);
    // The picture's dark blue, not the dialog's grey, shows at the corners.
    for (POINT p : {POINT{2, 2}, POINT{client.right - 3, client.bottom - 3}}) {
        const COLORREF c = GetPixel(dc, p.x, p.y);
        // A red value below 0x80 rules out the light grey of a dialog. Asking for more blue than
        // red rules out grey of any depth, because its parts are equal.
        EXPECT_LT(GetRValue(c), 0x80) << p.x << "," << p.y;
        EXPECT_GT(GetBValue(c), GetRValue(c)) << p.x << "," << p.y;
    }

    // White text and no background; each static draws with its own font,
    // read back from the control.
    struct Case {
        int control;
        int points;
        LONG weight;
    };
    for (const Case& c : {Case{IDC_ABOUT_PRODUCT, 24, 700}, Case{IDC_ABOUT_VERSION, 10, 700},
                          Case{IDC_ABOUT_LEGAL, 9, 400}, Case{IDC_ABOUT_TRADEMARK, 9, 400}}) {
        // Sent by hand with the test's own device context: the handler sets colour and background
        // mode on it, and they can be read back from it afterwards.
        const INT_PTR brush = SendMessageW(box, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(GetDlgItem(box, c.control)));
        EXPECT_EQ(reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH)), brush);
        EXPECT_EQ(RGB(255, 255, 255), GetTextColor(dc));
        EXPECT_EQ(TRANSPARENT, GetBkMode(dc));
        const auto font = reinterpret_cast<HFONT>(SendDlgItemMessageW(box, c.control, WM_GETFONT, 0, 0));
        LOGFONTW info = {};
        ASSERT_NE(0, GetObjectW(font, sizeof(info), &info)) << c.control;
        // Points turned into pixels: at 96 DPI 24 points are 32, 10 are 13 and 9 are 12. The minus
        // sign makes it the height of the characters and not of the whole line.
        EXPECT_EQ(-MulDiv(c.points, GetDeviceCaps(dc, LOGPIXELSY), 72), info.lfHeight) << c.control;
        EXPECT_EQ(c.weight, info.lfWeight) << c.control;
        EXPECT_STREQ(L"Arial", info.lfFaceName);
    }
    ReleaseDC(box, dc);

    // Esc is no answer.
    SendMessageW(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindowVisible(box));
    SendMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindowVisible(box));
    DestroyWindow(box);
}

// Where the book lies in the About box's background picture: the box
// around the pixels of its outline colour.
RECT BookInAboutPicture(SIZE* pictureSize) {
    // Starts inside out, so the first matching pixel sets all four sides. If none matches, left
    // stays greater than right, which the caller checks before it uses the result.
    RECT book = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    HBITMAP picture = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_ABOUT_BACKGROUND),
                                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    DIBSECTION dib = {};
    // The loop below steps three bytes per pixel, so any other colour depth would be misread and
    // is refused here.
    if (!picture || !GetObjectW(picture, sizeof(dib), &dib) || dib.dsBm.bmBitsPixel != 24) {
        ADD_FAILURE() << "the About picture is not a 24-bit bitmap";
        return RECT{};
    }
    *pictureSize = SIZE{dib.dsBm.bmWidth, dib.dsBm.bmHeight};
    // The pixels belong to the bitmap, so it is deleted only after the loops. Within a line the
    // width in bytes is used to find the next one, since lines are padded.
    const auto* bits = static_cast<const BYTE*>(dib.dsBm.bmBits);
    for (int row = 0; row < dib.dsBm.bmHeight; ++row) {
        // Bottom-up rows of blue, green, red.
        const BYTE* line = bits + static_cast<size_t>(dib.dsBm.bmHeight - 1 - row) * dib.dsBm.bmWidthBytes;
        for (int x = 0; x < dib.dsBm.bmWidth; ++x) {
            // The bytes stand as blue, green, red, so the colour looked for is red 0x3a, green
            // 0x6c, blue 0xb8.
            if (line[3 * x] == 0xb8 && line[3 * x + 1] == 0x6c && line[3 * x + 2] == 0x3a) {
                book.left = std::min<LONG>(book.left, x);
                book.top = std::min<LONG>(book.top, row);
                // One past the pixel, as a RECT does not include its right and bottom edges.
                book.right = std::max<LONG>(book.right, x + 1);
                book.bottom = std::max<LONG>(book.bottom, row + 1);
            }
        }
    }
    DeleteObject(picture);
    return book;
}

TEST(AboutBox, NoTextNorOkLiesOnTheBookOrOnAnotherInBothDirections) {
    SIZE pictureSize = {};
    const RECT bookInPicture = BookInAboutPicture(&pictureSize);
    ASSERT_LT(bookInPicture.left, bookInPicture.right) << "no book found in the picture";
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "right to left" : "left to right");
        AboutBox about;
        // The direction is set before the box is created, so the controls are already mirrored
        // when they are measured.
        about.FixLayout(mirrored);
        HWND box = about.Create(nullptr);
        ASSERT_NE(nullptr, box);
        // The picture is stretched over its control, and mirrored with the
        // box: in the box's own coordinates the book is where it is in
        // the picture, scaled.
        const RECT picture = Placed(GetDlgItem(box, IDC_ABOUT_PICTURE));
        const int width = picture.right - picture.left, height = picture.bottom - picture.top;
        const RECT book = {picture.left + MulDiv(bookInPicture.left, width, pictureSize.cx),
                           picture.top + MulDiv(bookInPicture.top, height, pictureSize.cy),
                           picture.left + MulDiv(bookInPicture.right, width, pictureSize.cx),
                           picture.top + MulDiv(bookInPicture.bottom, height, pictureSize.cy)};
        RECT client;
        GetClientRect(box, &client);
        const int controls[] = {IDC_ABOUT_PRODUCT, IDC_ABOUT_VERSION, IDC_ABOUT_LEGAL, IDC_ABOUT_TRADEMARK, IDOK};
        for (size_t i = 0; i < std::size(controls); ++i) {
            const RECT r = Placed(GetDlgItem(box, controls[i]));
            RECT common;
            EXPECT_FALSE(IntersectRect(&common, &r, &book))
                << controls[i] << " " << Show(r) << " lies on the book " << Show(book);
            // The control must meet the client area, and the part they share must be the whole
            // control; together that means it lies entirely inside the box.
            EXPECT_TRUE(IntersectRect(&common, &r, &client) && EqualRect(&common, &r)) << controls[i] << " " << Show(r);
            for (size_t j = i + 1; j < std::size(controls); ++j) {
                const RECT other = Placed(GetDlgItem(box, controls[j]));
                EXPECT_FALSE(IntersectRect(&common, &r, &other)) << controls[i] << " overlaps " << controls[j];
            }
        }
        // Each text fits its control in its own font: nothing is cut.
        for (int control : {IDC_ABOUT_PRODUCT, IDC_ABOUT_VERSION, IDC_ABOUT_LEGAL, IDC_ABOUT_TRADEMARK}) {
            HWND text = GetDlgItem(box, control);
            wchar_t buffer[512] = {};
            GetWindowTextW(text, buffer, 512);
            RECT area;
            GetClientRect(text, &area);
            // Starts as the control's own area: with word breaks the text is measured at that
            // width and the bottom is moved down as needed. The right edge grows only if a single
            // word is too wide, hence the two checks.
            RECT needed = area;
            HDC dc = GetDC(text);
            // A device context fresh from GetDC has the system's default font selected, so without
            // this the wrong font would be measured.
            HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
            DrawTextW(dc, buffer, -1, &needed, DT_CALCRECT | DT_WORDBREAK);
            // The font belongs to the control, so it is taken out of the device context again
            // before that is released.
            SelectObject(dc, previous);
            ReleaseDC(text, dc);
            EXPECT_LE(needed.bottom, area.bottom) << control << " needs " << needed.bottom << " rows of pixels";
            EXPECT_LE(needed.right, area.right) << control;
        }
        // Each pass creates its own box, and it has to go before `about` leaves its scope.
        DestroyWindow(box);
    }
}

}  // namespace
