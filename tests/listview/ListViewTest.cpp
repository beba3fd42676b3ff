/*
 * Drives ListViewUIControl against real list view windows in a test dialog. The fixture attaches
 * two lists to the dialog, routes the dialog's notifications to them and lets an observer record
 * the main list's flags at the moment it is told. Tests then act through the list object, through
 * window messages or through made-up notifications, and compare what the object reports with what
 * the control window reports. The parameter picks the dialog template, so the same expectations
 * hold for lists that keep their own rows and for owner-data lists. Two tests do without the
 * fixture: one has no window at all, the other sets a mirrored list beside a plain one.
 */
#include "controls/ListViewUIControl.h"
#include "model/Observer.h"
#include "util/CNvString.h"

#include "TestDialog.h"
#include "TestSupport.h"
#include "listview_test_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nvtest::PumpMessages;
using nvtest::SentMessages;

// A watchdog over the run, the common controls and the program instance.
const bool g_environment = nvtest::RegisterGuiEnvironment();

// What an observer saw at the moment it was told.
struct Seen {
    // Copied during the call, because the next notification clears the list's flags and a later
    // look would show a different state.
    int32_t subjectId;
    bool doubleClicked;
    bool selectionChanged;
    bool columnClicked;
    int column;
};

struct ListObserver : Observer {
    explicit ListObserver(ListViewUIControl& list) : list(list) {}
    void SubjectChanged(int32_t subjectId) override {
        seen.push_back({subjectId, list.WasDoubleClicked(), list.SelectionChanged(), list.ColumnClicked(),
                        list.GetClickedColumn()});
    }
    // A reference, so the flags are read from the very list under test; that list has to exist
    // before the observer is built.
    ListViewUIControl& list;
    std::vector<Seen> seen;
};

// Every list test runs on lists that hold their rows and on owner-data lists
// whose rows the list objects hold.
class ListView : public ::testing::TestWithParam<int> {
protected:
    // The parameter is a dialog resource id. Both templates must hold controls with the ids
    // IDC_LIST_MAIN and IDC_LIST_OTHER, since the same ids are used for either kind.
    ListView() : dialog(GetParam()), list(IDC_LIST_MAIN), other(IDC_LIST_OTHER), observer(list) {}

    // A failed ASSERT here keeps the test body from running, so the tests can take attached
    // windows for granted. The observer is added to the main list only; changes in the other list
    // are not recorded.
    void SetUp() override {
        ASSERT_TRUE(dialog.hwnd());
        ASSERT_TRUE(list.Attach(dialog.hwnd()));
        ASSERT_TRUE(other.Attach(dialog.hwnd()));
        dialog.Route(list);
        dialog.Route(other);
        list.AddObserver(&observer);
    }

    // The width -1 asks for a share of the base width, here 16 percent, so six columns take 96
    // percent of it. The function returns void because ASSERT_EQ needs that, and a failure leaves
    // only this helper, not the calling test.
    static void AddColumns(ListViewUIControl& target, int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(i, target.InsertColumn(i, -1, (L"Column " + std::to_wstring(i)).c_str(), 16));
    }
    // The row is appended first and its texts are set afterwards, starting at column 0. Giving
    // fewer texts than there are columns leaves the remaining cells empty.
    static int AddRow(ListViewUIControl& target, LPARAM data, const std::vector<std::wstring>& texts) {
        int row = target.AppendItem(data, false);
        for (size_t column = 0; column < texts.size(); ++column)
            target.SetItemText(row, static_cast<int>(column), texts[column].c_str(), false);
        return row;
    }
    // The result of GetItemText is not checked: a failed read empties the text, so a missing row
    // comes back as an empty string. The limit counts the terminator, so 261 leaves room for 260
    // characters.
    static std::wstring Text(const ListViewUIControl& source, int row, int column) {
        CNvString text;
        source.GetItemText(row, column, text, 261);
        return text.GetLpcwstr();
    }
    static std::vector<std::wstring> ColumnTexts(const ListViewUIControl& source, int column) {
        std::vector<std::wstring> texts;
        for (int row = 0; row < source.GetItemCount(); ++row) texts.push_back(Text(source, row, column));
        return texts;
    }
    // Sends a notification as the list view would.
    void Notify(UINT code, int item = -1, int subItem = 0, UINT changed = 0, UINT oldState = 0, UINT newState = 0) {
        NMLISTVIEW nm = {};
        nm.hdr.hwndFrom = list.GetWindow();
        nm.hdr.idFrom = IDC_LIST_MAIN;
        nm.hdr.code = code;
        // A row of -1 means no row, which is how a list view reports a click on a column header.
        nm.iItem = item;
        nm.iSubItem = subItem;
        nm.uChanged = changed;
        nm.uOldState = oldState;
        nm.uNewState = newState;
        // SendMessageW returns only after the dialog has handled the notification, so flags,
        // observer and dialog result can be checked right after the call. The message goes to the
        // dialog, not to the control, so a row reported as selected here need not be selected in
        // the control.
        SendMessageW(dialog.hwnd(), WM_NOTIFY, IDC_LIST_MAIN, reinterpret_cast<LPARAM>(&nm));
    }
    bool AnyFlag() const { return list.WasDoubleClicked() || list.SelectionChanged() || list.ColumnClicked(); }

