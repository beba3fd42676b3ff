/*
 * Runs CPhonebook on real book files in a temporary folder and on real list view controls in a
 * test dialog, then checks the rows, the book and the message boxes. The Model fixture builds the
 * model and its lists; a test makes a book, stores entries, and calls Refresh to turn the stored
 * records into rows. Many tests read the rows right after a change and again after a Refresh, so
 * the row changed in place and the row read from the book have to agree. Tests about the lists
 * themselves fill rows by hand with AddRows and need no book. Expected captions and messages are
 * loaded from the same text resources as the program's, so no wording is fixed here.
 */
#include "model/CPhonebook.h"

#include "controls/ListViewUIControl.h"
#include "resources/texts.h"
#include "storage/EntryTexts.h"
#include "util/TextResourceLoader.h"

#include "DialogAnswerer.h"
#include "ModelHost.h"
#include "TestDialog.h"
#include "TestSupport.h"
#include "listview_test_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Registered through g_language while statics are initialised, so googletest runs it ahead of the
// first test. Googletest owns the object from then on; nothing here may delete it.
class LanguageEnvironment : public ::testing::Environment {
public:
    // A fatal failure here keeps googletest from running the tests, which would otherwise compare
    // captions and column titles with texts that were not loaded.
    void SetUp() override {
        nvtest::SetUpGuiProcess();
        ASSERT_TRUE(TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false));
    }
};
::testing::Environment* const g_language = ::testing::AddGlobalTestEnvironment(new LanguageEnvironment);

// Copies the characters into a std::wstring, so a caller can keep the text after the loader's own
// string object is gone.
std::wstring Text(UINT id) {
    return TextResourceLoader::LoadStringW(id).GetLpcwstr();
}

// The fields stand in the order in which AddEntry takes its texts, and the tests fill them by
// position. An empty fax number makes the record a group instead of an entry.
struct Entry {
    std::wstring name, fax, organisation, phone, email, mailbox;
};

// Message boxes answered with `button`, the database's message dialog with
// its one button; the test's own dialog, active again after each, is left
// alone.
class MessageAnswerer : public nvtest::DialogAnswerer {
public:
    // Keep the object in scope around the call that may ask. The test's dialog must be excluded,
    // since it becomes active again when a box closes and would otherwise be answered like one.
    MessageAnswerer(int button, HWND own) {
        Ignore(own);
        // A default reply instead of a queued one: the same object answers however many boxes
        // open, such as the two in the test with the book held elsewhere.
        SetDefault(Reply(button));
    }
};

// Googletest builds a new fixture for each test, so books, rows, sort directions and the search
// text do not carry over from one test to the next.
class Model : public ::testing::Test {
protected:
    Model() : memberList(IDC_LIST_OTHER) {}

    // The member list is tied to its control here but not to the model. A test that wants the
    // model to use it calls AttachMemberList itself; until then the model works with the main list
    // alone.
    void SetUp() override {
        ASSERT_TRUE(host.MakeModel());
        ASSERT_TRUE(memberList.Attach(dialog.hwnd()));
        dialog.Route(memberList);
    }
    // The model has to go first. Left to the destructors, memberList, declared last, would be
    // destroyed before host and the model it owns, while the model may still have that list
    // attached.
    void TearDown() override { model.reset(); }

    // Leaves the new book open in the model, so Add can follow at once. A failed ASSERT in a
    // helper like this returns from the helper only; the calling test carries on with the failure
    // recorded.
    void CreateBook(const std::wstring& name = L"book.xpb") {
        ASSERT_TRUE(model->Create(folder.File(name.c_str()).c_str()));
    }
    // A book of the old format.
    void CreateOldBook(CPhonebook& book, const std::wstring& name) {
        // Made through the database, not through CPhonebook::Create, which the tests use for the
        // current format. The check after it makes sure that an old format test does not run on a
        // current format book by mistake.
        ASSERT_TRUE(book.GetDatabase().Create(folder.File(name.c_str()).c_str(), false));
        ASSERT_FALSE(book.IsUnicode());
    }
    // Stores the entries without making rows: the last argument is false, where tests that expect
    // a row at once pass true. Call Refresh before reading the list. A status other than 0 stops
    // at that entry and names it.
    static void Add(CPhonebook& book, const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            ASSERT_EQ(0, book.AddEntry(e.name.c_str(), e.fax.c_str(), e.organisation.c_str(), e.phone.c_str(),
                                       e.email.c_str(), e.mailbox.c_str(), false, false))
                << "adding " << std::string(e.name.begin(), e.name.end());
        }
    }
    // Reads the texts back from the control itself, top to bottom, so the result is what the list
    // shows now, in its present order.
    std::vector<std::wstring> Column(ListViewUIControl& list, int column) {
        std::vector<std::wstring> texts;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            CNvString text;
            // The limit of 61 leaves ample room for the longest text read this way, a group row of
            // 31 + 2 = 33 characters.
            list.GetItemText(row, column, text, 61);
            texts.push_back(text.GetLpcwstr());
        }
        return texts;
    }
    // Group rows come back with their brackets, as in [Sales]; GetItemName gives the bare name.
    std::vector<std::wstring> Names() { return Column(mainList, 0); }
    // Matches the whole text of column 0, so a group is looked up as [Sales], not Sales. Gives the
    // first match, or -1 when there is none.
    int RowOf(ListViewUIControl& list, const std::wstring& name) {
        std::vector<std::wstring> names = Column(list, 0);
        auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }
    // Stored through the database as given: what an older program, another
    // editor or a file may have left in a book.
    static void StoreAsIs(CPhonebook& book, const std::vector<Entry>& entries) {
        // The nvtest:: prefix is needed: inside the class the bare name finds this helper and
        // hides the function that does the storing.
        for (const Entry& e : entries)
            ASSERT_EQ(0, nvtest::StoreAsIs(book, {e.name, e.fax, e.organisation, e.phone, e.email, e.mailbox}));
    }
    // Makes rows with no book behind them, so the model knows no kind for them. The item data,
    // which the model reads as the record id, counts from 1 in each call: three texts get 1, 2 and
    // 3, and a second call starts at 1 again. column2 may be shorter than column0.
    static void AddRows(ListViewUIControl& list, const std::vector<std::wstring>& column0,
                        const std::vector<std::wstring>& column2 = {}) {
        for (size_t i = 0; i < column0.size(); ++i) {
            int row = list.AppendItem(static_cast<LPARAM>(i + 1), false);
            list.SetItemText(row, 0, column0[i].c_str(), false);
            if (i < column2.size()) list.SetItemText(row, 2, column2[i].c_str(), false);
        }
    }

    // Declared first and so destroyed last, once host and its model no longer need the books in
    // it.
    nvtest::TempFolder folder;
    nvtest::ModelHost host;
    // These references are bound to members of host, so they have to stay below it. The one to
    // model refers to the unique_ptr itself, which lets a test put a new CPhonebook in the host.
    TestDialog& dialog = host.dialog;
    ListViewUIControl& mainList = host.mainList;
    std::unique_ptr<CPhonebook>& model = host.model;
    ListViewUIControl memberList;
};

