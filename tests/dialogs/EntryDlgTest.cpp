// The entry dialog and its notice, opened through the main window's New
// entry and Properties commands over real phone books.
#include "DialogDriver.h"
#include "Harness.h"

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "dialogs/NoticeDlg.h"
#include "dialogs/PersonalPhonebook.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::wstring>;

// Checks the entry dialog from the user's side: what it shows, what it refuses, and what ends up
// in the book file. A test writes a book, opens the main window on it and queues scripts in the
// answerer before it sends the command, because the command returns only when the modal dialog has
// closed. Scripts are queued in the order the windows open, the entry dialog's first and then that
// of a notice or message. They act inside the dialog and copy what they see into locals, which the
// test compares afterwards with the list and the book. The order of these ids is also the order of
// the texts in Fields and EntryInBook.
const int kFieldEdits[] = {IDC_ENTRY_NAME,  IDC_ENTRY_FAX,   IDC_ENTRY_ORGANISATION,
                           IDC_ENTRY_PHONE, IDC_ENTRY_EMAIL, IDC_ENTRY_MAILBOX};

// Reads the six edits in the order of kFieldEdits, so the result can be compared directly with
// what EntryInBook returns.
Texts Fields(HWND dialog) {
    Texts texts;
    for (int edit : kFieldEdits) texts.push_back(ControlText(dialog, edit));
    return texts;
}

// Gives the number of rows, one past the last, when the name is not listed. Groups are listed in
// brackets, so the group Sales is found as "[Sales]".
int RowOf(MainWindow& w, const std::wstring& name) {
    const std::vector<std::wstring> rows = w.Rows();
    return static_cast<int>(std::find(rows.begin(), rows.end(), name) - rows.begin());
}

// What the notice showed.
struct Notice {
    bool shown = false;
    std::wstring caption, message, button;
    bool hasIcon = false;
};