    // Members are built in this order: the observer binds to the list, so the list must stand
    // before it. Destruction runs backwards, so the dialog outlives both list objects.
    TestDialog dialog;
    ListViewUIControl list;
    ListViewUIControl other;
    ListObserver observer;
};

}  // namespace

// The generator gives each kind a readable suffix, such as
// Kinds/ListView.SelectionWalkAndRowOperations/OwnerData. The suffixes must differ and hold only
// characters that are valid in a test name.
INSTANTIATE_TEST_SUITE_P(Kinds, ListView, ::testing::Values(IDD_LIST_TEST, IDD_LIST_TEST_OWNER_DATA),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == IDD_LIST_TEST ? "OwnRows" : "OwnerData");
                         });

TEST_P(ListView, AttachSetsStylesEmptiesTheListAndTakesTheBaseWidth) {
    AddColumns(list, 1);
    AddRow(list, 1, {L"left over"});
    // SetUp has attached this list already, so this is a second Attach to the same window, now
    // with a row in it.
    ASSERT_TRUE(list.Attach(dialog.hwnd()));
    EXPECT_EQ(0, list.GetItemCount());
    // The whole extended style is compared, so one more style bit set by Attach would fail here as
    // well.
    EXPECT_EQ(static_cast<LRESULT>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
              SendMessageW(list.GetWindow(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_GT(list.GetBaseWidth(), 0);
    EXPECT_TRUE(IsWindowEnabled(list.GetWindow()));

    ListViewUIControl missing(IDC_LIST_MISSING);
    EXPECT_FALSE(missing.Attach(dialog.hwnd()));
}

// The list is never attached, so each call has to cope without a window: indexes and counts of
// columns come back as -1, queries as false.
TEST(ListViewWithoutWindow, ReportsFailureAndDoesNoHarm) {
    ListViewUIControl list(IDC_LIST_MAIN);
    EXPECT_EQ(-1, list.GetColumnCount());
    EXPECT_FALSE(list.DeleteColumn(1));
    EXPECT_EQ(-1, list.InsertColumn(0, -1, L"Name", 20));
    EXPECT_EQ(-1, list.AppendItem(1, true));
    LVITEMW item = {};
    EXPECT_FALSE(list.GetItem(&item));
    EXPECT_FALSE(list.SetItem(&item));
    EXPECT_EQ(-1, list.InsertItem(&item));
    // 0xFFFF stands for "no such row", so a row that carried this value as its data could not be
    // told from a missing one.
    EXPECT_EQ(0xFFFF, list.GetItemData(0));
    // The text starts filled, so the check below proves that a failed read empties it and does not
    // merely leave it alone.
    CNvString text(L"stale");
    EXPECT_FALSE(list.GetItemText(0, 0, text, 60));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(-1, list.GetNextSelected(0));
    EXPECT_FALSE(list.SortByColumn(0, false));
    // These calls return nothing to check; they only have to come back. The item count is 0
    // without a window, unlike the column count, which is -1.
    list.SetRedraw(true);
    list.Enable(false);
    list.DeleteAllItems();
    list.ClearSelection();
    EXPECT_EQ(0, list.GetItemCount());
}

TEST_P(ListView, ColumnsTakeTheirShareOfTheBaseWidth) {
    const int base = list.GetBaseWidth();
    ASSERT_EQ(0, list.InsertColumn(0, -1, L"Name", 20));
    // Any width other than -1 in this test is taken as pixels, so the share of 16 has no effect on
    // this column.
    ASSERT_EQ(1, list.InsertColumn(1, 123, L"Fax", 16));
    ASSERT_EQ(2, list.InsertColumn(2, -1, L"Organisation", 16));
    // The share is multiplied before it is divided, and the division rounds down: a base width of
    // 333 gives 66 pixels for 20 percent and 53 for 16 percent. Dividing first would lose more.
    EXPECT_EQ(20 * base / 100, SendMessageW(list.GetWindow(), LVM_GETCOLUMNWIDTH, 0, 0));
    EXPECT_EQ(123, SendMessageW(list.GetWindow(), LVM_GETCOLUMNWIDTH, 1, 0));
    EXPECT_EQ(16 * base / 100, SendMessageW(list.GetWindow(), LVM_GETCOLUMNWIDTH, 2, 0));
    EXPECT_EQ(3, list.GetColumnCount());

    EXPECT_FALSE(list.DeleteColumn(0));  // a list view keeps its first column
    EXPECT_TRUE(list.DeleteColumn(2));
    EXPECT_EQ(2, list.GetColumnCount());

    // The argument is the total for all columns. Two are left after the deletion, so each gets 300
    // / 2 = 150 pixels.
    list.SetEqualColumnWidths(300);
    EXPECT_EQ(150, SendMessageW(list.GetWindow(), LVM_GETCOLUMNWIDTH, 0, 0));
    EXPECT_EQ(150, SendMessageW(list.GetWindow(), LVM_GETCOLUMNWIDTH, 1, 0));
}

TEST_P(ListView, RealSelectionChangeNotifiesOnceWithOnlyThatFlag) {
    AddColumns(list, 2);
    AddRow(list, 10, {L"Anna", L"1"});
    AddRow(list, 11, {L"Bert", L"2"});
    // Forgets whatever was told while the rows were added, so the count below covers SelectItem
    // alone.
    observer.seen.clear();

    list.SelectItem(1);
    ASSERT_EQ(1u, observer.seen.size());
    EXPECT_EQ(list.GetSubjectId(), observer.seen[0].subjectId);
    EXPECT_TRUE(observer.seen[0].selectionChanged);
    EXPECT_FALSE(observer.seen[0].doubleClicked);
    EXPECT_FALSE(observer.seen[0].columnClicked);
    EXPECT_TRUE(dialog.lastNotifyResult());

    // Only the focus changes: nobody is told, and the flags are cleared.
    LVITEMW focus = {};
    // The mask limits the change to the focus bit, so the selection of row 1 stays and no
    // selection change mixes into the notification.
    focus.stateMask = LVIS_FOCUSED;
    focus.state = LVIS_FOCUSED;
    SendMessageW(list.GetWindow(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&focus));
    EXPECT_EQ(1u, observer.seen.size());
    EXPECT_FALSE(AnyFlag());
    EXPECT_FALSE(dialog.lastNotifyResult());
}

TEST_P(ListView, NotificationsSetExactlyOneFlag) {
    struct Case {
        const char* what;
        UINT code;
        int item, subItem;
        UINT changed, oldState, newState;
        // From here on the fields are expectations: whether the observer is told, the three flags,
        // the column, which is compared only for a header click, and what the dialog's handler
        // returned.
        bool notified, doubleClicked, selectionChanged, columnClicked;
        int column;
        bool result;
    };
    // A selection change counts when the changed mask is exactly LVIF_STATE and the selected bit
    // differs between old and new state. Selected and focused going to 0 is therefore told, while
    // 0 going to focused is not, nor is a change that also carries LVIF_TEXT. A header click tells
    // the observer and still yields the result false.
    const Case cases[] = {
        {"double click", static_cast<UINT>(NM_DBLCLK), 0, 0, 0, 0, 0, true, true, false, false, 0, true},
        {"selection gained", static_cast<UINT>(LVN_ITEMCHANGED), 0, 0, LVIF_STATE, 0, LVIS_SELECTED, true, false, true,
         false, 0, true},
        {"selection lost with focus", static_cast<UINT>(LVN_ITEMCHANGED), 0, 0, LVIF_STATE,
         LVIS_SELECTED | LVIS_FOCUSED, 0, true, false, true, false, 0, true},
        {"state and text changed", static_cast<UINT>(LVN_ITEMCHANGED), 0, 0, LVIF_STATE | LVIF_TEXT, 0, LVIS_SELECTED,
         false, false, false, false, 0, false},
        {"focus only", static_cast<UINT>(LVN_ITEMCHANGED), 0, 0, LVIF_STATE, 0, LVIS_FOCUSED, false, false, false,
         false, 0, false},
        {"header click on column 3", static_cast<UINT>(LVN_COLUMNCLICK), -1, 3, 0, 0, 0, true, false, false, true, 3,
         false},
        {"column click on a row", static_cast<UINT>(LVN_COLUMNCLICK), 2, 3, 0, 0, 0, false, false, false, false, 0,
         false},
        {"single click", static_cast<UINT>(NM_CLICK), 0, 0, 0, 0, 0, false, false, false, false, 0, false},
        {"item changing", static_cast<UINT>(LVN_ITEMCHANGING), 0, 0, LVIF_STATE, 0, LVIS_SELECTED, false, false, false,
         false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leave a flag standing from an earlier notification: every
        // notification must clear it first.
        Notify(static_cast<UINT>(NM_DBLCLK), 0);
        // Drops the notice of the double click just sent, so the count below belongs to the case
        // alone.
        observer.seen.clear();

        Notify(c.code, c.item, c.subItem, c.changed, c.oldState, c.newState);
        // Must be an ASSERT, because seen[0] is read below whenever a notice is expected.
        ASSERT_EQ(c.notified ? 1u : 0u, observer.seen.size());
        EXPECT_EQ(c.doubleClicked, list.WasDoubleClicked());
        EXPECT_EQ(c.selectionChanged, list.SelectionChanged());
        EXPECT_EQ(c.columnClicked, list.ColumnClicked());
        EXPECT_EQ(c.result, dialog.lastNotifyResult());
        if (c.notified) {
            EXPECT_EQ(c.doubleClicked, observer.seen[0].doubleClicked);
            EXPECT_EQ(c.selectionChanged, observer.seen[0].selectionChanged);
            EXPECT_EQ(c.columnClicked, observer.seen[0].columnClicked);
            if (c.columnClicked) {
                EXPECT_EQ(c.column, observer.seen[0].column);
            }
        }
    }
    // The header describes a valid double click, but it arrives under WM_COMMAND: the list must go
    // by the message as well as by the notification code.
    NMHDR header = {list.GetWindow(), IDC_LIST_MAIN, static_cast<UINT>(NM_DBLCLK)};
    EXPECT_FALSE(list.HandleNotify(WM_COMMAND, IDC_LIST_MAIN, &header));
}

TEST_P(ListView, RealHeaderClickReportsItsColumn) {
    AddColumns(list, 6);
    AddRow(list, 1, {L"Anna"});
    observer.seen.clear();
    HWND header = reinterpret_cast<HWND>(SendMessageW(list.GetWindow(), LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(header);
    RECT rect = {};
    // The rectangle is in the header's own client coordinates, which are also what the mouse
    // messages sent to the header expect.
    ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&rect)));
    // The middle of the column keeps the click away from the dividers, where a header would start
    // resizing instead of reporting a click.
    LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
    PumpMessages();
    ASSERT_EQ(1u, observer.seen.size());
    EXPECT_TRUE(observer.seen[0].columnClicked);
    EXPECT_FALSE(observer.seen[0].selectionChanged);
    EXPECT_FALSE(observer.seen[0].doubleClicked);
    EXPECT_EQ(3, observer.seen[0].column);
}

TEST_P(ListView, RealDoubleClickOnARowIsReported) {
    AddColumns(list, 2);
    AddRow(list, 1, {L"Anna", L"1"});
    AddRow(list, 2, {L"Bert", L"2"});
    RECT rect = {};
    // LVM_GETITEMRECT reads the wanted part of the row from rect.left before it overwrites the
    // rectangle, so this must be set before the message is sent.
    rect.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list.GetWindow(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rect)));
    observer.seen.clear();
    // The bounds span all columns, so the point is taken 5 pixels from their left edge to hit the
    // row's first column.
    LPARAM at = MAKELPARAM(rect.left + 5, (rect.top + rect.bottom) / 2);
    SendMessageW(list.GetWindow(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageW(list.GetWindow(), WM_LBUTTONUP, 0, at);
    PumpMessages();
    ASSERT_FALSE(observer.seen.empty());
    // The mouse input may also change the selection and add notices of its own, so only the last
    // one is checked.
    const Seen& last = observer.seen.back();
    EXPECT_TRUE(last.doubleClicked);
    EXPECT_FALSE(last.selectionChanged);
    EXPECT_FALSE(last.columnClicked);
}

TEST_P(ListView, SortIgnoresBracketsAndCaseAndHonoursDirection) {
    AddColumns(list, 2);
    AddRow(list, 1, {L"Tom", L"b"});
    AddRow(list, 2, {L"[Sales]", L"C"});
    AddRow(list, 3, {L"robert", L"a"});

    ASSERT_TRUE(list.SortByColumn(0, false));
    // The comparison sees robert, Sales, Tom. By plain character codes both "Tom" and "[Sales]"
    // would come before the lower-case "robert".
    EXPECT_EQ((std::vector<std::wstring>{L"robert", L"[Sales]", L"Tom"}), ColumnTexts(list, 0));
    ASSERT_TRUE(list.SortByColumn(0, true));
    EXPECT_EQ((std::vector<std::wstring>{L"Tom", L"[Sales]", L"robert"}), ColumnTexts(list, 0));
    // Another column; the rows keep their texts and item data together.
    ASSERT_TRUE(list.SortByColumn(1, false));
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"C"}), ColumnTexts(list, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"robert", L"Tom", L"[Sales]"}), ColumnTexts(list, 0));
    // The data travels with the row: robert was added with 3 and now stands in row 0, [Sales] with
    // 2 and now stands in row 2.
    EXPECT_EQ(3, list.GetItemData(0));
    EXPECT_EQ(2, list.GetItemData(2));
}