// The mailbox is given as 7 but read back as 007 after a Refresh, which the tests below rely on.
const Entry kTom = {L"Tom", L"555 1", L"Tom & Co", L"+1 555", L"tom@example.com", L"7"};
const Entry kAnna = {L"Anna", L"+49 (30) 123", L"Anna GmbH", L"030 1", L"anna@example.com", L""};
const Entry kRobert = {L"Robert", L"0711-99", L"", L"", L"", L"12"};
// With no fax number this is a group, and its row reads [Sales].
const Entry kSales = {L"Sales", L"", L"", L"", L"", L""};

}  // namespace

// The body attaches no main list: the fixture has done so by now, and the six columns must already
// be there.
TEST_F(Model, AttachSetsUpSixTitledColumns) {
    ASSERT_EQ(6, mainList.GetColumnCount());
    // This order gives the column numbers used in all the tests: 0 name, 1 fax, 2 organisation, 3
    // phone, 4 email, 5 mailbox.
    const UINT titles[] = {IDS_COL_NAME,  IDS_COL_FAX,   IDS_COL_ORGANISATION,
                           IDS_COL_PHONE, IDS_COL_EMAIL, IDS_COL_MAILBOX};
    for (int column = 0; column < 6; ++column) {
        wchar_t title[64] = {};
        LVCOLUMNW info = {};
        info.mask = LVCF_TEXT;
        info.pszText = title;
        info.cchTextMax = 64;
        ASSERT_TRUE(SendMessageW(mainList.GetWindow(), LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info)));
        EXPECT_EQ(Text(titles[column]), title);
        // Without this check a text missing from the resources would pass, as an empty title
        // equals an empty expectation.
        EXPECT_FALSE(Text(titles[column]).empty());
    }
    // Multiplied before it is divided, since 20 / 100 alone is 0 in whole numbers. A base width of
    // 512 gives 10240 / 100 = 102, rounded down.
    EXPECT_EQ(20 * mainList.GetBaseWidth() / 100, SendMessageW(mainList.GetWindow(), LVM_GETCOLUMNWIDTH, 0, 0));

    // Laid out again in two columns: still six, the first two at half width.
    model->SetupColumns(&mainList, CPhonebook::kTwoColumnLayout);
    EXPECT_EQ(6, mainList.GetColumnCount());
    EXPECT_EQ(50 * mainList.GetBaseWidth() / 100, SendMessageW(mainList.GetWindow(), LVM_GETCOLUMNWIDTH, 1, 0));
    model->AttachMemberList(&memberList);
    EXPECT_EQ(6, memberList.GetColumnCount());
}