// The returned answer runs later, while the command is still going on, so the Notice it points to
// must outlive that command. It closes the notice itself, with a posted Cancel.
DialogAnswerer::Answer ReadNotice(Notice* notice) {
    return [notice](HWND dialog) {
        notice->shown = true;
        notice->caption = ControlText(GetParent(GetDlgItem(dialog, IDCANCEL)), 0);
        wchar_t caption[128] = {};
        GetWindowTextW(dialog, caption, 128);
        notice->caption = caption;
        notice->message = ControlText(dialog, IDC_NOTICE_TEXT);
        notice->button = ControlText(dialog, IDCANCEL);
        // The static control returns 0 when it has no icon.
        notice->hasIcon = SendDlgItemMessageW(dialog, IDC_NOTICE_ICON, STM_GETICON, 0, 0) != 0;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
}

class EntryDlgTest : public ::testing::Test {
protected:
    // The help path is a global, so a value left by an earlier test would otherwise carry over
    // into this one.
    void SetUp() override { g_helpFilePath.Empty(); }

    // Writes the book afresh at `book` and opens the main window on it. A test may point `book`
    // elsewhere first. An entry given with an empty fax number becomes a group.
    std::unique_ptr<MainWindow> Open(const std::vector<BookEntry>& entries, bool readOnly = false) {
        MakeBook(book, true, entries);
        MainWindow::Options options;
        options.path = book;
        options.readOnly = readOnly;
        return std::make_unique<MainWindow>(options);
    }

    // Opens Properties on the named row and runs `script` on the dialog.
    void Properties(MainWindow& w, const std::wstring& name, DialogAnswerer::Answer script) {
        w.SelectRows({RowOf(w, name)});
        // Queued before the command, which does not return until the dialog has closed. That is
        // also why the scripts may capture a test's locals by reference.
        answerer.Queue(std::move(script));
        w.Command(IDM_EDIT_PROPERTIES);
    }

    // Must stay before `book`, which is built from it: members are initialised in the order they
    // are declared.
    TempFolder folder;
    std::wstring book = folder.File(L"book.xpb");
    DialogAnswerer answerer;
};

TEST_F(EntryDlgTest, NewEntryStartsEmptyAndAddsAllSixFields) {
    auto w = Open({{L"Alice", L"123"}, {L"Sales", L""}});
    // The flags start as the opposite of what is expected, so a script that never ran cannot pass
    // for a good result.
    struct Seen {
        std::wstring caption;
        Texts fields;
        bool arrows = true, copyOffered = true;
        int nameLabel = 0, nameRequired = 0, faxLabel = 0, faxRequired = 0, organisationLabel = 0;
    } seen;
    answerer.Queue([&](HWND dialog) {
        wchar_t caption[128] = {};
        GetWindowTextW(dialog, caption, 128);
        seen.caption = caption;
        seen.fields = Fields(dialog);
        seen.arrows = IsVisible(dialog, IDC_BTN_PREVIOUS_ENTRY) || IsVisible(dialog, IDC_BTN_NEXT_ENTRY);
        seen.copyOffered = IsVisible(dialog, IDC_ADD_TO_PERSONAL);
        seen.nameLabel = FontWeight(dialog, IDC_ENTRY_NAME_LABEL);
        seen.nameRequired = FontWeight(dialog, IDC_ENTRY_NAME_REQUIRED);
        seen.faxLabel = FontWeight(dialog, IDC_ENTRY_FAX_LABEL);
        seen.faxRequired = FontWeight(dialog, IDC_ENTRY_FAX_REQUIRED);
        seen.organisationLabel = FontWeight(dialog, IDC_ENTRY_ORGANISATION_LABEL);
        // In the order of kFieldEdits: name, fax, organisation, phone, e-mail, mailbox.
        const Texts values = {L"Zoe", L"555", L"Acme", L"777", L"zoe@example.com", L"12"};
        for (size_t i = 0; i < values.size(); ++i) SetDlgItemTextW(dialog, kFieldEdits[i], values[i].c_str());
        Click(dialog, IDOK);
    });
    w->Command(IDM_EDIT_NEW_ENTRY);

    // Nothing pending proves that the dialog came up and took its script.
    EXPECT_EQ(0u, answerer.pending());
    EXPECT_EQ(LoadText(IDS_TIP_NEW_ENTRY), seen.caption);
    EXPECT_EQ(Texts(6, L""), seen.fields);
    EXPECT_FALSE(seen.arrows);
    EXPECT_FALSE(seen.copyOffered) << "a personal phone book offers no copy";
    EXPECT_EQ(FW_BOLD, seen.nameLabel);
    EXPECT_EQ(FW_BOLD, seen.nameRequired);
    EXPECT_EQ(FW_BOLD, seen.faxLabel);
    EXPECT_EQ(FW_BOLD, seen.faxRequired);
    // Only the two required fields, name and fax, have bold labels.
    EXPECT_LT(seen.organisationLabel, FW_BOLD);
    EXPECT_EQ((Texts{L"Zoe", L"555", L"Acme", L"777", L"zoe@example.com", L"12"}), EntryInBook(book, L"Zoe"));
    EXPECT_TRUE(Contains(w->Rows(), L"Zoe"));
}

// Types each case into an emptied field and compares the text kept and the warning sounds made. A
// refused character costs one beep, while characters past the limit are dropped silently.
TEST_F(EntryDlgTest, FieldsRefuseTheirCharactersAndStopAtTheirLimits) {
    auto w = Open({{L"Alice", L"123"}});
    struct Case {
        int edit;
        std::wstring typed;
        std::wstring kept;
        int beeps;
    };
    // "12|3x" in the phone field keeps "123" and beeps twice, for the bar and the x. The fax field
    // takes plus, blank and brackets besides digits, so "+1 (2)a3" loses only the a. Forty letters
    // in the name stop at 31 without a sound. In the mailbox case U+0431 has the low byte 0x31,
    // the code of "1", and must be refused all the same.
    const Case cases[] = {
        {IDC_ENTRY_NAME, L"Al|ice", L"Alice", 1},
        {IDC_ENTRY_ORGANISATION, L"A|B", L"AB", 1},
        {IDC_ENTRY_EMAIL, L"a|b", L"ab", 1},
        {IDC_ENTRY_PHONE, L"12|3x", L"123", 2},
        {IDC_ENTRY_FAX, L"+1 (2)a3", L"+1 (2)3", 1},
        {IDC_ENTRY_MAILBOX, L"1a2", L"12", 1},
        // Judged by the whole character, not its low byte: Cyrillic a and
        // Sha are no "0" and "(", z with dot no "|".
        {IDC_ENTRY_FAX, L"5\u04305\u0428", L"55", 2},
        {IDC_ENTRY_MAILBOX, L"\u0431", L"", 1},
        {IDC_ENTRY_NAME, L"\u017Bo\u017C\u015B\u0430", L"\u017Bo\u017C\u015B\u0430", 0},
        {IDC_ENTRY_NAME, std::wstring(40, L'n'), std::wstring(31, L'n'), 0},
        {IDC_ENTRY_FAX, std::wstring(50, L'1'), std::wstring(46, L'1'), 0},
        {IDC_ENTRY_ORGANISATION, std::wstring(65, L'o'), std::wstring(59, L'o'), 0},
        {IDC_ENTRY_PHONE, std::wstring(50, L'2'), std::wstring(46, L'2'), 0},
        {IDC_ENTRY_EMAIL, std::wstring(65, L'e'), std::wstring(59, L'e'), 0},
        {IDC_ENTRY_MAILBOX, L"12345", L"123", 0},
    };
    std::vector<std::pair<std::wstring, int>> results;
    std::wstring pasted;
    answerer.Queue([&](HWND dialog) {
        // One counter serves the whole script, so each case is measured as the difference from the
        // value before it.
        BeepCount beeps;
        for (const Case& c : cases) {
            // Emptied before the counter is read, so the limit is measured from nothing and only
            // the typing is counted.
            SetDlgItemTextW(dialog, c.edit, L"");
            const int before = beeps.value();
            Type(dialog, c.edit, c.typed);
            results.push_back({ControlText(dialog, c.edit), beeps.value() - before});
        }
        // Text set in a field loses the refused characters at once.
        SetFocus(GetDlgItem(dialog, IDC_ENTRY_NAME));
        SetDlgItemTextW(dialog, IDC_ENTRY_NAME, L"x|y");
        // Moves the focus off the name before it is read, so the text is checked as it stands once
        // the user has left the field.
        SetFocus(GetDlgItem(dialog, IDC_ENTRY_FAX));
        pasted = ControlText(dialog, IDC_ENTRY_NAME);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    w->Command(IDM_EDIT_NEW_ENTRY);
    // Stops here when the script did not get through the table, because the loop below pairs
    // results and cases by index.
    ASSERT_EQ(std::size(cases), results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << " control " << cases[i].edit);
        EXPECT_EQ(cases[i].kept, results[i].first);
        EXPECT_EQ(cases[i].beeps, results[i].second);
    }
    EXPECT_EQ(L"xy", pasted);
    EXPECT_EQ((std::vector<std::wstring>{L"Alice"}), NamesInBook(book)) << "Cancel adds nothing";
}

// Presses OK with a required field left empty and looks at which field gets the focus and how many
// windows opened. The dialog has to stay open in all four cases.
TEST_F(EntryDlgTest, RequiredFieldsShowOneNoticeAndFocusTheEmptyField) {
    struct Case {
        const wchar_t* name;
        const wchar_t* fax;
        UINT message;  // 0: no notice
        int focus;
    };
    // With both fields empty only the name is complained about, so the name is checked first and
    // there is one notice, not two. A name of a single blank gets no notice at all, yet OK is
    // still refused and the focus goes to the name.
    const Case cases[] = {
        {L"", L"", IDS_MISSING_NAME, IDC_ENTRY_NAME},
        {L"", L"12", IDS_MISSING_NAME, IDC_ENTRY_NAME},
        {L"Bo", L"", IDS_MISSING_FAX, IDC_ENTRY_FAX},
        {L" ", L"12", 0, IDC_ENTRY_NAME},
    };
    auto w = Open({{L"Alice", L"123"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "name '" << testing::PrintToString(std::wstring(c.name)) << "' fax '"
                                        << testing::PrintToString(std::wstring(c.fax)) << "'");
        Notice notice;
        HWND focus = nullptr, expectedFocus = nullptr;
        bool stayedOpen = false;
        // The answerer keeps its list over all the cases, so the windows of one case are counted
        // from here.
        const size_t shownBefore = answerer.shown().size();
        answerer.Queue([&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_ENTRY_NAME, c.name);
            SetDlgItemTextW(dialog, IDC_ENTRY_FAX, c.fax);
            // The focus starts on a field that no case expects, so finding it on the name or the
            // fax proves that OK moved it.
            SetFocus(GetDlgItem(dialog, IDC_ENTRY_MAILBOX));
            // Returns only after the notice has been answered, so the focus read next is the one
            // the user is left with.
            Click(dialog, IDOK);
            focus = GetFocus();
            expectedFocus = GetDlgItem(dialog, c.focus);
            stayedOpen = IsWindowVisible(dialog) != FALSE;
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        // Second in the queue, because the notice opens from inside the entry dialog's script.
        // Without an expected notice nothing is queued, as a leftover answer would show up in
        // pending().
        if (c.message) answerer.Queue(ReadNotice(&notice));
        w->Command(IDM_EDIT_NEW_ENTRY);
        EXPECT_EQ(0u, answerer.pending());
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(expectedFocus, focus);
        // The entry dialog and at most one notice.
        EXPECT_EQ(shownBefore + (c.message ? 2 : 1), answerer.shown().size());
        if (c.message) {
            EXPECT_EQ(LoadText(IDS_MISSING_CAPTION), notice.caption);
            EXPECT_EQ(LoadText(c.message), notice.message);
            EXPECT_EQ(LoadText(IDS_CLOSE), notice.button);
            EXPECT_TRUE(notice.hasIcon);
        }
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Alice"}), NamesInBook(book));
}

TEST(NoticeText, LineFeedsBecomeLineBreaksWhateverTheLength) {
    struct Case {
        std::wstring given, shown;
    };
    // Grows from 1500 to 1800 characters, one more for each of the 300 lines, so that a result cut
    // off at some fixed length would show.
    std::wstring longGiven, longShown;
    for (int i = 0; i < 300; ++i) {
        longGiven += L"line\n";
        longShown += L"line\r\n";
    }
    // A line feed that already follows a carriage return stays as it is: "a\r\nb" does not become
    // "a\r\r\nb". Two line feeds in a row become two full breaks, so empty lines survive.
    const Case cases[] = {
        {L"", L""},
        {L"a\nb", L"a\r\nb"},
        {L"\n", L"\r\n"},
        {L"a\r\nb", L"a\r\nb"},
        {L"a\n\nb", L"a\r\n\r\nb"},
        {longGiven, longShown},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, WithEditLineBreaks(c.given.c_str()).str());
}

// Walks through the entries with the arrows and compares the file's bytes at three moments: on
// opening, after steps without a change, and after a step with one.
TEST_F(EntryDlgTest, ArrowsStepOverGroupsWrapAndSaveOnlyAChangedEntry) {
    auto w = Open({{L"Ann", L"1"}, {L"Bob", L"2"}, {L"Cy", L"3"}, {L"Grp", L""}});
    ASSERT_EQ((std::vector<std::wstring>{L"Ann", L"Bob", L"Cy", L"[Grp]"}), w->Rows());
    Texts shown;
    std::string before, afterSteps, afterChange;
    Properties(*w, L"Bob", [&](HWND dialog) {
        before = nvtest::ReadFileBytes(book);
        shown.push_back(ControlText(dialog, IDC_ENTRY_NAME));
        // From Bob: next is Cy, next again skips the group and wraps to Ann, previous wraps back
        // to Cy, and previous once more is Bob. Both directions thus cross the end of the list.
        for (int step : {IDC_BTN_NEXT_ENTRY, IDC_BTN_NEXT_ENTRY, IDC_BTN_PREVIOUS_ENTRY, IDC_BTN_PREVIOUS_ENTRY}) {
            Click(dialog, step);
            shown.push_back(ControlText(dialog, IDC_ENTRY_NAME));
        }
        afterSteps = nvtest::ReadFileBytes(book);
        // Now on Bob: a changed organisation is saved by the step.
        SetDlgItemTextW(dialog, IDC_ENTRY_ORGANISATION, L"Acme");
        Click(dialog, IDC_BTN_NEXT_ENTRY);
        shown.push_back(ControlText(dialog, IDC_ENTRY_NAME));
        afterChange = nvtest::ReadFileBytes(book);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ((Texts{L"Bob", L"Cy", L"Ann", L"Cy", L"Bob", L"Cy"}), shown);
    ASSERT_FALSE(before.empty());
    // Compared as true or false, so that a failure does not print the whole file.
    EXPECT_TRUE(before == afterSteps) << "unchanged entries are not written";
    EXPECT_FALSE(afterChange == afterSteps);
    EXPECT_EQ((Texts{L"Bob", L"2", L"Acme", L"", L"", L""}), EntryInBook(book, L"Bob"))
        << "a save made while stepping stays made after Cancel";
}

// A save the book refuses (a duplicate, a book another editor holds) is told
// in a message that the entry dialog owns, so the dialog is disabled until it
// is answered; the dialog then stays on the entry with the user's edit, on
// OK and on a step alike.
TEST_F(EntryDlgTest, RefusedSaveIsToldOverTheDialogWhichKeepsTheEdit) {
    // One row for each way to be refused: which button saves, whether the book is held meanwhile,
    // and the message expected. Cy with fax 3 is already in the book, so renaming Ann to that is
    // the duplicate.
    struct Case {
        const char* what;
        int button;
        bool held;
        std::wstring told;
    } cases[] = {
        {"OK, duplicate", IDOK, false, CNvString::Formatted(LoadText(IDS_ENTRY_EXISTS).c_str(), L"Cy", L"3").str()},
        {"Next, duplicate", IDC_BTN_NEXT_ENTRY, false,
         CNvString::Formatted(LoadText(IDS_ENTRY_EXISTS).c_str(), L"Cy", L"3").str()},
        {"OK, book held", IDOK, true, CNvString::Formatted(LoadText(IDS_BOOK_BUSY).c_str(), book.c_str()).str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the windows of the previous case, so that shown()[0] is this case's entry dialog
        // and shown()[1] its message.
        answerer.Clear();
        auto w = Open({{L"Ann", L"1"}, {L"Bob", L"2"}, {L"Cy", L"3"}});
        const std::string before = nvtest::ReadFileBytes(book);
        HWND entry = nullptr;
        // Starts as true, so the check below passes only if the message really was inspected while
        // the dialog was disabled.
        bool enabledUnderMessage = true, stayedOpen = false;
        Texts after;
        w->SelectRows({RowOf(*w, L"Ann")});
        answerer.Queue([&](HWND dialog) {
            entry = dialog;
            // (not the next entry's texts, which a step would show)
            SetDlgItemTextW(dialog, IDC_ENTRY_NAME, L"Cy");
            SetDlgItemTextW(dialog, IDC_ENTRY_FAX, L"3");
            {
                // The book is held just for the click. The scope ends before the dialog is
                // cancelled and the file is read back.
                std::unique_ptr<nvtest::HeldBook> held;
                if (c.held) held = std::make_unique<nvtest::HeldBook>(book);
                Click(dialog, c.button);
            }
            stayedOpen = IsWindowVisible(dialog) != FALSE;
            after = Fields(dialog);
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        // Runs while the message is up, when the first script has already stored the dialog in
        // `entry`; after the look it answers with OK.
        answerer.Queue(DialogAnswerer::Inspect([&](HWND) { enabledUnderMessage = IsWindowEnabled(entry) != FALSE; },
                                               DialogAnswerer::Reply(IDOK)));
        w->Command(IDM_EDIT_PROPERTIES);
        EXPECT_EQ(0u, answerer.pending());
        ASSERT_EQ(2u, answerer.shown().size());
        EXPECT_EQ(c.told, answerer.shown()[1].text);
        // The message has to belong to the entry dialog itself, not to the main window behind it.
        EXPECT_EQ(entry, answerer.shown()[1].owner);
        EXPECT_FALSE(enabledUnderMessage);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ((Texts{L"Cy", L"3", L"", L"", L"", L""}), after) << "the edit is kept";
        EXPECT_TRUE(before == nvtest::ReadFileBytes(book)) << "nothing written";
    }
}

// With one entry in the book both directions pass over the two groups and arrive back at Solo.
TEST_F(EntryDlgTest, OneEntryAmongGroupsStaysPut) {
    auto w = Open({{L"Solo", L"1"}, {L"Alpha", L""}, {L"Zulu", L""}});
    Texts shown;
    Properties(*w, L"Solo", [&](HWND dialog) {
        for (int step : {IDC_BTN_NEXT_ENTRY, IDC_BTN_PREVIOUS_ENTRY}) {
            Click(dialog, step);
            shown.push_back(ControlText(dialog, IDC_ENTRY_NAME));
        }
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ((Texts{L"Solo", L"Solo"}), shown);
}

TEST_F(EntryDlgTest, ReadOnlyBookShowsTheEntryStepsAndWritesNothing) {
    // Opening the book read-only is enough to make its kind shared, which is what makes the dialog
    // offer the copy to the personal book.
    auto w = Open({{L"Ann", L"1"}, {L"Bob", L"2"}}, true);
    ASSERT_EQ(CPhoneBookDlg::kShared, w->dlg().GetPhonebookKind());
    struct Seen {
        Texts fields;
        bool allReadOnly = true;
        std::wstring caption, afterNext;
        bool copyOffered = false;
    } seen;
    const std::string before = nvtest::ReadFileBytes(book);
    Properties(*w, L"Ann", [&](HWND dialog) {
        seen.fields = Fields(dialog);
        // Starts as true and is and-ed with each edit's style, so one writable field is enough to
        // turn it false.
        for (int edit : kFieldEdits)
            seen.allReadOnly &= (GetWindowLongW(GetDlgItem(dialog, edit), GWL_STYLE) & ES_READONLY) != 0;
        wchar_t caption[128] = {};
        GetWindowTextW(dialog, caption, 128);
        seen.caption = caption;
        seen.copyOffered = IsVisible(dialog, IDC_ADD_TO_PERSONAL);
        // A read-only edit refuses the user's typing but still takes text set by the program. This
        // gives the dialog a change that it must not save, neither on the step nor on OK.
        SetDlgItemTextW(dialog, IDC_ENTRY_ORGANISATION, L"changed");
        Click(dialog, IDC_BTN_NEXT_ENTRY);
        seen.afterNext = ControlText(dialog, IDC_ENTRY_NAME);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(0u, answerer.pending());
    EXPECT_EQ((Texts{L"Ann", L"1", L"", L"", L"", L""}), seen.fields);
    EXPECT_TRUE(seen.allReadOnly);
    // The caption differs from the one a new entry gets, which is the text of the New entry tip.
    EXPECT_EQ(LoadText(IDS_ENTRY_CAPTION), seen.caption);
    EXPECT_TRUE(seen.copyOffered) << "the book is shared";
    EXPECT_EQ(L"Bob", seen.afterNext);
    // The bytes cover the whole file; the entry read below shows in particular that "changed" did
    // not get in.
    EXPECT_TRUE(before == nvtest::ReadFileBytes(book)) << "nothing written";
    EXPECT_EQ((Texts{L"Ann", L"1", L"", L"", L"", L""}), EntryInBook(book, L"Ann"));
}

// Text pasted into a field is cleaned as it comes in: Enter (OK, with the
// focus still in the field) saves what the field shows, and the entry is
// listed.
TEST_F(EntryDlgTest, PastedTextIsCleanedBeforeEnterSavesIt) {
    // Pastes the same text in two ways, by the Ctrl+V character and by WM_PASTE, and then presses
    // OK without leaving the field.
    auto w = Open({{L"Alice", L"123"}});
    std::wstring shown;
    answerer.Queue([&](HWND dialog) {
        Type(dialog, IDC_ENTRY_NAME, L"Zoe");
        // A failed assertion leaves only this script, not the test, as it returns from the lambda.
        ASSERT_TRUE(OpenClipboard(dialog));
        EmptyClipboard();
        // Room for four characters and the closing zero. The clipboard requires movable memory.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 5 * sizeof(wchar_t));
        wcscpy(static_cast<wchar_t*>(GlobalLock(memory)), L"555x");
        GlobalUnlock(memory);
        // From here on the memory belongs to the system, so it is not freed.
        SetClipboardData(CF_UNICODETEXT, memory);
        CloseClipboard();
        HWND fax = GetDlgItem(dialog, IDC_ENTRY_FAX);
        SetFocus(fax);
        SendMessageW(fax, WM_CHAR, 22, 1);  // Ctrl+V
        // Read while the focus is still in the field, so the x must have gone by the paste itself
        // and not by leaving the field.
        shown = ControlText(dialog, IDC_ENTRY_FAX);
        // Selects everything, so that the second paste replaces the text. Without it the field
        // would hold 555555.
        SendMessageW(fax, EM_SETSEL, 0, -1);
        SendMessageW(fax, WM_PASTE, 0, 0);  // the context menu's paste
        Click(dialog, IDOK);
        // A successful OK has already destroyed the dialog. If it was refused, Cancel ends the
        // modal run, so that the test fails on its checks instead of hanging.
        if (IsWindow(dialog)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);  // OK refused
    });
    w->Command(IDM_EDIT_NEW_ENTRY);
    EXPECT_EQ(0u, answerer.pending());
    EXPECT_EQ(L"555", shown);
    EXPECT_EQ((Texts{L"Zoe", L"555", L"", L"", L"", L""}), EntryInBook(book, L"Zoe"));
    EXPECT_TRUE(Contains(w->Rows(), L"Zoe"));
}

// A stored entry that the entry rules would not save (a fax number of
// another program's making) and an entry named like a group are listed as
// entries: each opens in the entry dialog and can be deleted.
TEST_F(EntryDlgTest, EntriesFromElsewhereAndBracketedNamesOpenAndDelete) {
    // The dot makes "555.1234" a number the fax field would not let a user type. "[Bob]" looks
    // like a group in the list but has a fax number, while Sales has none and really is one.
    auto w = Open({{L"Ann", L"1"}, {L"Bad", L"555.1234"}, {L"[Bob]", L"2"}, {L"Sales", L""}});
    EXPECT_EQ((Texts{L"Ann", L"Bad", L"[Bob]", L"[Sales]"}), w->Rows());
    for (const wchar_t* name : {L"Bad", L"[Bob]"}) {
        SCOPED_TRACE(std::wstring(name).size());
        std::wstring opened;
        Properties(*w, name, [&](HWND dialog) {
            opened = ControlText(dialog, IDC_ENTRY_NAME);
            Click(dialog, IDCANCEL);
        });
        // Shows that the row opened the entry itself: a bracketed name taken for a group would not
        // give its name back in the entry dialog.
        EXPECT_EQ(name, opened);
        w->SelectRows({RowOf(*w, name)});
        // Answers the question that Delete asks before it removes the row.
        answerer.Queue(DialogAnswerer::Press(IDOK));
        w->Command(IDM_EDIT_DELETE);
        EXPECT_EQ(0u, answerer.pending());
    }
    // Both the list and the file have lost the two entries, and the group next to them is
    // untouched.
    EXPECT_EQ((Texts{L"Ann", L"[Sales]"}), w->Rows());
    EXPECT_EQ((Texts{L"Ann", L"[Sales]"}), NamesInBook(book));
}

// A stored entry is shown as it is stored, also one the entry rules would
// not save: looking at it, or stepping past it, changes nothing; saving it
// with a change is refused until its fax number is put right.
TEST_F(EntryDlgTest, AnEntryFromElsewhereIsShownAsStoredAndSavedOnlyOnceCorrected) {
    auto w = Open({{L"Ann", L"1"}, {L"Bad", L"555.1234"}, {L"Cy", L"3"}});
    const std::string before = nvtest::ReadFileBytes(book);
    Texts shown;
    // Starts at -1, so that the expected 0 can only come from a script that ran.
    int beeps = -1;
    Properties(*w, L"Bad", [&](HWND dialog) {
        shown = Fields(dialog);
        // Created once the dialog is open, so it counts just the two steps, which show the odd
        // number without cleaning it.
        BeepCount count;
        Click(dialog, IDC_BTN_NEXT_ENTRY);
        Click(dialog, IDC_BTN_PREVIOUS_ENTRY);
        beeps = count.value();
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ((Texts{L"Bad", L"555.1234", L"", L"", L"", L""}), shown);
    EXPECT_EQ(0, beeps);
    EXPECT_TRUE(before == nvtest::ReadFileBytes(book)) << "looked at and stepped past: nothing written";

    bool stayedOpen = false;
    HWND focus = nullptr, fax = nullptr;
    const size_t shownBefore = answerer.shown().size();
    std::string afterRefusal;
    // Second visit: an unrelated change makes OK a real save, which the stored fax number blocks.
    // With the dot replaced by a blank, a character the field allows, the same dialog saves both
    // changes.
    Properties(*w, L"Bad", [&](HWND dialog) {
        SetDlgItemTextW(dialog, IDC_ENTRY_ORGANISATION, L"Acme");
        Click(dialog, IDOK);
        stayedOpen = IsWindowVisible(dialog) != FALSE;
        focus = GetFocus();
        fax = GetDlgItem(dialog, IDC_ENTRY_FAX);
        // Read between the two presses of OK, as the second one does write the book.
        afterRefusal = nvtest::ReadFileBytes(book);
        SetDlgItemTextW(dialog, IDC_ENTRY_FAX, L"555 1234");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(0u, answerer.pending());
    EXPECT_EQ(shownBefore + 1, answerer.shown().size()) << "the dialog, and no message";
    EXPECT_TRUE(stayedOpen);
    // The refusal shows only in the focus, which goes to the fax field; no message is opened.
    EXPECT_EQ(fax, focus);
    EXPECT_TRUE(before == afterRefusal) << "the refused save wrote nothing";
    EXPECT_EQ((Texts{L"Bad", L"555 1234", L"Acme", L"", L"", L""}), EntryInBook(book, L"Bad"));
}

// The personal phone book is the user's own file: it is put aside for the
// test and put back afterwards.
class PersonalBook {
public:
    // The second path is built from the first, which works because m_path is declared before
    // m_saved.
    PersonalBook() : m_path(PersonalPhonebookPath().str()), m_saved(m_path + L".test-saved") {
        // The move fails when there is no personal book, and that answer decides whether one is
        // put back. Replacing is allowed, so a copy left over from an interrupted run does not
        // block it.
        m_hadOne = MoveFileExW(m_path.c_str(), m_saved.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }
    ~PersonalBook() {
        // The test's own book has to go first, since MoveFileW does not overwrite an existing
        // file.
        DeleteFileW(m_path.c_str());
        if (m_hadOne) MoveFileW(m_saved.c_str(), m_path.c_str());
    }
    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_path, m_saved;
    bool m_hadOne;
};

TEST_F(EntryDlgTest, CopyToThePersonalBookCreatesItWhenMissing) {
    // Created before the main window, and so destroyed after it: the user's own book comes back
    // only when the window is gone.
    PersonalBook personal;
    // Makes sure the path is longer than the file name, so the substring taken from the end, 11
    // characters back, starts inside it.
    ASSERT_GT(personal.path().size(), std::wstring(L"\\default.pb").size());
    EXPECT_EQ(L"\\default.pb", personal.path().substr(personal.path().size() - 11));
    // Without this the test could not tell that the copy itself creates the book.
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(personal.path().c_str()));

    auto w = Open({{L"Ann", L"1"}, {L"Bob", L"2"}}, true);
    // A missing fax number stops OK before the copy: the personal book would
    // otherwise get a group of that name.
    bool stayedOpen = false;
    Notice notice;
    w->SelectRows({RowOf(*w, L"Ann")});
    answerer.Queue([&](HWND dialog) {
        // Sets the tick directly. The dialog gets no click notification, so the tick has to be
        // read from the box when OK is pressed.
        SendDlgItemMessageW(dialog, IDC_ADD_TO_PERSONAL, BM_SETCHECK, BST_CHECKED, 0);
        SetDlgItemTextW(dialog, IDC_ENTRY_FAX, L"");
        Click(dialog, IDOK);
        stayedOpen = IsWindowVisible(dialog) != FALSE;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    answerer.Queue(ReadNotice(&notice));
    w->Command(IDM_EDIT_PROPERTIES);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(LoadText(IDS_MISSING_FAX), notice.message);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(personal.path().c_str())) << "nothing copied";

    // Ann's copy has to create the personal book and Bob's has to add to the one now there, so
    // both ways of copying are covered.
    for (const wchar_t* name : {L"Ann", L"Bob"}) {
        Properties(*w, name, [](HWND dialog) {
            SendDlgItemMessageW(dialog, IDC_ADD_TO_PERSONAL, BM_SETCHECK, BST_CHECKED, 0);
            Click(dialog, IDOK);
        });
    }
    // Without a tick nothing is copied.
    Properties(*w, L"Ann", [](HWND dialog) { Click(dialog, IDOK); });
    EXPECT_EQ(0u, answerer.pending());
    // Ann is listed once although she was opened again without the tick, and the attempt without a
    // fax number left no trace.
    EXPECT_EQ((std::vector<std::wstring>{L"Ann", L"Bob"}), NamesInBook(personal.path()));
    EXPECT_EQ((Texts{L"Bob", L"2", L"", L"", L"", L""}), EntryInBook(personal.path(), L"Bob"));
}

// A save the shared book refuses (a name it holds already) makes no copy:
// the copy follows the save that succeeds, once, with its values.
TEST_F(EntryDlgTest, CopyToThePersonalBookOnlyAfterTheSharedSave) {
    PersonalBook personal;
    // A book in this folder counts as shared although it is writable, which the assertion on the
    // kind confirms. The test needs both: a copy offered, and a save that can be refused or
    // accepted.
    const TempFolder shared(L"Z:\\tmp\\");
    // Has to be set before Open, which writes the book to this path.
    book = shared.File(L"book.xpb");
    auto w = Open({{L"Ann", L"1"}, {L"Bob", L"2"}});
    ASSERT_EQ(CPhoneBookDlg::kShared, w->dlg().GetPhonebookKind());
    w->SelectRows({RowOf(*w, L"Bob")});
    answerer.Queue([](HWND dialog) {
        SendDlgItemMessageW(dialog, IDC_ADD_TO_PERSONAL, BM_SETCHECK, BST_CHECKED, 0);
        SetDlgItemTextW(dialog, IDC_ENTRY_NAME, L"Ann");
        SetDlgItemTextW(dialog, IDC_ENTRY_FAX, L"1");
        Click(dialog, IDOK);  // refused: Ann exists, and the model says so
        // Only the name is changed. The fax stays 1 and the tick stays set, so the second OK saves
        // and copies Bea with the fax number 1.
        SetDlgItemTextW(dialog, IDC_ENTRY_NAME, L"Bea");
        Click(dialog, IDOK);
    });
    answerer.Queue(DialogAnswerer::Press(IDOK));  // the model's "exists" message
    w->Command(IDM_EDIT_PROPERTIES);
    EXPECT_EQ(0u, answerer.pending());
    // Closes the main window before the two books are read.
    w.reset();
    EXPECT_EQ((Texts{L"Ann", L"Bea"}), NamesInBook(book));
    // Ann is missing here, so the refused save made no copy, and neither did the name Bob that the
    // entry had before.
    EXPECT_EQ((std::vector<std::wstring>{L"Bea"}), NamesInBook(personal.path()));
}

TEST_F(EntryDlgTest, FullBookStopsNewEntryAfterTheModelsMessage) {
    // The strings are kept in a vector of their own, filled completely before their pointers are
    // taken, because a growing vector would move them.
    std::vector<std::wstring> names;
    std::vector<BookEntry> entries;
    for (int i = 0; i < 1000; ++i) names.push_back(L"Entry " + std::to_wstring(i));
    for (const std::wstring& name : names) entries.push_back({name.c_str(), L"1"});
    auto w = Open(entries);
    // Confirms that the book took all 1000 entries, so the refusals below come from a full book.
    ASSERT_EQ(1000u, w->Rows().size());
    for (UINT command : {IDM_EDIT_NEW_ENTRY, IDM_EDIT_NEW_GROUP}) {
        SCOPED_TRACE(command);
        const size_t before = answerer.shown().size();
        // The only answer queued is for the message. An entry or group dialog opening after it
        // would raise the number of windows shown.
        answerer.Queue(DialogAnswerer::Press(IDC_MESSAGE_BUTTON));
        w->Command(command);
        EXPECT_EQ(0u, answerer.pending());
        ASSERT_EQ(before + 1, answerer.shown().size()) << "the message and no dialog";
        EXPECT_EQ(LoadText(IDS_BOOK_FULL_CAPTION), answerer.shown().back().caption);
    }
}

}  // namespace

// A new or changed entry that is the same contact as another (the name
// folded, the fax number one number written otherwise) is asked about
// before it is saved, naming the other entry: No returns to the dialog with
// nothing written, Yes saves. A shared office fax, or a change that leaves
// the name and the fax number as they were, asks nothing.
TEST_F(EntryDlgTest, TheSameContactIsAskedAboutBeforeItIsSaved) {
    // In the first two rows letter case, a double blank, the hyphen and the bracketed 0 make no
    // difference: "anna  LINDQVIST" with "+49 (0)30 5557-1200" counts as the stored Anna Lindqvist
    // with "+49 30 55571200". Carl has the same fax but another name, so nothing is asked. In the
    // last row the entry keeps its own name and fax and is not held against itself.
    struct Case {
        const char* what;
        const wchar_t* row;  // null: a new entry
        const wchar_t* name;
        const wchar_t* fax;
        int answer;  // 0: nothing asked
        bool saved;
    } cases[] = {
        {"new, No", nullptr, L"anna  LINDQVIST", L"+49 (0)30 5557-1200", IDNO, false},
        {"new, Yes", nullptr, L"anna  LINDQVIST", L"+49 (0)30 5557-1200", IDYES, true},
        {"new, the office fax", nullptr, L"Carl", L"+49 30 55571200", 0, true},
        {"changed, No", L"Bob", L"Anna Lindqvist", L"+49-30-5557-1200", IDNO, false},
        {"unchanged name and fax", L"Anna Lindqvist", L"Anna Lindqvist", L"+49 30 55571200", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answerer.Clear();
        // A fresh book for each case, since the cases that save would change what the next one
        // finds.
        auto w = Open({{L"Anna Lindqvist", L"+49 30 55571200"}, {L"Bob", L"+49 40 1"}});
        const std::string before = nvtest::ReadFileBytes(book);
        bool stayedOpen = false;
        auto script = [&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_ENTRY_NAME, c.name);
            SetDlgItemTextW(dialog, IDC_ENTRY_FAX, c.fax);
            // A change in every case, so that a save can be seen in the book even where the name
            // and the fax stay the same.
            SetDlgItemTextW(dialog, IDC_ENTRY_ORGANISATION, L"Norvo");
            Click(dialog, IDOK);
            // After a save the window may already be destroyed, so its handle is tested before its
            // visibility.
            stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
            if (stayedOpen) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        };
        answerer.Queue(script);
        // Second in the queue, because the question comes up while the script is still inside its
        // click on OK.
        if (c.answer) answerer.Queue(c.answer);
        if (c.row) {
            w->SelectRows({RowOf(*w, c.row)});
            w->Command(IDM_EDIT_PROPERTIES);
        } else {
            w->Command(IDM_EDIT_NEW_ENTRY);
        }
        EXPECT_EQ(0u, answerer.pending());
        ASSERT_EQ(c.answer ? 2u : 1u, answerer.shown().size());
        if (c.answer) {
            // The question names the typed name and fax first, as typed, and then the stored entry
            // they collide with.
            const std::wstring asked = CNvString::Formatted(LoadText(IDS_SAME_CONTACT).c_str(), c.name, c.fax,
                                                            L"Anna Lindqvist", L"+49 30 55571200")
                                           .str();
            EXPECT_EQ(LoadText(IDS_SAME_CONTACT_CAPTION), answerer.shown()[1].caption);
            EXPECT_EQ(asked, answerer.shown()[1].text);
        }
        EXPECT_EQ(!c.saved, stayedOpen);
        if (!c.saved) EXPECT_TRUE(before == nvtest::ReadFileBytes(book)) << "nothing written";
        // Index 2 is the organisation. If the entry is missing the list is empty and at() throws,
        // so an unsaved entry cannot pass unnoticed.
        if (c.saved) EXPECT_EQ(L"Norvo", EntryInBook(book, c.name).at(2));
    }
}
