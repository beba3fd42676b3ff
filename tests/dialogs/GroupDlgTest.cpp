// The group dialog and the add-members dialog, opened through the main
// window's New group and Properties commands over real phone books.
#include "DialogDriver.h"
#include "Harness.h"
#include "HelpRecorder.h"

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "controls/ListViewUIControl.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "tests/storage/FailingRecordRead.h"
#include "util/CNvString.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::wstring>;

// A caption longer than 127 characters comes back cut. When the call fails the zeroed buffer
// stays, so the result is an empty string.
std::wstring Caption(HWND window) {
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

HWND List(HWND dialog, int control) {
    return GetDlgItem(dialog, control);
}

// Each test gets its own folder, book path and queue of answers. A test queues what is to be done
// in each dialog, runs a command of the main window, and then compares what the answers noted down
// with the window's rows and with the book read back from disk.
class GroupDlgTest : public ::testing::Test {
protected:
    // The help path is a global that outlives a test, so it is emptied before each one.
    void SetUp() override { g_helpFilePath.Empty(); }

    // Writes a new book with these entries and opens the window on it. A test that needs group
    // members calls MakeBook, AddMembersInBook and Reopen itself, because the members have to be
    // in the file before the window opens it.
    std::unique_ptr<MainWindow> Open(const std::vector<BookEntry>& entries, bool readOnly = false) {
        MakeBook(book, true, entries);
        return Reopen(readOnly);
    }
    // Opens the window on the book as it stands on disk, without writing entries first. The caller
    // owns the window and can reset it to close the book before reading the file back.
    std::unique_ptr<MainWindow> Reopen(bool readOnly = false) {
        MainWindow::Options options;
        options.path = book;
        options.readOnly = readOnly;
        return std::make_unique<MainWindow>(options);
    }

    // The text is that of the row as shown, so a group is looked up with its brackets, as in
    // "[Team]". Of several equal rows the first counts. A text that is not there gives the number
    // of rows, one past the last valid index.
    int RowOf(MainWindow& w, const std::wstring& text) {
        const Texts rows = w.Rows();
        return static_cast<int>(std::find(rows.begin(), rows.end(), text) - rows.begin());
    }

    // Properties of the row: the first answer is run on the dialog it
    // opens, the others on the dialogs opened from there, in order.
    void Properties(MainWindow& w, const std::wstring& row, std::vector<DialogAnswerer::Answer> answers) {
        w.SelectRows({RowOf(w, row)});
        // The answers must be queued before the command is sent: the dialogs run inside Command,
        // which comes back only when they have ended. That is also why an answer may capture the
        // test's locals by reference.
        for (DialogAnswerer::Answer& answer : answers) answerer.Queue(std::move(answer));
        w.Command(IDM_EDIT_PROPERTIES);
    }

    // Declared before the book path, which is built from it: members are initialised in the order
    // of their declaration.
    TempFolder folder;
    std::wstring book = folder.File(L"book.xpb");
    DialogAnswerer answerer;
};

// An entry with an empty number is made as a group and shows in brackets. The numbers of Ann, Bob
// and Cy fall while their names rise (3, 2, 1), so sorting by number gives another order than
// sorting by name. Tests that need a person outside the group have Dan.
const std::vector<BookEntry> kTeamBook = {
    {L"Ann", L"3"}, {L"Bob", L"2"}, {L"Cy", L"1"}, {L"Dan", L"4"}, {L"Team", L""}, {L"Other", L""},
};

TEST_F(GroupDlgTest, NewGroupStartsWithTheSelectedEntriesInReverseOrder) {
    auto w = Open({{L"Ann", L"1"}, {L"Bob", L"2"}, {L"Cy", L"3"}, {L"Grp", L""}});
    ASSERT_EQ((Texts{L"Ann", L"Bob", L"Cy", L"[Grp]"}), w->Rows());
    // The selection takes in the group in row 3 as well. Only the three entries may turn up among
    // the new group's members.
    w->SelectRows({0, 1, 2, 3});
    struct Seen {
        std::wstring caption, name;
        Texts members;
        int nameLabel = 0, required = 0, membersLabel = 0;
    } seen;
    // The controls are read inside the answer, since they are gone once the command returns. The
    // expectations come afterwards and work on the copies in seen.
    answerer.Queue([&](HWND dialog) {
        seen.caption = Caption(dialog);
        seen.name = ControlText(dialog, IDC_GROUP_NAME);
        seen.members = ListColumn(List(dialog, IDC_GROUP_MEMBERS));
        seen.nameLabel = FontWeight(dialog, IDC_GROUP_NAME_LABEL);
        seen.required = FontWeight(dialog, IDC_GROUP_NAME_REQUIRED);
        seen.membersLabel = FontWeight(dialog, IDC_GROUP_MEMBERS_LABEL);
        Type(dialog, IDC_GROUP_NAME, L"Team");
        Click(dialog, IDOK);
    });
    w->Command(IDM_EDIT_NEW_GROUP);
    // With nothing pending, the queued answer did run. This check stands before the others so that
    // a dialog that never opened is reported as such.
    EXPECT_EQ(0u, answerer.pending());
    EXPECT_EQ(LoadText(IDS_TIP_NEW_GROUP), seen.caption);
    EXPECT_EQ(L"", seen.name);
    EXPECT_EQ((Texts{L"Cy", L"Bob", L"Ann"}), seen.members);
    EXPECT_EQ(FW_BOLD, seen.nameLabel);
    EXPECT_EQ(FW_BOLD, seen.required);
    EXPECT_EQ(FW_BOLD, seen.membersLabel);
    // The dialog lists the members as Cy, Bob, Ann, while the book gives them back as Ann, Bob,
    // Cy. The two orders are compared separately.
    EXPECT_EQ((Texts{L"Ann", L"Bob", L"Cy"}), MembersInBook(book, L"Team"));
    EXPECT_TRUE(Contains(w->Rows(), L"[Team]"));
}

TEST_F(GroupDlgTest, NameRefusesBracketsAndBarsStopsAt29AndMustNotBeEmpty) {
    auto w = Open({{L"Ann", L"1"}});
    std::wstring typed, longName;
    int typingBeeps = 0, okBeeps = 0;
    HWND focus = nullptr, nameEdit = nullptr;
    bool stayedOpen = false;
    answerer.Queue([&](HWND dialog) {
        BeepCount beeps;
        // Of the five characters typed, "[", "]" and "|" are refused with one beep each and "a"
        // and "b" stay, which gives the text "ab" and a count of 3.
        Type(dialog, IDC_GROUP_NAME, L"[a]|b");
        typed = ControlText(dialog, IDC_GROUP_NAME);
        typingBeeps = beeps.value();
        // The field is emptied so that the length is tried from zero: of 35 characters typed, 29
        // remain.
        SetDlgItemTextW(dialog, IDC_GROUP_NAME, L"");
        Type(dialog, IDC_GROUP_NAME, std::wstring(35, L'g'));
        longName = ControlText(dialog, IDC_GROUP_NAME);

        SetDlgItemTextW(dialog, IDC_GROUP_NAME, L"");
        // The count so far is taken off, so okBeeps holds only what the click on OK adds, whatever
        // the typing before it caused.
        const int before = beeps.value();
        Click(dialog, IDOK);  // the message box is answered by the next answer
        okBeeps = beeps.value() - before;
        // Focus and visibility are read before Cancel, while the dialog still exists. An ended
        // modal dialog is hidden at once but destroyed only after its answer returns, so
        // visibility tells whether OK ended it.
        focus = GetFocus();
        nameEdit = GetDlgItem(dialog, IDC_GROUP_NAME);
        stayedOpen = IsWindowVisible(dialog) != FALSE;
        Click(dialog, IDCANCEL);
    });
    // The second answer belongs to the message box that OK brings up while the first answer is
    // still running. Answers are used in the order in which windows open, not in the order in
    // which they finish.
    answerer.Queue(DialogAnswerer::Press(IDOK));
    w->Command(IDM_EDIT_NEW_GROUP);
    EXPECT_EQ(0u, answerer.pending());
    EXPECT_EQ(L"ab", typed);
    EXPECT_EQ(3, typingBeeps);
    EXPECT_EQ(std::wstring(29, L'g'), longName);
    EXPECT_EQ(1, okBeeps);
    // The first window shown is the group dialog and the second the message box. The size is
    // asserted because the next lines index into the list.
    ASSERT_EQ(2u, answerer.shown().size());
    EXPECT_EQ(LoadText(IDS_MISSING_CAPTION), answerer.shown()[1].caption);
    EXPECT_EQ(LoadText(IDS_MISSING_GROUP_NAME), answerer.shown()[1].text);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(nameEdit, focus);
    EXPECT_EQ((Texts{L"Ann"}), NamesInBook(book));
}

TEST_F(GroupDlgTest, RenameToATakenNameIsReportedAndTheDialogStaysOpen) {
    auto w = Open({{L"Ann", L"1"}, {L"Grp1", L""}, {L"Grp2", L""}});
    std::wstring shownName;
    // Starts as true, so the later expectation of false holds only if the message was really
    // inspected.
    bool stayedOpen = false, enabledUnderMessage = true;
    HWND group = nullptr;
    Properties(*w, L"[Grp1]",
               {[&](HWND dialog) {
                    // The handle is kept for the second answer, which asks whether this dialog is
                    // disabled while the message is up, and for the comparison with the message's
                    // owner.
                    group = dialog;
                    shownName = ControlText(dialog, IDC_GROUP_NAME);
                    SetDlgItemTextW(dialog, IDC_GROUP_NAME, L"Grp2");
                    Click(dialog, IDOK);
                    stayedOpen = IsWindowVisible(dialog) != FALSE;
                    Click(dialog, IDCANCEL);
                },
                // The message is the group dialog's: it blocks that dialog.
                DialogAnswerer::Inspect([&](HWND) { enabledUnderMessage = IsWindowEnabled(group) != FALSE; },
                                        DialogAnswerer::Press(IDOK))});
    EXPECT_EQ(L"Grp1", shownName);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(2u, answerer.shown().size());
    EXPECT_EQ(group, answerer.shown()[1].owner);
    EXPECT_FALSE(enabledUnderMessage);
    EXPECT_EQ(CNvString::Formatted(LoadText(IDS_GROUP_EXISTS).c_str(), L"Grp2").str(), answerer.shown()[1].text);
    // Neither the refused OK nor the Cancel after it may have changed a name in the book.
    EXPECT_EQ((Texts{L"Ann", L"[Grp1]", L"[Grp2]"}), NamesInBook(book));
}

TEST_F(GroupDlgTest, OkAndCancelOnAnExistingGroup) {
    struct Case {
        const char* name;
        bool removeAll;
        int button;
        Texts members;
        bool bookUnchanged;
    };
    const Case cases[] = {
        // Renamed to its own name and every member added again: the book
        // holds what it held.
        {"unchanged OK", false, IDOK, {L"Ann", L"Bob", L"Cy"}, false},
        {"all removed, Cancel", true, IDCANCEL, {L"Ann", L"Bob", L"Cy"}, true},
        {"all removed, OK", true, IDOK, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBook(book, true, kTeamBook);
        AddMembersInBook(book, L"Team", {L"Ann", L"Bob", L"Cy"});
        // The whole file is kept as bytes, which also shows a rewrite that leaves names and
        // members equal.
        const std::string before = nvtest::ReadFileBytes(book);
        // One answerer serves all three cases and its record of shown windows keeps growing, so
        // each case counts from where the previous one stopped.
        const size_t shownBefore = answerer.shown().size();
        auto w = Reopen();
        Texts shownMembers, left;
        bool ended = false;
        Properties(*w, L"[Team]", {[&](HWND dialog) {
            HWND list = List(dialog, IDC_GROUP_MEMBERS);
            shownMembers = ListColumn(list);
            // The order in which the members are listed is not under test here, so both sides are
            // compared sorted.
            std::sort(shownMembers.begin(), shownMembers.end());
            if (c.removeAll) {
                SelectListRows(list, {0, 1, 2});
                Click(dialog, IDC_BTN_REMOVE_MEMBER);
            }
            left = ListColumn(list);
            Click(dialog, c.button);
            // Must be read inside the answer: afterwards the handle no longer names a living
            // dialog.
            ended = IsWindowVisible(dialog) == FALSE;
        }});
        EXPECT_EQ((Texts{L"Ann", L"Bob", L"Cy"}), shownMembers);
        EXPECT_EQ(c.removeAll ? 0u : 3u, left.size());
        EXPECT_TRUE(ended);
        // The group dialog accounts for the one additional window. A message box on OK or Cancel
        // would make it two.
        EXPECT_EQ(shownBefore + 1, answerer.shown().size()) << "no message";
        // The window is closed before the book is read, so the comparison also covers anything
        // written on closing, and the next case can make the book anew.
        w.reset();
        EXPECT_EQ(c.members, MembersInBook(book, L"Team"));
        EXPECT_EQ((Texts{L"Ann", L"Bob", L"Cy", L"Dan", L"[Other]", L"[Team]"}), NamesInBook(book));
        if (c.bookUnchanged) {
            EXPECT_TRUE(before == nvtest::ReadFileBytes(book)) << "Cancel writes nothing";
        }
    }
}

// OK takes out of the group only the members the user removed: a member
// whose fax number another program wrote ("555.1234") stays, listed or not.
TEST_F(GroupDlgTest, OkRemovesOnlyTheMembersTheUserRemoved) {
    for (bool removeAnn : {false, true}) {
        SCOPED_TRACE(removeAnn);
        MakeBook(book, true, {{L"Ann", L"3"}, {L"Bad", L"555.1234"}, {L"Cy", L"1"}, {L"Team", L""}});
        AddMembersInBook(book, L"Team", {L"Ann", L"Bad", L"Cy"});
        auto w = Reopen();
        Properties(*w, L"[Team]", {[&](HWND dialog) {
            if (removeAnn) {
                HWND list = List(dialog, IDC_GROUP_MEMBERS);
                const Texts members = ListColumn(list);
                // The row is looked up by name because the order of the members is not fixed by
                // this test.
                SelectListRows(list,
                               {static_cast<int>(std::find(members.begin(), members.end(), L"Ann") - members.begin())});
                Click(dialog, IDC_BTN_REMOVE_MEMBER);
            }
            Click(dialog, IDOK);
        }});
        EXPECT_EQ(0u, answerer.pending());
        // Closing the window first means that what is read is what the program leaves behind.
        w.reset();
        const Texts kept = removeAnn ? Texts{L"Bad", L"Cy"} : Texts{L"Ann", L"Bad", L"Cy"};
        EXPECT_EQ(kept, MembersInBook(book, L"Team"));
    }
}

// A member whose record cannot be read now is not in the list, and OK does
// not take it out of the group: only the member the user removed leaves.
TEST_F(GroupDlgTest, OkRemovesOnlyTheRemovedMembersWhenAMemberCannotBeShown) {
    // Ids in the order of making: Ann 1, Bob 2, Cy 3, Team 4.
    MakeBook(book, true, {{L"Ann", L"3"}, {L"Bob", L"2"}, {L"Cy", L"1"}, {L"Team", L""}});
    AddMembersInBook(book, L"Team", {L"Ann", L"Bob", L"Cy"});
    auto w = Reopen();
    Texts shown, left;
    {
        // Reading record 2, which is Bob's, fails as long as this object lives. The surrounding
        // block ends before the book is checked, so Bob can be read again there and is found still
        // in the group.
        FailingRecordRead unreadable(2);
        // If the failure were not in force, Bob would be listed like the others and the test would
        // show nothing about unreadable members.
        ASSERT_TRUE(unreadable.active());
        Properties(*w, L"[Team]", {[&](HWND dialog) {
            HWND list = List(dialog, IDC_GROUP_MEMBERS);
            shown = ListColumn(list);
            // The index is taken from the list as the dialog shows it. The copy is sorted only
            // after the dialog has ended, because sorting it earlier would make the index point at
            // another row.
            SelectListRows(list, {static_cast<int>(std::find(shown.begin(), shown.end(), L"Ann") - shown.begin())});
            Click(dialog, IDC_BTN_REMOVE_MEMBER);
            left = ListColumn(list);
            Click(dialog, IDOK);
        }});
    }
    EXPECT_EQ(0u, answerer.pending());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ((Texts{L"Ann", L"Cy"}), shown) << "Bob's record could not be read";
    EXPECT_EQ((Texts{L"Cy"}), left);
    w.reset();
    EXPECT_EQ((Texts{L"Bob", L"Cy"}), MembersInBook(book, L"Team"));
}

// A group name that another program gave (with a bar, which the name field
// refuses) is shown as stored, and OK on the group keeps it.
TEST_F(GroupDlgTest, ANameFromElsewhereIsShownAndKeptAsStored) {
    auto w = Open({{L"Ann", L"3"}, {L"Team|1", L""}});
    ASSERT_EQ((Texts{L"Ann", L"[Team|1]"}), w->Rows());
    std::wstring shown;
    Properties(*w, L"[Team|1]", {[&](HWND dialog) {
        shown = ControlText(dialog, IDC_GROUP_NAME);
        // OK is pressed without touching the name field. The stored name has to pass although the
        // bar in it could not be typed.
        Click(dialog, IDOK);
    }});
    EXPECT_EQ(0u, answerer.pending());
    EXPECT_EQ(L"Team|1", shown);
    w.reset();
    EXPECT_EQ((Texts{L"Ann", L"[Team|1]"}), NamesInBook(book));
}

TEST_F(GroupDlgTest, ReadOnlyBookShowsTheGroupAndItsMembersWithoutChanges) {
    MakeBook(book, true, kTeamBook);
    AddMembersInBook(book, L"Team", {L"Ann", L"Bob"});
    auto w = Reopen(true);
    struct Seen {
        // Each flag starts as the opposite of what is expected, so an answer that did not run
        // cannot pass for a right result.
        bool nameEnabled = true, addShown = true, removeShown = true, propertiesEnabled = false;
        Texts entryFields;
        bool copyOffered = true, entryReadOnly = false;
    } seen;
    Properties(*w, L"[Team]",
               {[&](HWND dialog) {
                    seen.nameEnabled = IsEnabled(dialog, IDC_GROUP_NAME);
                    seen.addShown = IsVisible(dialog, IDC_BTN_ADD_MEMBER);
                    seen.removeShown = IsVisible(dialog, IDC_BTN_REMOVE_MEMBER);
                    HWND list = List(dialog, IDC_GROUP_MEMBERS);
                    // Row 1 is Bob, which the fields read from the entry dialog confirm. The
                    // Properties button is looked at only after a row has been selected.
                    SelectListRows(list, {1});
                    seen.propertiesEnabled = IsEnabled(dialog, IDC_GROUP_PROPERTIES);
                    // The call returns only after the entry dialog has been answered, so OK is
                    // pressed on a group dialog that is active again.
                    DoubleClickRow(list, 1);  // the entry dialog is answered next
                    Click(dialog, IDOK);
                },
                [&](HWND entry) {
                    seen.entryFields = {ControlText(entry, IDC_ENTRY_NAME), ControlText(entry, IDC_ENTRY_FAX)};
                    seen.copyOffered = IsVisible(entry, IDC_ADD_TO_PERSONAL);
                    // A read-only edit control may still be enabled, so the style is asked for
                    // rather than IsEnabled.
                    seen.entryReadOnly =
                        (GetWindowLongW(GetDlgItem(entry, IDC_ENTRY_NAME), GWL_STYLE) & ES_READONLY) != 0;
                    Click(entry, IDCANCEL);
                }});
    EXPECT_EQ(0u, answerer.pending());
    EXPECT_FALSE(seen.nameEnabled);
    EXPECT_FALSE(seen.addShown);
    EXPECT_FALSE(seen.removeShown);
    EXPECT_TRUE(seen.propertiesEnabled);
    EXPECT_EQ((Texts{L"Bob", L"2"}), seen.entryFields);
    EXPECT_FALSE(seen.copyOffered) << "the entry dialog of a group dialog has no owner";
    EXPECT_TRUE(seen.entryReadOnly);
}

TEST_F(GroupDlgTest, ColumnClicksSortTheMembersAscendingThenDescending) {
    MakeBook(book, true, kTeamBook);
    AddMembersInBook(book, L"Team", {L"Ann", L"Bob", L"Cy"});
    auto w = Reopen();
    std::vector<Texts> orders;
    Properties(*w, L"[Team]", {[&](HWND dialog) {
        HWND list = List(dialog, IDC_GROUP_MEMBERS);
        for (int click = 0; click < 2; ++click) {
            // Column 1 holds the numbers: Ann 3, Bob 2, Cy 1. The first click gives Cy, Bob, Ann,
            // where a sort by name would give Ann, Bob, Cy. The second click turns the order
            // round.
            ClickListColumn(list, 1);  // fax numbers run against the names
            orders.push_back(ListColumn(list));
        }
        Click(dialog, IDCANCEL);
    }});
    ASSERT_EQ(2u, orders.size());
    EXPECT_EQ((Texts{L"Cy", L"Bob", L"Ann"}), orders[0]);
    EXPECT_EQ((Texts{L"Ann", L"Bob", L"Cy"}), orders[1]);
}

TEST_F(GroupDlgTest, GroupWithId255OpensNothingAndLeavesTheList) {
    auto w = Open({{L"Ann", L"1"}, {L"Grp", L""}});
    // The row is looked up while it still carries its real id. Only the item's data is replaced
    // below, so its text and place stay.
    const int row = RowOf(*w, L"[Grp]");
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = CPhonebook::ItemDataOf(255, true);
    // The list keeps its rows itself (the control only asks for texts), so the id goes in through it.
    ASSERT_TRUE(w->dlg().GetListControl()->SetItem(&item));
    w->SelectRows({row});
    w->Command(IDM_EDIT_PROPERTIES);
    // No answer was queued, as no window may open, neither the group dialog nor a message.
    EXPECT_TRUE(answerer.shown().empty());
    // Cleared so that the value compared next comes from the list and is not the one left from
    // SetItem. Mask and row are still set from before.
    item.lParam = 0;
    ASSERT_TRUE(w->dlg().GetListControl()->GetItem(&item));
    EXPECT_EQ(CPhonebook::ItemDataOf(255, true), item.lParam) << "the list was not refilled";
}

// ---- Add-members dialog ------------------------------------------------------

TEST_F(GroupDlgTest, AddMembersSearchesEntriesAndAddsWithoutDuplicates) {
    MakeBook(book, true, kTeamBook);
    AddMembersInBook(book, L"Team", {L"Ann"});
    auto w = Reopen();
    struct Seen {
        std::wstring caption;
        int membersLabel = 0;
        Texts candidates, searched, members, afterAdd, afterSecondAdd, groupList;
        std::vector<int> selectedAfterAdd;
        bool addEnabledAfterAdd = true;
    } seen;
    Properties(*w, L"[Team]",
               {[&](HWND dialog) {
                    // Add members runs its whole dialog inside this click, so the list read on the
                    // next line already holds what that dialog handed back.
                    Click(dialog, IDC_BTN_ADD_MEMBER);  // answered next
                    seen.groupList = ListColumn(List(dialog, IDC_GROUP_MEMBERS));
                    Click(dialog, IDOK);
                },
                [&](HWND members) {
                    HWND candidates = List(members, IDC_CANDIDATES);
                    HWND chosen = List(members, IDC_NEW_MEMBERS);
                    seen.caption = Caption(members);
                    seen.membersLabel = FontWeight(members, IDC_NEW_MEMBERS_LABEL);
                    seen.candidates = ListColumn(candidates);
                    seen.members = ListColumn(chosen);
                    // Setting the text is enough to filter the candidates: "b" leaves Bob alone of
                    // the four.
                    SetDlgItemTextW(members, IDC_CANDIDATE_SEARCH, L"b");
                    seen.searched = ListColumn(candidates);
                    // Emptying the search brings all four candidates back, which the row numbers
                    // in the next selection rely on.
                    SetDlgItemTextW(members, IDC_CANDIDATE_SEARCH, L"");
                    SelectListRows(candidates, {0, 1, 2});  // Ann (a member), Bob, Cy
                    // Ann is a member already and is passed over, while Bob and Cy go in front of
                    // her with the later one first: Cy, Bob, Ann. The click also clears the
                    // selection, and with it the Add button is disabled.
                    Click(members, IDC_BTN_ADD_MEMBER);
                    seen.afterAdd = ListColumn(chosen);
                    seen.selectedAfterAdd = SelectedRows(candidates);
                    seen.addEnabledAfterAdd = IsEnabled(members, IDC_BTN_ADD_MEMBER);
                    // Bob is tried again, now that he has been added in this dialog though not yet
                    // saved. The list has to stay as it was.
                    SelectListRows(candidates, {1});
                    Click(members, IDC_BTN_ADD_MEMBER);
                    seen.afterSecondAdd = ListColumn(chosen);
                    Click(members, IDOK);
                }});
    EXPECT_EQ(0u, answerer.pending());
    EXPECT_EQ(LoadText(IDS_ADD_MEMBERS_CAPTION), seen.caption);
    EXPECT_EQ(FW_BOLD, seen.membersLabel);
    EXPECT_EQ((Texts{L"Ann", L"Bob", L"Cy", L"Dan"}), seen.candidates) << "groups are never candidates";
    EXPECT_EQ((Texts{L"Ann"}), seen.members);
    EXPECT_EQ((Texts{L"Bob"}), seen.searched);
    EXPECT_EQ((Texts{L"Cy", L"Bob", L"Ann"}), seen.afterAdd);
    EXPECT_TRUE(seen.selectedAfterAdd.empty());
    EXPECT_FALSE(seen.addEnabledAfterAdd);
    EXPECT_EQ(seen.afterAdd, seen.afterSecondAdd);
    EXPECT_EQ(seen.afterAdd, seen.groupList);
    // The book gives the members in its own order, whatever order the two dialogs showed.
    EXPECT_EQ((Texts{L"Ann", L"Bob", L"Cy"}), MembersInBook(book, L"Team"));
}

TEST_F(GroupDlgTest, CancelledAddMembersLeavesTheGroupsListAndOkWithNoneEmptiesIt) {
    MakeBook(book, true, kTeamBook);
    AddMembersInBook(book, L"Team", {L"Ann", L"Bob"});
    auto w = Reopen();
    Texts afterCancel, afterEmptyOk;
    // The first answer stays with the group dialog throughout. Its two clicks on Add members use
    // up the second and third answers in turn.
    Properties(*w, L"[Team]",
               {[&](HWND dialog) {
                    Click(dialog, IDC_BTN_ADD_MEMBER);
                    afterCancel = ListColumn(List(dialog, IDC_GROUP_MEMBERS));
                    Click(dialog, IDC_BTN_ADD_MEMBER);
                    afterEmptyOk = ListColumn(List(dialog, IDC_GROUP_MEMBERS));
                    Click(dialog, IDCANCEL);
                },
                [](HWND members) {
                    // Row 3 of the candidates is Dan. One member is added and one row taken out,
                    // so both kinds of change are there for Cancel to throw away.
                    SelectListRows(List(members, IDC_CANDIDATES), {3});
                    Click(members, IDC_BTN_ADD_MEMBER);
                    SelectListRows(List(members, IDC_NEW_MEMBERS), {1});
                    Click(members, IDC_BTN_REMOVE_MEMBER);
                    Click(members, IDCANCEL);
                },
                [](HWND members) {
                    HWND chosen = List(members, IDC_NEW_MEMBERS);
                    // Rows 0 and 1 are the whole list. OK with no members left is accepted and
                    // empties the list of the group dialog.
                    SelectListRows(chosen, {0, 1});
                    Click(members, IDC_BTN_REMOVE_MEMBER);
                    Click(members, IDOK);
                }});
    EXPECT_EQ(0u, answerer.pending());
    std::sort(afterCancel.begin(), afterCancel.end());
    EXPECT_EQ((Texts{L"Ann", L"Bob"}), afterCancel);
    EXPECT_TRUE(afterEmptyOk.empty());
    // Emptying the list changed only what the group dialog showed. The book would be written by
    // that dialog's own OK, which was not pressed.
    EXPECT_EQ((Texts{L"Ann", L"Bob"}), MembersInBook(book, L"Team")) << "the group dialog was cancelled";
}

// The add-members dialog borrows the model's lists and search text. Once it
// and the group dialog have ended, every operation works on the main
// window's list again, and that list agrees with its search box.
TEST_F(GroupDlgTest, AfterTheDialogsEndTheMainWindowWorksOnItsOwnList) {
    MakeBook(book, true, kTeamBook);
    AddMembersInBook(book, L"Team", {L"Ann"});
    auto w = Reopen();
    // "t" leaves only the group. "Other" has a t inside its name and is not found. The search
    // stays in place while the dialogs run, so that they have a filter to disturb.
    w->TypeSearch(L"t");
    const Texts searched = w->Rows();
    ASSERT_EQ((Texts{L"[Team]"}), searched);
    std::wstring memberShown, searchShown;
    Properties(*w, L"[Team]",
               {[&](HWND dialog) {
                    Click(dialog, IDC_BTN_ADD_MEMBER);
                    // The members came back from the add-members dialog; Properties of
                    // the group dialog reads this dialog's list again.
                    SelectListRows(List(dialog, IDC_GROUP_MEMBERS), {0});
                    // Row 0 is the member added last, Cy, who was put in front of Ann. If
                    // Properties read another list, the entry dialog would show a different name.
                    Click(dialog, IDC_GROUP_PROPERTIES);
                    Click(dialog, IDOK);
                },
                [&](HWND members) {
                    // The candidates start filtered by the main window's
                    // search text, and the box shows it.
                    searchShown = ControlText(members, IDC_CANDIDATE_SEARCH);
                    // The filter set by the main window is replaced by "c", which makes Cy the
                    // first candidate. This text must not reach the main window's search.
                    SetDlgItemTextW(members, IDC_CANDIDATE_SEARCH, L"c");
                    SelectListRows(List(members, IDC_CANDIDATES), {0});
                    Click(members, IDC_BTN_ADD_MEMBER);
                    Click(members, IDOK);
                },
                [&](HWND entry) {
                    memberShown = ControlText(entry, IDC_ENTRY_NAME);
                    Click(entry, IDCANCEL);
                }});
    EXPECT_EQ(0u, answerer.pending());
    EXPECT_EQ(L"t", searchShown);
    EXPECT_EQ(L"Cy", memberShown);
    EXPECT_EQ((Texts{L"Ann", L"Cy"}), MembersInBook(book, L"Team"));

    // The list and its search box agree again.
    wchar_t box[64] = {};
    GetWindowTextW(w->item(IDC_SEARCH_BOX), box, 64);
    EXPECT_EQ(L"t", std::wstring(box));
    // The box and the model keep the search text separately, so both are checked, and then the
    // rows that should follow from it.
    EXPECT_EQ(L"t", w->dlg().GetPhonebook()->GetSearchText().str());
    EXPECT_EQ(searched, w->Rows());

    // Every list operation of the window acts on its own list.
    w->TypeSearch(L"");
    EXPECT_EQ((Texts{L"Ann", L"Bob", L"Cy", L"Dan", L"[Other]", L"[Team]"}), w->Rows());
    // Sorted by name at start-up, so the next click on the name turns it round.
    w->ClickColumn(0);
    EXPECT_EQ((Texts{L"[Team]", L"[Other]", L"Dan", L"Cy", L"Bob", L"Ann"}), w->Rows());
    w->SelectRows({RowOf(*w, L"Dan")});
    // Delete asks first, so the confirmation must be waiting before the command is sent.
    answerer.Queue(DialogAnswerer::Press(IDOK));
    w->Command(IDM_EDIT_DELETE);
    EXPECT_FALSE(Contains(w->Rows(), L"Dan"));
    std::wstring entryShown;
    // Dan's row has just gone. Opening Bob after that shows that rows and records still belong
    // together.
    Properties(*w, L"Bob", {[&](HWND entry) {
        entryShown = ControlText(entry, IDC_ENTRY_NAME);
        Click(entry, IDCANCEL);
    }});
    EXPECT_EQ(L"Bob", entryShown);
    EXPECT_EQ(0u, answerer.pending());
}

TEST_F(GroupDlgTest, EachDialogOpensItsHelpTopic) {
    MakeBook(book, true, kTeamBook);
    auto w = Reopen();
    HelpRecorder help;
    g_helpFilePath = L"C:\\help\\phonebook.chm";
    // The help state is global and may carry a value from earlier tests, so it is set before the
    // first dialog opens.
    g_helpOpened = 0;
    // Captures nothing, so one lambda can answer several dialogs. Cancel keeps the book as it was
    // from one dialog to the next.
    auto pressHelp = [](HWND dialog) {
        Click(dialog, IDC_HELP_BUTTON);
        Click(dialog, IDCANCEL);
    };
    answerer.Queue(pressHelp);
    w->Command(IDM_EDIT_NEW_ENTRY);
    Properties(*w, L"Ann", {pressHelp});
    answerer.Queue(pressHelp);
    w->Command(IDM_EDIT_NEW_GROUP);
    Properties(*w, L"[Team]",
               {[](HWND dialog) {
                    // Help comes before Add members, so the group dialog's topic is recorded ahead
                    // of that of the dialog it opens.
                    Click(dialog, IDC_HELP_BUTTON);
                    Click(dialog, IDC_BTN_ADD_MEMBER);
                    Click(dialog, IDCANCEL);
                },
                pressHelp});
    g_helpFilePath.Empty();
    EXPECT_EQ(0u, answerer.pending());
    std::vector<DWORD_PTR> contexts;
    for (const HelpCall& call : HelpRecorder::Calls()) {
        // Five dialogs each ask for help once, and the topics are compared in the order of
        // opening: new entry, Ann, new group, Team, add members.
        contexts.push_back(call.data);
        EXPECT_EQ(nullptr, call.owner);
        EXPECT_EQ(L"C:\\help\\phonebook.chm", call.file);
    }
    EXPECT_EQ((std::vector<DWORD_PTR>{14170, 14160, 14190, 14180, 14200}), contexts);
    // Still 1 after five calls: it tells that help was opened and does not count how often.
    EXPECT_EQ(1, g_helpOpened);
}

}  // namespace

// A group's new name and the members taken out are one change of the book:
// Edit > Undo names it and brings both back at once.
TEST_F(GroupDlgTest, ANameAndMembersSavedTogetherAreUndoneTogether) {
    MakeBook(book, true, kTeamBook);
    AddMembersInBook(book, L"Team", {L"Ann", L"Bob", L"Cy"});
    auto w = Reopen();
    Properties(*w, L"[Team]", {[&](HWND dialog) {
        SetWindowTextW(GetDlgItem(dialog, IDC_GROUP_NAME), L"Crew");
        // Rows 0 and 2 of three are taken out together with the new name. Which member stays
        // depends on the order of the list, so only the number left is checked below.
        SelectListRows(List(dialog, IDC_GROUP_MEMBERS), {0, 2});
        Click(dialog, IDC_BTN_REMOVE_MEMBER);
        Click(dialog, IDOK);
    }});
    // Finding one member under the new name shows that both the rename and the removal reached the
    // book before Undo is tried.
    ASSERT_EQ(1u, MembersInBook(book, L"Crew").size());
    wchar_t text[128] = {};
    GetMenuStringW(GetMenu(w->hwnd()), IDM_EDIT_UNDO, text, 128, MF_BYCOMMAND);
    // Only the start of the menu text is compared. A position of 0 means that it begins with these
    // words.
    EXPECT_EQ(0u, std::wstring(text).find(L"&Undo changes to ")) << text;
    // A single Undo has to bring back the old name and all three members. Had they been saved as
    // two changes, one of them would remain.
    w->Command(IDM_EDIT_UNDO);
    EXPECT_EQ((Texts{L"Ann", L"Bob", L"Cy"}), MembersInBook(book, L"Team"));
    EXPECT_TRUE(Contains(w->Rows(), L"[Team]"));
}