// The argument of Refresh says whether groups are listed. The group sorts by its bare name,
// between Robert and Tom; compared by character code its bracket, 0x5B, would put it after the T
// of Tom.
TEST_F(Model, RefreshFillsSortedRowsAndSelectsTheFirst) {
    CreateBook();
    Add(*model, {kTom, kAnna, kSales, kRobert});

    model->Refresh(true);
    ASSERT_EQ((std::vector<std::wstring>{L"Anna", L"Robert", L"[Sales]", L"Tom"}), Names());
    EXPECT_EQ(1, model->GetSelectedCount());
    EXPECT_EQ(0, model->GetSelectedIndex());

    int tom = 3;
    EXPECT_EQ(L"555 1", std::wstring(model->GetItemFax(tom)));
    EXPECT_EQ(L"Tom & Co", std::wstring(model->GetItemOrganisation(tom)));
    EXPECT_EQ(L"+1 555", std::wstring(model->GetItemPhone(tom)));
    EXPECT_EQ(L"tom@example.com", std::wstring(model->GetItemEmail(tom)));
    EXPECT_EQ(L"007", std::wstring(model->GetItemMailbox(tom)));
    for (int column = 1; column < 6; ++column)
        EXPECT_TRUE(model->GetItemText(2, column).IsEmpty()) << "group column " << column;

    // Item data is the engine id of each row's record.
    std::vector<uint16_t> ids;
    // Each row's id must lead back to the record whose name the row shows. A sort that moved texts
    // without their item data would fail here.
    for (int row = 0; row < 4; ++row) {
        uint16_t id = model->GetItemId(row);
        ids.push_back(id);
        WPBEPtr record = model->GetDatabase().MakeWideEntry();
        ASSERT_EQ(0, model->GetDatabase().GetEntry(record.get(), CNvString(), CNvString(), id));
        EXPECT_EQ(model->GetItemName(row), CNvString(record->name));
    }
    std::sort(ids.begin(), ids.end());
    // std::unique finds only equal neighbours, hence the sort before it. It returns the old end
    // when it dropped nothing, which means that no two rows share an id.
    EXPECT_EQ(ids.end(), std::unique(ids.begin(), ids.end()));

    model->Refresh(false);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Robert", L"Tom"}), Names());

    // The blanks around the text and its lower case must not matter: it still finds Robert, and
    // the other three records drop out.
    model->SetSearchText(L"  rob ");
    model->Refresh(true);
    EXPECT_EQ((std::vector<std::wstring>{L"Robert"}), Names());
    EXPECT_EQ(0, model->GetSelectedIndex());

    model->SetSearchText(L"");
    model->Refresh(true);
    EXPECT_EQ(4, model->GetItemCount());
}

TEST_F(Model, RefreshOfManyRecordsEndsSortedByName) {
    CreateBook();
    std::vector<Entry> entries;
    for (int i = 0; i < 300; ++i) {
        // 113 and 300 have no common factor, so n takes each value from 0 to 299 once, in
        // scattered order: 0, 113, 226, then 339 - 300 = 39. The records are therefore not stored
        // in sorted order.
        int n = (i * 113) % 300;
        // Three spellings of the same word, chosen by n % 3. An order that told capitals from
        // small letters would group the rows by spelling and fail the check below.
        std::wstring name = (n % 3 == 0 ? L"name " : n % 3 == 1 ? L"Name " : L"NAME ") + std::to_wstring(n);
        // Each tenth number gets no fax, which mixes 30 bracketed groups in among the entries.
        entries.push_back({name, n % 10 == 0 ? L"" : std::to_wstring(n), L"", L"", L"", L""});
    }
    Add(*model, entries);
    model->Refresh(true);
    std::vector<std::wstring> names = Names();
    ASSERT_EQ(300u, names.size());
    // Brings the rows to the form the order goes by: [Name 10] becomes name 10. The numbers count
    // as text, so name 10 comes before name 2.
    for (std::wstring& name : names) {
        name.erase(std::remove_if(name.begin(), name.end(), [](wchar_t c) { return c == L'[' || c == L']'; }),
                   name.end());
        CharLowerBuffW(&name[0], static_cast<DWORD>(name.size()));
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(0, model->GetSelectedIndex());
}

// A record the entry rules would not save (an older book's, another
// editor's) is still listed, so it can be opened, corrected, deleted and
// exported; an entry named like a group stays an entry, told by its kind.
TEST_F(Model, EveryStoredRecordGetsItsRowOfItsKind) {
    CreateBook();
    Add(*model, {kAnna, kSales});
    // Neither record could come in through the checked way: the first has a point in its fax
    // number and a letter in its mailbox. The second looks like a group but has a fax number, so
    // it must count as an entry.
    StoreAsIs(*model, {{L"Bad", L"555.1234", L"", L"", L"", L"7a"}, {L"[Bob]", L"1", L"", L"", L"", L""}});
    model->Refresh(true);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Bad", L"[Bob]", L"[Sales]"}), Names());
    const bool entry[] = {true, true, true, false};
    const std::wstring name[] = {L"Anna", L"Bad", L"[Bob]", L"Sales"};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(entry[row], model->IsEntryItem(row));
        EXPECT_EQ(name[row], std::wstring(model->GetItemName(row)));
    }
    EXPECT_EQ(L"555.1234", std::wstring(model->GetItemFax(1)));
    EXPECT_TRUE(model->ItemEquals(2, L"[Bob]", L"1", L"", L"", L"", L""));

    // Opened by its name and fax number, and deleted.
    MessageAnswerer answers(IDOK, dialog.hwnd());
    // The higher row goes first: deleting [Bob] in row 2 leaves Bad in row 1, so the next
    // selection still hits the right record.
    model->SelectOnly(2);
    model->DeleteSelected();
    model->SelectOnly(1);
    model->DeleteSelected();
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"[Sales]"}), Names());
    // The rows were already right above; reading the book again shows that the records are gone
    // from it too.
    model->Refresh(true);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"[Sales]"}), Names());
}