// The list's sort keeps rows that compare equal in their order, which shows
// which texts the comparison takes as equal.
TEST_P(ListView, SortTakesCaseAndTailsBeyond49CharactersAsEqual) {
    // With 49 equal characters in front, b and a are the 50th and no longer count. With 48 in
    // front they are the 49th and still decide the order.
    const std::wstring prefix49(49, L'x');
    const std::wstring prefix48(48, L'x');
    struct Case {
        const char* what;
        std::wstring first, second;
        bool equal;
    };
    const Case cases[] = {
        {"case only", L"ROBERT", L"robert", true},
        {"case only, other way", L"robert", L"ROBERT", true},
        {"differ after 49 characters", prefix49 + L"b", prefix49 + L"a", true},
        {"differ at character 49", prefix48 + L"b", prefix48 + L"a", false},
        {"group and entry of one name", L"[Sales]", L"Sales", true},
    };
    for (const Case& c : cases) {
        for (bool descending : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (descending ? " descending" : " ascending"));
            list.DeleteAllItems();
            // DeleteAllItems leaves the columns in place, so they are added in the first round
            // only; otherwise each round would add another.
            if (list.GetColumnCount() < 1) AddColumns(list, 1);
            // The data 1 and 2 record the order of adding, so the data of row 0 shows which text
            // came out on top. Equal texts must leave 1 there in both directions: a descending
            // sort is not an ascending one turned around.
            AddRow(list, 1, {c.first});
            AddRow(list, 2, {c.second});
            ASSERT_TRUE(list.SortByColumn(0, descending));
            // Unequal: ascending puts "a" first, descending leaves "b" first.
            LPARAM expectedFirst = c.equal || descending ? 1 : 2;
            EXPECT_EQ(expectedFirst, list.GetItemData(0));
        }
    }
}