// The check before saving is the one the list and the import use: a NUL, a
// fax number or mailbox character outside its list is refused, nothing is
// cut at a NUL, and a cut keeps a character beyond the basic plane whole.
TEST_F(Model, AddAndModifyRefuseWhatTheEntryRulesRefuse) {
    CreateBook();
    Add(*model, {kTom});
    model->Refresh(true);
    // The length is given because the constructor without it would stop at the NUL and make the
    // harmless name B.
    const std::wstring nul(L"B\0ob", 4);
    // Passed as a CNvString made from the whole std::wstring. With c_str() the text would end at
    // the NUL before the check could see it.
    EXPECT_EQ(CPhonebook::kInvalidValues, model->AddEntry(CNvString(nul), L"1", L"", L"", L"", L"", false, true));
    EXPECT_EQ(CPhonebook::kInvalidValues, model->AddEntry(L"Bob", L"555x", L"", L"", L"", L"", false, true));
    EXPECT_EQ(CPhonebook::kInvalidValues, model->AddEntry(L"Bob", L"\u0430\u0431", L"", L"", L"", L"", false, true));
    EXPECT_EQ(CPhonebook::kInvalidValues, model->AddEntry(L"Bob", L"1", L"", L"", L"", L"7a", false, true));
    EXPECT_EQ((std::vector<std::wstring>{L"Tom"}), Names());

    model->SelectOnly(0);
    EXPECT_FALSE(model->ModifySelectedEntry(L"Tom", L"555x", L"", L"", L"", L""));
    EXPECT_FALSE(model->ModifySelectedEntry(CNvString(nul), L"1", L"", L"", L"", L""));
    // After two refused changes the row must still hold all six of Tom's texts; a change applied
    // in part would show here.
    EXPECT_TRUE(model->ItemEquals(0, kTom.name.c_str(), kTom.fax.c_str(), kTom.organisation.c_str(), kTom.phone.c_str(),
                                  kTom.email.c_str(), kTom.mailbox.c_str()));

    // Two UTF-16 units in a Windows wide string, so the name below has 30 + 2 = 32, one more than
    // the 31 of the longest group name tested further down. A cut after 31 would leave half a
    // pair; the expected name ends before it, at the 30 letters.
    const std::wstring emoji = L"\U0001F600";
    EXPECT_EQ(0, model->AddEntry((std::wstring(30, L'a') + emoji).c_str(), L"1", L"", L"", L"", L"", false, true));
    const std::vector<std::wstring> names = Names();
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), std::wstring(30, L'a')));
}

TEST_F(Model, RefreshWithoutBookOrListLeavesTheListAlone) {
    // This row would be lost if Refresh emptied the list before finding that there is no book to
    // read.
    AddRows(mainList, {L"stays"});
    model->Refresh(true);  // no book open
    EXPECT_EQ((std::vector<std::wstring>{L"stays"}), Names());
}

TEST_F(Model, AddEntryAddsRowsGroupsAndRefusesBlankNames) {
    CreateBook();
    Add(*model, {kTom});
    model->Refresh(true);

    EXPECT_EQ(0, model->AddEntry(L"Anna", L"123", L"", L"", L"", L"", false, true));
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Tom"}), Names());  // sorted in

    // An empty fax number makes a group.
    EXPECT_EQ(0, model->AddEntry(L"Team", L"", L"Org", L"", L"", L"", false, true));
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"[Team]", L"Tom"}), Names());
    EXPECT_FALSE(model->IsEntryItem(1));

    // A name of nothing but spaces gets the same answer as an empty one, and neither adds a row.
    EXPECT_EQ(CPhonebook::kBlankName, model->AddEntry(L"   ", L"1", L"", L"", L"", L"", true, true));
    EXPECT_EQ(CPhonebook::kBlankName, model->AddEntry(L"", L"1", L"", L"", L"", L"", true, true));
    EXPECT_EQ(3, model->GetItemCount());

    // A name that exists: the engine's status, and no row.
    EXPECT_EQ(18, model->AddEntry(L"Tom", L"555 1", L"", L"", L"", L"", false, true));
    EXPECT_EQ(3, model->GetItemCount());

    // Leaving groups out affects the rows alone: Team is back as soon as groups are listed again.
    model->Refresh(false);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Tom"}), Names());
    model->Refresh(true);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"[Team]", L"Tom"}), Names());
}

TEST_F(Model, AddEntryWithoutListsOnlyAdds) {
    AddRows(mainList, {L"untouched"});
    {
        // Lives in a block of its own so that it is gone before the model opens the same file
        // below.
        CPhonebook personal(dialog.hwnd());
        ASSERT_TRUE(personal.Create(folder.File(L"personal.xpb").c_str()));
        EXPECT_EQ(0, personal.AddEntry(L"Anna", L"123", L"", L"", L"", L"", true, true));
        // With no list attached the count is 0 although the book holds Anna, because it counts
        // rows, not records.
        EXPECT_EQ(0, personal.GetItemCount());
    }
    EXPECT_EQ((std::vector<std::wstring>{L"untouched"}), Names());

    ASSERT_TRUE(model->Open(folder.File(L"personal.xpb").c_str(), false));
    model->Refresh(true);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna"}), Names());
}

TEST_F(Model, ModifySelectedEntryStoresTheTextsInBookAndRow) {
    CreateBook();
    Add(*model, {kAnna, kRobert, kTom});
    model->Refresh(true);

    // A change needs exactly one selected row. With none, and then with two, the call must refuse
    // before it writes anything.
    model->ClearSelection();
    EXPECT_FALSE(model->ModifySelectedEntry(L"X", L"1", L"", L"", L"", L""));
    mainList.SelectItem(0);
    mainList.SelectItem(1);
    EXPECT_FALSE(model->ModifySelectedEntry(L"X", L"1", L"", L"", L"", L""));

    model->SelectOnly(1);
    // Bob sorts between Anna and Tom just as Robert did, so the entry stays in row 1 and the row
    // numbers below hold with or without a new sort.
    ASSERT_TRUE(model->ModifySelectedEntry(L"Bob", L"999", L"Org", L"1", L"b@x", L"42"));
    EXPECT_EQ(L"Bob", std::wstring(model->GetItemText(1, 0)));
    EXPECT_EQ(L"999", std::wstring(model->GetItemFax(1)));
    EXPECT_EQ(L"42", std::wstring(model->GetItemMailbox(1)));
    EXPECT_TRUE(model->ItemEquals(1, L"Bob", L"999", L"Org", L"1", L"b@x", L"42"));

    // Another entry's name: the database reports it, nothing changes.
    {
        // Needed because the refusal opens a message dialog, which would otherwise wait for a
        // user. The name and the fax number passed below are both those of Tom's entry.
        MessageAnswerer answerer(IDOK, dialog.hwnd());
        model->SelectOnly(0);
        EXPECT_FALSE(model->ModifySelectedEntry(L"Tom", L"555 1", L"", L"", L"", L""));
        ASSERT_EQ(1u, answerer.shown().size());
        EXPECT_EQ(Text(IDS_ENTRY_EXISTS_CAPTION), answerer.shown()[0].caption);
    }
    EXPECT_EQ(L"Anna", std::wstring(model->GetItemText(0, 0)));

    model->Refresh(true);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Bob", L"Tom"}), Names());
}

TEST_F(Model, DeleteSelectedRemovesRowsFromTheLastAfterAsking) {
    CreateBook();
    std::vector<Entry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back({L"Entry " + std::to_wstring(i), std::to_wstring(100 + i), L"", L"", L"", L""});
    Add(*model, entries);
    model->Refresh(true);
    ASSERT_EQ(10, model->GetItemCount());

    // Cancelled: nothing goes.
    {
        // One question for the two selected rows, answered with Cancel. Neither row may go, and
        // the dialog may not hear of a deletion.
        MessageAnswerer answerer(IDCANCEL, dialog.hwnd());
        model->ClearSelection();
        mainList.SelectItem(1);
        mainList.SelectItem(3);
        model->DeleteSelected();
        EXPECT_EQ(1u, answerer.shown().size());
    }
    EXPECT_TRUE(dialog.deletedRows.empty());
    EXPECT_EQ(10, model->GetItemCount());

    MessageAnswerer answerer(IDOK, dialog.hwnd());
    model->ClearSelection();
    for (int row : {2, 5, 9}) mainList.SelectItem(row);
    model->DeleteSelected();

    ASSERT_EQ(1u, answerer.shown().size());
    EXPECT_EQ(Text(IDS_DELETE_MANY_CAPTION), answerer.shown()[0].caption);
    EXPECT_EQ(std::wstring(CNvString::Formatted(Text(IDS_DELETE_MANY).c_str(), 3)), answerer.shown()[0].text);
    // The test dialog notes the control and row of each deletion. From the last row up, 9, 5, 2
    // stay correct; starting with row 2 would move Entry 5 to row 4 and Entry 9 to row 8, and the
    // wrong rows would go.
    std::vector<std::pair<UINT_PTR, int>> expectedOrder = {{IDC_LIST_MAIN, 9}, {IDC_LIST_MAIN, 5}, {IDC_LIST_MAIN, 2}};
    EXPECT_EQ(expectedOrder, dialog.deletedRows);
    EXPECT_EQ(0, model->GetSelectedCount());
    std::vector<std::wstring> left = {L"Entry 0", L"Entry 1", L"Entry 3", L"Entry 4",
                                      L"Entry 6", L"Entry 7", L"Entry 8"};
    EXPECT_EQ(left, Names());
    model->Refresh(true);
    EXPECT_EQ(left, Names());
}

TEST_F(Model, DeletingOneGroupAsksWithItsBareName) {
    CreateBook();
    Add(*model, {kAnna, kSales});
    model->Refresh(true);
    MessageAnswerer answerer(IDOK, dialog.hwnd());
    model->SelectOnly(1);
    model->DeleteSelected();
    ASSERT_EQ(1u, answerer.shown().size());
    EXPECT_EQ(Text(IDS_DELETE_ONE_CAPTION), answerer.shown()[0].caption);
    // The question depends on the record: a group has a text of its own, and the name goes in
    // without the brackets its row shows.
    EXPECT_EQ(std::wstring(CNvString::Formatted(Text(IDS_DELETE_GROUP).c_str(), L"Sales")), answerer.shown()[0].text);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna"}), Names());
    model->Refresh(true);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna"}), Names());
}