// A refill as the phone book model makes it: redrawing off, emptied, rows
// added, sorted, the first row selected, redrawing on.
TEST_P(ListView, ARefillForgetsTheOldSelectionAndShowsItsFirstRows) {
    AddColumns(list, 1);
    const std::vector<int> selections[] = {{60}, {3, 60}};
    for (const std::vector<int>& selected : selections) {
        SCOPED_TRACE(testing::Message() << selected.size() << " rows selected");
        list.DeleteAllItems();
        for (int i = 0; i < 100; ++i) AddRow(list, 1000 + i, {L"old " + std::to_wstring(i)});
        for (int row : selected) list.SelectItem(row);
        LVITEMW focus = {};
        focus.stateMask = LVIS_FOCUSED;
        focus.state = LVIS_FOCUSED;
        // Together with the selection and the scroll position, the focus on row 60 is old state
        // that the refill must drop; the checks after it look for each of the three.
        SendMessageW(list.GetWindow(), LVM_SETITEMSTATE, 60, reinterpret_cast<LPARAM>(&focus));
        ASSERT_TRUE(list.EnsureVisible(95, false));
        ASSERT_GT(SendMessageW(list.GetWindow(), LVM_GETTOPINDEX, 0, 0), 0);
        PumpMessages();
        observer.seen.clear();
        dialog.emptiedLists.clear();

        {
            // Counts the messages the control gets while this object lives. The block ends before
            // the checks below send messages of their own.
            SentMessages messages(list.GetWindow());
            list.SetRedraw(false);
            list.DeleteAllItems();
            // The selection must be gone from the object's count at once, even though redrawing is
            // still off.
            EXPECT_EQ(0, list.GetSelectedCount());
            // Rows go in backwards, from "new 179" down to "new 100", so the sort has real work to
            // do. Adding 100 gives each number three digits, which makes text order equal to
            // number order.
            for (int i = 79; i >= 0; --i) AddRow(list, i, {L"new " + std::to_wstring(100 + i)});
            ASSERT_TRUE(list.SortByColumn(0, false));
            list.ClearSelection();
            list.SelectItem(0);
            list.SetRedraw(true);
            // True for the lists whose rows the list object keeps; only there can a refill avoid
            // emptying the control.
            if (list.HoldsRows()) {
                // Told its count once, never emptied: each costs the control
                // a new layout.
                EXPECT_EQ(0, messages.count(LVM_DELETEALLITEMS));
                EXPECT_EQ(1, messages.count(LVM_SETITEMCOUNT));
            }
        }
        PumpMessages();

        // Asked of the control window itself, to show that it has caught up with the object once
        // redrawing is on again.
        EXPECT_EQ(80, static_cast<int>(SendMessageW(list.GetWindow(), LVM_GETITEMCOUNT, 0, 0)));
        EXPECT_EQ(L"new 100", Text(list, 0, 0));
        EXPECT_EQ(1, list.GetSelectedCount());
        EXPECT_EQ(0, list.GetNextSelected(0));
        EXPECT_EQ(-1, static_cast<int>(
                          SendMessageW(list.GetWindow(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
        // The selection mark is where a Shift selection starts. Left at an old row, it would make
        // the user's next Shift click select from there.
        EXPECT_EQ(-1, static_cast<int>(SendMessageW(list.GetWindow(), LVM_GETSELECTIONMARK, 0, 0)));
        EXPECT_EQ(0, SendMessageW(list.GetWindow(), LVM_GETTOPINDEX, 0, 0));
        EXPECT_EQ(std::vector<UINT_PTR>{IDC_LIST_MAIN}, dialog.emptiedLists);
        // The old selection leaves with the rows unannounced; the new first
        // row is announced.
        ASSERT_EQ(1u, observer.seen.size());
        EXPECT_TRUE(observer.seen[0].selectionChanged);
    }
}

// A sort changes what every row on view shows.
TEST_P(ListView, ASortLeavesTheRowsOnViewToBePainted) {
    // A hidden window collects no update region, so the dialog has to be shown, which SW_SHOWNA
    // does without activating it.
    ShowWindow(dialog.hwnd(), SW_SHOWNA);
    AddColumns(list, 1);
    for (int i = 0; i < 40; ++i) AddRow(list, i, {L"row " + std::to_wstring(100 + i)});
    UpdateWindow(dialog.hwnd());
    PumpMessages();
    RECT rows = {};
    rows.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list.GetWindow(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rows)));
    // Nothing may be waiting to be painted before the sort, or the dirty area found afterwards
    // would prove nothing.
    ASSERT_FALSE(GetUpdateRect(list.GetWindow(), nullptr, FALSE));

    ASSERT_TRUE(list.SortByColumn(0, true));
    RECT dirty = {};
    ASSERT_TRUE(GetUpdateRect(list.GetWindow(), &dirty, FALSE));
    // The dirty area must reach from the first row or above down to the bottom of the client area,
    // with one pixel of tolerance.
    EXPECT_LE(dirty.top, rows.top);
    RECT client = {};
    GetClientRect(list.GetWindow(), &client);
    EXPECT_GE(dirty.bottom, client.bottom - 1);
    EXPECT_EQ(L"row 139", Text(list, 0, 0));
}

// Rows already in the asked order stay as they are: nothing to paint, the
// selection neither cleared nor made again (each is a notice to the
// window, which the start of the program paid for after its fill).
TEST_P(ListView, SortingRowsAlreadyInOrderChangesNothing) {
    if (!list.HoldsRows()) GTEST_SKIP() << "a list holding its own rows is sorted by the control";
    ShowWindow(dialog.hwnd(), SW_SHOWNA);
    AddColumns(list, 1);
    for (int i = 0; i < 40; ++i) AddRow(list, i, {L"row " + std::to_wstring(100 + i)});
    list.SelectItem(3);
    UpdateWindow(dialog.hwnd());
    PumpMessages();
    observer.seen.clear();
    // As in the test before, the window must start out fully painted for the check after the sort
    // to mean anything.
    ASSERT_FALSE(GetUpdateRect(list.GetWindow(), nullptr, FALSE));

    ASSERT_TRUE(list.SortByColumn(0, false));
    EXPECT_FALSE(GetUpdateRect(list.GetWindow(), nullptr, FALSE));
    EXPECT_TRUE(observer.seen.empty());
    EXPECT_EQ(3, list.GetNextSelected(0));
    EXPECT_EQ(1, list.GetSelectedCount());

    // The other direction does reorder, the selection following its row.
    ASSERT_TRUE(list.SortByColumn(0, true));
    EXPECT_EQ(L"row 139", Text(list, 0, 0));
    // Turning 40 rows around moves row 3 to 39 - 3 = 36.
    EXPECT_EQ(36, list.GetNextSelected(0));
    EXPECT_TRUE(GetUpdateRect(list.GetWindow(), nullptr, FALSE));
}

TEST_P(ListView, GetItemTextCutsToTheLimitAndEmptiesOnFailure) {
    AddColumns(list, 2);
    AddRow(list, 1, {std::wstring(70, L'n'), L"fax"});
    CNvString text;
    ASSERT_TRUE(list.GetItemText(0, 0, text, 60));
    // The limit of 60 includes the terminator, so 59 of the 70 characters come back.
    EXPECT_EQ(59, text.GetLength());
    ASSERT_TRUE(list.GetItemText(0, 1, text, 60));
    EXPECT_EQ(CNvString(L"fax"), text);
    // Row 5 does not exist. The text still holds "fax" from the read before, so finding it empty
    // shows that the failed call cleared it.
    EXPECT_FALSE(list.GetItemText(5, 0, text, 60));
    EXPECT_TRUE(text.IsEmpty());
}

TEST_P(ListView, SelectionWalkAndRowOperations) {
    AddColumns(list, 1);
    for (int i = 0; i < 8; ++i) AddRow(list, 100 + i, {L"row " + std::to_wstring(i)});
    list.SelectItem(2);
    list.SelectItem(5);
    EXPECT_EQ(2, list.GetSelectedCount());
    EXPECT_EQ(2, list.GetNextSelected(0));
    // The search includes the row it starts from, so a walk over the selection has to go on from
    // the found row plus one; passing the found row again would never move on.
    EXPECT_EQ(2, list.GetNextSelected(2));
    EXPECT_EQ(5, list.GetNextSelected(3));
    EXPECT_EQ(-1, list.GetNextSelected(6));
    // 8 is the row count, which is where such a walk ends when the last row is selected, so it
    // must give -1 just like 50, which is far past the end.
    EXPECT_EQ(-1, list.GetNextSelected(8));
    EXPECT_EQ(-1, list.GetNextSelected(50));

    EXPECT_EQ(5, list.FindItemByData(105));
    EXPECT_EQ(-1, list.FindItemByData(999));
    EXPECT_EQ(0xFFFF, list.GetItemData(8));

    list.DeselectItem(2);
    EXPECT_EQ(5, list.GetNextSelected(0));
    list.SelectItem(7);
    // Rows 5 and 7 are selected. Removing row 5 moves row 7 up to 6, so the deletion has to allow
    // for the shift; the checks by item data show that the right two rows went.
    list.DeleteSelectedItems();
    EXPECT_EQ(6, list.GetItemCount());
    EXPECT_EQ(-1, list.FindItemByData(105));
    EXPECT_EQ(-1, list.FindItemByData(107));
    EXPECT_EQ(0, list.GetSelectedCount());

    list.SelectItem(1);
    list.SelectItem(4);
    LVITEMW focus = {};
    focus.stateMask = LVIS_FOCUSED;
    focus.state = LVIS_FOCUSED;
    // The focus goes to a row that is not selected, so clearing it takes a step of its own, and
    // that step must not add a notice to the two expected below.
    SendMessageW(list.GetWindow(), LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&focus));
    observer.seen.clear();
    list.ClearSelection();
    EXPECT_EQ(2u, observer.seen.size());  // one selection change per row
    EXPECT_EQ(0, list.GetSelectedCount());
    EXPECT_EQ(-1,
              static_cast<int>(SendMessageW(list.GetWindow(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
}

TEST_P(ListView, CopyItemToPutsTheRowOnTopOfTheTarget) {
    AddColumns(list, 6);
    AddColumns(other, 6);
    AddRow(other, 7, {L"Existing", L"1"});
    AddRow(list, 1, {L"First", L"11"});
    AddRow(list, 42, {L"Anna", L"123", L"Org", L"555", L"a@b.c", L"007"});

    // A column count of -1 copies all columns. The result is the row's index in the target, 0
    // because it goes on top, and the item data 42 goes along.
    EXPECT_EQ(0, list.CopyItemTo(1, -1, other));
    ASSERT_EQ(2, other.GetItemCount());
    EXPECT_EQ(42, other.GetItemData(0));
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(Text(list, 1, column), Text(other, 0, column)) << "column " << column;
    EXPECT_EQ(L"Existing", Text(other, 1, 0));

    // Only the first two columns.
    EXPECT_EQ(0, list.CopyItemTo(0, 2, other));
    // This row comes from row 0, whose data was "First" and "11"; column 2 stays empty because
    // only two columns were asked for.
    EXPECT_EQ(L"11", Text(other, 0, 1));
    EXPECT_EQ(L"", Text(other, 0, 2));

    ListViewUIControl detached(IDC_LIST_OTHER);
    // The target has no window, so the copy fails with -1. The next call fails the same way
    // because it asks for zero columns.
    EXPECT_EQ(-1, list.CopyItemTo(0, -1, detached));
    EXPECT_EQ(-1, list.CopyItemTo(0, 0, other));
}

// What the control itself shows, read from the control window: for an
// owner-data list it asks the list object (through the dialog) for each text.
TEST_P(ListView, TheControlShowsTheRowsTextsAndCount) {
    AddColumns(list, 3);
    AddRow(list, 1, {L"Anna", L"123", L"Org"});
    AddRow(list, 2, {L"Bert"});
    EXPECT_EQ(2, static_cast<int>(SendMessageW(list.GetWindow(), LVM_GETITEMCOUNT, 0, 0)));
    wchar_t buffer[64];
    LVITEMW item = {};
    item.pszText = buffer;
    item.cchTextMax = 64;
    const struct {
        int row, column;
        const wchar_t* text;
    } cells[] = {{0, 0, L"Anna"}, {0, 2, L"Org"}, {1, 0, L"Bert"}, {1, 1, L""}};
    for (const auto& cell : cells) {
        item.iSubItem = cell.column;
        // Filled with a question mark first, so the empty cell passes only if an empty text was
        // really written.
        buffer[0] = L'?';
        buffer[1] = 0;
        SendMessageW(list.GetWindow(), LVM_GETITEMTEXTW, cell.row, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(cell.text, item.pszText) << cell.row << "," << cell.column;
    }
}

// A mirrored list view (Wine's) cuts a long text without the padding on the
// column's left, running it into the divider: a mirrored owner-data list
// hands out texts already cut to fit the column with the padding (6 pixels
// at 96 DPI) on both sides, so the control has nothing left to cut. A
// left-to-right list hands out its texts as they are.
TEST(ListViewCellTexts, AMirroredListHandsOutTextsThatFitTheColumnWithPaddingOnBothSides) {
    TestDialog dialog(IDD_LIST_TEST_OWNER_DATA);
    ASSERT_TRUE(dialog.hwnd());
    HWND mirroredWindow = dialog.item(IDC_LIST_MAIN);
    // The mirroring bit is added to the styles already there, and before Attach, so the list is
    // mirrored from its first column on.
    SetWindowLongPtrW(mirroredWindow, GWL_EXSTYLE, GetWindowLongPtrW(mirroredWindow, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    ListViewUIControl mirrored(IDC_LIST_MAIN);
    ListViewUIControl plain(IDC_LIST_OTHER);
    const std::wstring longMail = L"someone.with.a.long.name@an-organisation-far-away.example.com";
    const std::wstring hebrew =
        L"\x05d3\x05d5\x05d3 \x05db\x05d4\x05df \x05d5\x05e2\x05de\x05d9\x05ea "
        L"\x05e9\x05dc\x05d5 \x05de\x05d0\x05e8\x05d2\x05d5\x05df \x05e8\x05d7\x05d5\x05e7";
    const std::vector<std::wstring> texts = {L"Anna", longMail, hebrew, L""};
    // Both lists get the same four cells in columns of exactly 90 pixels, so mirroring is what
    // sets them apart.
    for (ListViewUIControl* list : {&mirrored, &plain}) {
        ASSERT_TRUE(list->Attach(dialog.hwnd()));
        dialog.Route(*list);
        for (int column = 0; column < 4; ++column) list->InsertColumn(column, 90, L"Column", 0);
        list->AppendItem(7, false);
        for (int column = 0; column < 4; ++column) list->SetItemText(0, column, texts[column].c_str(), false);
    }
    // What the control is handed when it paints a cell.
    auto shown = [](HWND window, int column) {
        wchar_t buffer[261] = L"?";
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 261;
        SendMessageW(window, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
        return std::wstring(item.pszText);
    };
    auto width = [&](const std::wstring& text) {
        HDC dc = GetDC(mirroredWindow);
        // Measured in the control's own font, since the width depends on it. The former font is
        // put back before the device context is released.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(mirroredWindow, WM_GETFONT, 0, 0)));
        SIZE size = {};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(mirroredWindow, dc);
        return static_cast<int>(size.cx);
    };
    HDC screen = GetDC(nullptr);
    // The padding grows with the screen resolution: 6 pixels at 96 DPI become 9 at 144 DPI.
    const int padding = MulDiv(6, GetDeviceCaps(screen, LOGPIXELSY), 96);
    ReleaseDC(nullptr, screen);
    for (int column : {1, 2}) {
        const std::wstring text = shown(mirroredWindow, column);
        SCOPED_TRACE(column);
        ASSERT_GT(width(texts[column]), 90) << "the text must be too long for the column";
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(L'\x2026', text.back());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The last character is left out because it is the ellipsis, which the cell's text
        // does not have.
        EXPECT_EQ(0u, texts[column].rfind(text.substr(0, text.size() - 1), 0)) << "the shown text starts the cell's";
        // At 96 DPI the text and its ellipsis may take at most 90 - 12 = 78 pixels. The check
        // after it adds one character: the shown text has n kept characters and the ellipsis, so
        // its size n + 1 takes exactly one more from the cell.
        EXPECT_LE(width(text) + 2 * padding, 90);
        // Cut no further than needed: one more character would not fit.
        EXPECT_GT(width(texts[column].substr(0, text.size()) + L"\x2026") + 2 * padding, 90);
        EXPECT_EQ(texts[column], shown(plain.GetWindow(), column));
    }
    // The short name and the empty text fit as they are, so neither list may cut them or add an
    // ellipsis.
    for (int column : {0, 3}) {
        EXPECT_EQ(texts[column], shown(mirroredWindow, column));
        EXPECT_EQ(texts[column], shown(plain.GetWindow(), column));
    }
    // The list object's own texts stay whole.
    CNvString whole;
    mirrored.GetItemText(0, 1, whole, 261);
    EXPECT_EQ(longMail, whole.GetLpcwstr());
}