TEST_F(Model, ItemEqualsComparesAllSixTextsInBothFormats) {
    for (bool unicode : {true, false}) {
        SCOPED_TRACE(unicode ? "current format" : "old format");
        // In the second round this closes the first book and empties the list; in the first round
        // no book is open yet, and the call must do no harm.
        model->Close();
        if (unicode)
            CreateBook(L"equals.xpb");
        else
            CreateOldBook(*model, L"equals.pb");
        Add(*model, {{L"Anna", L"123", L"Org", L"555", L"a@b.c", L"7"}});
        model->Refresh(true);
        ASSERT_EQ(1, model->GetItemCount());

        // The mailbox is compared as 7 although a refreshed row can read 007, as Tom's does above:
        // both forms must count as equal.
        const Entry same = {L"Anna", L"123", L"Org", L"555", L"a@b.c", L"7"};
        EXPECT_TRUE(model->ItemEquals(0, same.name.c_str(), same.fax.c_str(), same.organisation.c_str(),
                                      same.phone.c_str(), same.email.c_str(), same.mailbox.c_str()));
        // Only one text differs in each round, so a field missing from the comparison fails under
        // its own number.
        for (int field = 0; field < 6; ++field) {
            Entry other = same;
            std::wstring* texts[] = {&other.name,  &other.fax,   &other.organisation,
                                     &other.phone, &other.email, &other.mailbox};
            *texts[field] += L"1";
            EXPECT_FALSE(model->ItemEquals(0, other.name.c_str(), other.fax.c_str(), other.organisation.c_str(),
                                           other.phone.c_str(), other.email.c_str(), other.mailbox.c_str()))
                << "field " << field;
        }
        // Capitals matter: ORG is not Org, so a correction of case alone is seen as a change.
        EXPECT_FALSE(model->ItemEquals(0, L"Anna", L"123", L"ORG", L"555", L"a@b.c", L"7"));
        // The list has one row, so row 5 does not exist; the answer is false, not an error.
        EXPECT_FALSE(model->ItemEquals(5, L"Anna", L"123", L"Org", L"555", L"a@b.c", L"7"));
    }
}

TEST_F(Model, BookIsFullAtExactly1000Rows) {
    // 999 rows made by hand, then one more for 1000. No book is open, so it is the number of rows
    // that decides, not the number of stored records.
    std::vector<std::wstring> names(999, L"x");
    AddRows(mainList, names);
    EXPECT_FALSE(model->IsBookFull(true));
    AddRows(mainList, {L"y"});
    {
        MessageAnswerer answerer(IDOK, dialog.hwnd());
        EXPECT_TRUE(model->IsBookFull(true));
        ASSERT_EQ(1u, answerer.shown().size());
        EXPECT_EQ(Text(IDS_BOOK_FULL_CAPTION), answerer.shown()[0].caption);
        // The argument only says whether to tell the user: the answer is still true, but the count
        // of boxes stays at 1.
        EXPECT_TRUE(model->IsBookFull(false));
        EXPECT_EQ(1u, answerer.shown().size());
    }
    AddRows(mainList, {L"z"});
    EXPECT_FALSE(model->IsBookFull(true));
}

TEST_F(Model, SortDirectionFlipsPerListAndColumn) {
    // Columns 0 and 2 are filled so that either order can be read from the column that was sorted.
    AddRows(mainList, {L"2", L"1", L"3"}, {L"b", L"a", L"c"});
    model->AttachMemberList(&memberList);
    AddRows(memberList, {L"m2", L"m1", L"m3"}, {L"B", L"A", L"C"});

    model->SetActiveList(true);
    model->SortActiveList(2);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), Column(mainList, 2));
    model->SortActiveList(2);
    EXPECT_EQ((std::vector<std::wstring>{L"c", L"b", L"a"}), Column(mainList, 2));
    model->SortActiveList(0);  // its own direction: ascending first
    EXPECT_EQ((std::vector<std::wstring>{L"1", L"2", L"3"}), Column(mainList, 0));

    // The main list's column 2 has been sorted twice by now. The member list must still start
    // ascending on its own column 2 and must leave the main list's rows as they are.
    model->SetActiveList(false);
    model->SortActiveList(2);
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"C"}), Column(memberList, 2));
    EXPECT_EQ((std::vector<std::wstring>{L"1", L"2", L"3"}), Column(mainList, 0));

    model->SetActiveList(true);
    model->SortActiveList(2);  // third click on the main list's column 2
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), Column(mainList, 2));
    model->SortActiveList(6);  // no such column: nothing happens
    model->SortActiveList(-1);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), Column(mainList, 2));
}

// Rows the model did not fill carry no kind: they are entries whatever
// their text.
TEST_F(Model, RowsOfUnknownKindAreEntries) {
    // Full brackets, one bracket, none, and brackets with nothing between them: the text must not
    // decide the kind, and the name is returned with its brackets.
    const std::wstring texts[] = {L"[Sales]", L"[Sales", L"Anna", L"[]"};
    for (const std::wstring& text : texts) AddRows(mainList, {text});
    for (int row = 0; row < static_cast<int>(std::size(texts)); ++row) {
        SCOPED_TRACE(std::string(texts[row].begin(), texts[row].end()));
        EXPECT_TRUE(model->IsEntryItem(row));
        EXPECT_EQ(texts[row], std::wstring(model->GetItemName(row)));
    }
    // The rows end at 3, so row 100 has no record and gives the value for no id.
    EXPECT_EQ(CPhonebook::kNoId, model->GetItemId(100));
    // The cell gets 80 characters, of which the model hands back the first 60.
    mainList.SetItemText(0, 1, std::wstring(80, L'9').c_str(), false);
    EXPECT_EQ(60, model->GetItemText(0, 1).GetLength());
}

// A group name of any length the book takes, in both formats: its row reads
// the same before and after a refresh and is handled as a group.
TEST_F(Model, GroupsWithTheLongestNamesStayGroupsAfterARefresh) {
    for (bool current : {true, false}) {
        SCOPED_TRACE(current ? "current format" : "old format");
        // Assigned through the reference, so the host owns the new model. The new one is built
        // before the old one is destroyed.
        model = std::make_unique<CPhonebook>(dialog.hwnd());
        // A new model has no list yet; without this call AddEntry and Refresh would make no rows.
        model->AttachMainList(&mainList, CPhonebook::kFullLayout);
        if (current)
            CreateBook(L"long.xpb");
        else
            CreateOldBook(*model, L"long.pb");
        for (size_t length : {29u, 30u, 31u}) {
            SCOPED_TRACE(length);
            // The last letter is a, b or c for the lengths 29, 30 and 31; for 29 that is 28 times
            // g and then a. A name cut by a single character loses that letter and no longer
            // matches.
            const std::wstring name = std::wstring(length - 1, L'g') + static_cast<wchar_t>(L'a' + length - 29);
            // The brackets add two characters, so the longest row has 33. A limit meant for the
            // bare name would cut off the closing bracket.
            const std::wstring row = L"[" + name + L"]";
            ASSERT_EQ(0, model->AddEntry(name.c_str(), L"", L"", L"", L"", L"", false, true));
            ASSERT_NE(-1, RowOf(mainList, row)) << "as added";
            model->Refresh(true);
            const int at = RowOf(mainList, row);
            ASSERT_NE(-1, at) << "after a refresh";
            EXPECT_FALSE(model->IsEntryItem(at));
            EXPECT_EQ(name, std::wstring(model->GetItemName(at)));
            EXPECT_TRUE(model->LoadCurrentGroup(at));
            EXPECT_EQ(name, std::wstring(model->GetDatabase().GetCurrentEntryName()));

            MessageAnswerer answerer(IDOK, dialog.hwnd());
            model->SelectOnly(at);
            model->DeleteSelected();
            model->Refresh(true);
            EXPECT_EQ(-1, RowOf(mainList, row)) << "deleted";
        }
        // Lets go of the entry that LoadCurrentGroup made the database's current one, before the
        // next round replaces the model.
        model->FreeCurrentEntry();
    }
}

// While another editor holds the book (its lock byte, as a writer holds it,
// longer than the engine waits), a search or a delete says so once, with the
// book's name, and the list keeps what it showed.
TEST_F(Model, ABookInUseElsewhereIsToldAndTheListKept) {
    CreateBook(L"held.xpb");
    Add(*model, {kTom, kAnna});
    model->Refresh(true);
    const std::vector<std::wstring> rows = {L"Anna", L"Tom"};
    ASSERT_EQ(rows, Names());
    const std::wstring path = folder.File(L"held.xpb");
    // The model has the book open as well, so this handle must share reading and writing or one of
    // the two could not be open beside the other.
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    OVERLAPPED at = {};
    // Windows lets a byte beyond the end of a file be locked, so holding this one does not make
    // the book any larger.
    at.Offset = 0x7FFFFFF0;
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
    {
        MessageAnswerer answerer(IDOK, dialog.hwnd());
        // A text that matches no record: if the search went through, or the list were emptied
        // before the book was read, the rows would be gone.
        model->SetSearchText(L"nobody");
        model->Refresh(true);
        EXPECT_EQ(rows, Names());
        model->SelectOnly(1);
        model->DeleteSelected();
        EXPECT_EQ(rows, Names());
        const std::wstring told = CNvString::Formatted(Text(IDS_BOOK_BUSY).c_str(), path.c_str()).GetLpcwstr();
        // One box from Refresh and one from DeleteSelected. Both must carry the problem caption,
        // so the question whether to delete is not asked while the book is held.
        ASSERT_EQ(2u, answerer.shown().size());
        for (const nvtest::DialogAnswerer::Shown& shown : answerer.shown()) {
            EXPECT_EQ(Text(IDS_BOOK_PROBLEM_CAPTION), shown.caption);
            EXPECT_EQ(told, shown.text);
        }
    }
    // The offset and length have to be those that were locked, since Windows does not release part
    // of a lock. Only then can the last Refresh read the book.
    UnlockFileEx(other, 0, 1, 0, &at);
    CloseHandle(other);
    model->SetSearchText(L"");
    model->Refresh(true);
    EXPECT_EQ(rows, Names());
}

TEST_F(Model, ValidateCharactersLooksAtFaxAndMailboxOnly) {
    struct Case {
        const wchar_t* fax;
        const wchar_t* mailbox;
        bool valid;
    };
    // Two empty texts are valid, as this check looks at characters and not at missing values. The
    // last case is a superscript one, which resembles a digit but is not one of 0 to 9.
    const Case cases[] = {
        {L"+49 (30) 123-4,5*#", L"007", true},
        {L"", L"", true},
        {L"12a", L"", false},
        {L"123", L"7a", false},
        {L"123", L" 7", false},  // the mailbox allows digits only
        {L"\u00b9", L"", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The other four texts hold brackets, signs and letters that a fax number may not have, so
        // a check that looked at them would turn the valid cases false.
        EXPECT_EQ(c.valid, model->ValidateCharacters(L"N\u00e4me [x]", c.fax, L"\u00a7", L"abc", L"@", c.mailbox))
            << "case " << i;
    }
}

TEST_F(Model, LoadGroupMembersFillsTheMemberList) {
    CreateBook();
    Add(*model, {kAnna, kRobert, kTom});
    uint16_t salesId = 0;
    uint16_t emptyId = 0;
    ASSERT_TRUE(model->CreateGroup(L"Sales", &salesId));
    ASSERT_TRUE(model->CreateGroup(L"Empty", &emptyId));
    model->SetActiveList(true);
    // The ids below are taken from rows, so the list must be filled first. The groups' own ids
    // came from CreateGroup.
    model->Refresh(true);
    ASSERT_TRUE(model->AddToGroup(salesId, model->GetItemId(RowOf(mainList, L"Anna"))));
    ASSERT_TRUE(model->AddToGroup(salesId, model->GetItemId(RowOf(mainList, L"Tom"))));

    EXPECT_FALSE(model->LoadCurrentGroup(RowOf(mainList, L"Anna")));  // an entry
    ASSERT_TRUE(model->LoadCurrentGroup(RowOf(mainList, L"[Sales]")));
    ASSERT_EQ(2u, model->GetMemberCount());
    // GetMemberIds is told no size, so the array must have room for GetMemberCount() ids; the
    // ASSERT above it has made sure of 2. They come back in the order in which they were added.
    uint16_t ids[2] = {};
    model->GetMemberIds(ids);
    EXPECT_EQ(model->GetItemId(RowOf(mainList, L"Anna")), ids[0]);
    EXPECT_EQ(model->GetItemId(RowOf(mainList, L"Tom")), ids[1]);

    model->AttachMemberList(&memberList);
    model->LoadGroupMembers();
    std::vector<std::wstring> members = Column(memberList, 0);
    // Sorted here because the test is about which members are listed, not about the order of their
    // rows.
    std::sort(members.begin(), members.end());
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Tom"}), members);
    // Loading the members leaves the member list active, so calls that work on the active list now
    // act on it.
    EXPECT_EQ(memberList.GetWindow(), model->GetActiveList()->GetWindow());

    // A group without members leaves the member list as it was.
    model->SetActiveList(true);
    // The row number counts in the main list, which is why that list was made active again just
    // before.
    ASSERT_TRUE(model->LoadCurrentGroup(RowOf(mainList, L"[Empty]")));
    EXPECT_EQ(0u, model->GetMemberCount());
    model->LoadGroupMembers();
    EXPECT_EQ(2, memberList.GetItemCount());
    model->FreeCurrentEntry();
}

TEST_F(Model, ListsOfAnEndedDialogAreNotUsed) {
    AddRows(mainList, {L"main"});
    {
        // Stands for the list of a dialog that closes. It is destroyed at the end of the block
        // while the model still has it attached, and the model must notice that instead of using
        // the old pointer.
        ListViewUIControl dialogList(IDC_LIST_OTHER);
        ASSERT_TRUE(dialogList.Attach(dialog.hwnd()));
        model->AttachMemberList(&dialogList);
        model->SetActiveList(false);
        EXPECT_EQ(&dialogList, model->GetActiveList());
    }
    EXPECT_EQ(nullptr, model->GetList(false));
    // The ended list is still the one chosen as active, so there is no active list and the count
    // is 0, although the main list has a row. The model does not switch over until SetActiveList
    // is called.
    EXPECT_EQ(nullptr, model->GetActiveList());
    EXPECT_EQ(0, model->GetItemCount());
    model->SetActiveList(false);  // no member list any more: the main list
    EXPECT_EQ(&mainList, model->GetActiveList());
    model->Close();
    // Close empties the main list even though no book was open and the row was added by hand.
    EXPECT_EQ(0, mainList.GetItemCount());
}

TEST_F(Model, CopyItemsAndListContainsId) {
    model->AttachMemberList(&memberList);
    AddRows(mainList, {L"a", L"b", L"c"});
    mainList.SetItemText(1, 5, L"007", false);
    // As a signed 16-bit number 0xFFFE is -2, so the item data is a negative LPARAM.
    // ListContainsId must still find it as 0xFFFE; comparing the full values would miss it.
    int old = memberList.AppendItem(static_cast<LPARAM>(static_cast<int16_t>(0xFFFE)), false);
    memberList.SetItemText(old, 0, L"old", false);

    // The result is the number of rows copied, not the number now in the list, which is 4. The row
    // that was there before is kept.
    EXPECT_EQ(3, model->CopyItems(&mainList, &memberList));
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c", L"old"}), Column(memberList, 0));
    EXPECT_EQ(L"007", Column(memberList, 5)[1]);
    // AddRows gave b the id 2, so finding 2 in the member list shows that the item data was copied
    // along with the texts.
    EXPECT_TRUE(model->ListContainsId(2, &memberList));
    EXPECT_TRUE(model->ListContainsId(0xFFFE, &memberList));
    EXPECT_FALSE(model->ListContainsId(4, &memberList));
    EXPECT_FALSE(model->ListContainsId(0xFFFE, &mainList));
}

TEST_F(Model, ConvertOldFormatOpensTheConvertedCopy) {
    {
        // Ends with the block, so the old book is no longer in use by this object when the
        // conversion reads it.
        CPhonebook old(dialog.hwnd());
        CreateOldBook(old, L"my.pb");
        Add(old, {kAnna, kTom});
    }
    ASSERT_TRUE(model->ConvertOldFormat(folder.File(L"my.pb").c_str(), false));
    EXPECT_TRUE(model->IsOpen());
    EXPECT_TRUE(model->IsUnicode());
    // The copy lies beside the old book under the same name with the new extension, my.pb giving
    // my.xpb, and it is the copy that is now open.
    EXPECT_EQ(folder.File(L"my.xpb"), std::wstring(model->GetDatabase().GetFileName()));
    model->Refresh(true);
    EXPECT_EQ((std::vector<std::wstring>{L"Anna", L"Tom"}), Names());

    model->Close();
    EXPECT_FALSE(model->IsOpen());
    EXPECT_EQ(0, mainList.GetItemCount());
}
