// Edit > Find Duplicates, opened by the main window's command in this
// process from the real template, over real phone books.
#include "DialogDriver.h"
#include "Harness.h"

#include "app/CPhoneBookDlg.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cwctype>
#include <memory>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::wstring>;

// CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a user's
// choice would produce is sent by hand. Without it the dialog would not learn of the new choice.
void ChooseInCombo(HWND dialog, int combo, int index) {
    SendDlgItemMessageW(dialog, combo, CB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, combo)));
}

std::wstring ComboText(HWND dialog, int combo) {
    const LRESULT index = SendDlgItemMessageW(dialog, combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers CB_ERR, which is -1, when nothing is selected.
    if (index < 0) return L"";
    // CB_GETLBTEXT takes no buffer size, so an item's text must fit in 255 characters plus the
    // terminator.
    wchar_t text[256] = {};
    SendDlgItemMessageW(dialog, combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

// Loads another language pack for one test and puts the program's back.
struct ScopedPack {
    explicit ScopedPack(const wchar_t* language) {
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring folder = exe;
        folder = folder.substr(0, folder.rfind(L'\\') + 1);
        TextResourceLoader::Initialize(TextResourceLoader::BuildTextDllFilePath(folder.c_str(), language), false);
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so later
    // tests get the program's own texts.
    ~ScopedPack() { TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false); }
};

// Gives the letter after the first ampersand in upper case, so "&Merge" and "&merge" both give M
// and count as a clash. The result is 0 when there is no ampersand or nothing follows it.
wchar_t AccessKey(const std::wstring& text) {
    const size_t at = text.find(L'&');
    return at == std::wstring::npos || at + 1 >= text.size() ? 0 : static_cast<wchar_t>(std::towupper(text[at + 1]));
}

class FindDuplicatesDlgTest : public ::testing::Test {
protected:
    // Writes the book before the window opens it. The test owns the window as a local, so it is
    // destroyed before the fixture's folder.
    std::unique_ptr<MainWindow> Open(const std::vector<BookEntry>& entries, bool readOnly = false) {
        MakeBook(book, true, entries);
        MainWindow::Options options;
        options.path = book;
        options.readOnly = readOnly;
        return std::make_unique<MainWindow>(options);
    }

    // Must stay above book, whose initialiser calls it; members are initialised in the order of
    // declaration.
    TempFolder folder;
    std::wstring book = folder.File(L"book.xpb");
    DialogAnswerer answerer;
};

}  // namespace

// One number written two ways and an old number under one name, and Bob on
// the same office fax: two sets with their reasons, Bob in neither. The
// merge keeps the chosen entry with the chosen fax number, that entry joins
// the other's group, the other is gone, and the sets are found again.
TEST_F(FindDuplicatesDlgTest, ShowsTheSetsAndMergesOne) {
    auto w = Open({{L"Anna Lindqvist", L"+49 30 55571200"},
                   {L"anna lindqvist", L"+49 (0)30 5557-1200"},
                   {L"ANNA LINDQVIST", L"+49 30 9999"},
                   {L"Bob", L"+49 30 55571200"},
                   {L"Team", L""},
                   {L"Sales", L""}});
    // Has to follow Open, which makes the book these groups are in. Each group gets a different
    // one of the two entries to be merged, so the Sales check below can tell a moved membership
    // from one that was there before.
    AddMembersInBook(book, L"Team", {L"Anna Lindqvist", L"Bob"});
    AddMembersInBook(book, L"Sales", {L"anna lindqvist"});
    struct Seen {
        std::wstring caption;
        Texts reasons, counts, fields, merged, mergedAfterChoice, reasonsAfter;
        std::wstring kept, status;
        // Each flag starts at the opposite of the value expected below, so a callback that never
        // ran cannot pass.
        bool valueEnabledBeforeRow = true, valueEnabledOnFax = false, mergeEnabled = false;
    } seen;
    // Queued before the command, because the dialog is opened, driven and closed while Command
    // runs. The callback only records into seen, and the checks follow once Command has returned.
    answerer.Queue([&](HWND dialog) {
        wchar_t caption[128] = {};
        GetWindowTextW(dialog, caption, 128);
        seen.caption = caption;
        HWND sets = GetDlgItem(dialog, IDC_DUP_SETS);
        HWND records = GetDlgItem(dialog, IDC_DUP_RECORDS);
        seen.reasons = ListColumn(sets, 1);
        seen.counts = ListColumn(sets, 2);
        seen.mergeEnabled = IsEnabled(dialog, IDC_DUP_MERGE);
        ChooseInCombo(dialog, IDC_DUP_KEEP, 0);  // Anna Lindqvist, #1
        seen.kept = ComboText(dialog, IDC_DUP_KEEP);
        seen.fields = ListColumn(records, 0);
        seen.merged = ListColumn(records, 3);
        seen.valueEnabledBeforeRow = IsEnabled(dialog, IDC_DUP_VALUE);
        // Rows count from 0 in the order name, fax, organisation, so 1 is the fax row. The value
        // combo is enabled only once a row is selected.
        SelectListRows(records, {1});  // the fax number, which differs
        seen.valueEnabledOnFax = IsEnabled(dialog, IDC_DUP_VALUE);
        // Replaces the proposed +49 (0)30 5557-1200 with +49 30 55571200, so the result shows that
        // the choice, not the proposal, is what gets merged.
        ChooseInCombo(dialog, IDC_DUP_VALUE, 0);  // the kept entry's own
        seen.mergedAfterChoice = ListColumn(records, 3);
        Click(dialog, IDC_DUP_MERGE);
        seen.reasonsAfter = ListColumn(sets, 1);
        seen.status = ControlText(dialog, IDC_DUP_STATUS);
        // Posted, not sent, so that this callback can finish before the dialog handles the cancel.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    w->Command(IDM_EDIT_FIND_DUPLICATES);

    EXPECT_EQ(0u, answerer.pending());
    EXPECT_EQ(LoadText(IDS_DUPLICATES_CAPTION), seen.caption);
    // The first two entries are in both sets: their numbers agree once the (0) and the punctuation
    // are ignored, and their names agree with ANNA LINDQVIST apart from case. Hence the counts 2
    // and 3.
    EXPECT_EQ((Texts{LoadText(IDS_DUPLICATE_SAME_FAX), LoadText(IDS_DUPLICATE_DIFFERENT_FAX)}), seen.reasons);
    EXPECT_EQ((Texts{L"2", L"3"}), seen.counts);
    EXPECT_TRUE(seen.mergeEnabled);
    EXPECT_EQ(L"1: Anna Lindqvist (+49 30 55571200)", seen.kept);
    // The not-equal sign marks rows in which the set's entries differ. The name row has it too,
    // although the names differ only in case.
    const std::wstring differs = L"\x2260 ";
    EXPECT_EQ((Texts{differs + LoadText(IDS_COL_NAME), differs + LoadText(IDS_COL_FAX), LoadText(IDS_COL_ORGANISATION),
                     LoadText(IDS_COL_PHONE), LoadText(IDS_COL_EMAIL), LoadText(IDS_COL_MAILBOX)}),
              seen.fields);
    EXPECT_EQ((Texts{L"Anna Lindqvist", L"+49 (0)30 5557-1200", L"", L"", L"", L""}), seen.merged)
        << "the more complete fax number proposed, the kept entry's name";
    EXPECT_FALSE(seen.valueEnabledBeforeRow);
    EXPECT_TRUE(seen.valueEnabledOnFax);
    EXPECT_EQ(L"+49 30 55571200", seen.mergedAfterChoice.at(1));
    // Two entries of that name are left, with the numbers ending in 55571200 and 9999, so only the
    // different-fax set remains.
    EXPECT_EQ((Texts{LoadText(IDS_DUPLICATE_DIFFERENT_FAX)}), seen.reasonsAfter);
    EXPECT_EQ(CNvString::Formatted(LoadText(IDS_DUPLICATES_MERGED).c_str(), 2).str(), seen.status);

    EXPECT_EQ((Texts{L"ANNA LINDQVIST", L"Anna Lindqvist", L"Bob", L"[Sales]", L"[Team]"}), NamesInBook(book));
    EXPECT_EQ(L"+49 30 55571200", EntryInBook(book, L"Anna Lindqvist").at(1));
    EXPECT_EQ((Texts{L"Anna Lindqvist", L"Bob"}), MembersInBook(book, L"Team"));
    EXPECT_EQ((Texts{L"Anna Lindqvist"}), MembersInBook(book, L"Sales")) << "the kept entry joined the group";
    EXPECT_FALSE(Contains(w->Rows(), L"anna lindqvist")) << "the list is shown afresh";
}

// A shared fax number alone is no duplicate; a read-only book shows its
// sets but merges nothing.
TEST_F(FindDuplicatesDlgTest, NothingToMergeOrNoWayToMerge) {
    struct Case {
        const char* what;
        std::vector<BookEntry> entries;
        bool readOnly;
        size_t sets;
    } cases[] = {
        {"office fax", {{L"Ann", L"+49 30 1"}, {L"Bob", L"+49 30 1"}}, false, 0},
        {"read-only", {{L"Ann", L"+49 30 1"}, {L"ann", L"+49 (0)30 1"}}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture serves both rounds, so an answer left over from the first must not be used
        // in the second.
        answerer.Clear();
        auto w = Open(c.entries, c.readOnly);
        // Read after Open, so the comparison covers only what happens from here on.
        const std::string before = nvtest::ReadFileBytes(book);
        // Neither case expects 99 sets or an enabled button, so these values show up if the
        // callback does not run.
        size_t sets = 99;
        bool mergeEnabled = true;
        std::wstring status;
        answerer.Queue([&](HWND dialog) {
            sets = ListColumn(GetDlgItem(dialog, IDC_DUP_SETS), 0).size();
            mergeEnabled = IsEnabled(dialog, IDC_DUP_MERGE);
            status = ControlText(dialog, IDC_DUP_STATUS);
            // Clicked although the button is expected to be disabled; the byte comparison below
            // then shows that the book did not change.
            Click(dialog, IDC_DUP_MERGE);
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        w->Command(IDM_EDIT_FIND_DUPLICATES);
        EXPECT_EQ(0u, answerer.pending());
        EXPECT_EQ(c.sets, sets);
        EXPECT_FALSE(mergeEnabled);
        EXPECT_EQ(c.sets == 0 ? LoadText(IDS_DUPLICATES_NONE) : L"", status);
        EXPECT_TRUE(before == nvtest::ReadFileBytes(book));
    }
}

// Each pack shows its own template (the right-to-left twin for Hebrew) with
// its texts, every label and the Merge button with an access key of its
// own, and Esc closes the dialog.
TEST_F(FindDuplicatesDlgTest, EachPackItsTemplateTextsAndKeys) {
    for (const wchar_t* language : {L"ENU", L"HEB"}) {
        SCOPED_TRACE(CNvString(language).GetAsMultiByte().data());
        // Declared before the window, so the pack is loaded when the window opens and is put back
        // only after the window is destroyed.
        ScopedPack pack(language);
        // Confirms that the pack really loaded; otherwise the checks below would compare texts of
        // the wrong language.
        ASSERT_EQ(language, LoadText(IDS_LANGUAGE_LAYOUT));
        answerer.Clear();
        auto w = Open({{L"Ann", L"+49 30 1"}, {L"ann", L"+49 (0)30 1"}});
        bool mirrored = false;
        std::wstring caption, reason;
        std::vector<wchar_t> keys;
        answerer.Queue([&](HWND dialog) {
            mirrored = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
            wchar_t text[128] = {};
            GetWindowTextW(dialog, text, 128);
            caption = text;
            reason = ListColumn(GetDlgItem(dialog, IDC_DUP_SETS), 1).at(0);
            // The control numbers in the failure messages follow this order, from 0 for the sets
            // label to 4 for the Merge button.
            for (int control :
                 {IDC_DUP_SETS_LABEL, IDC_DUP_RECORDS_LABEL, IDC_DUP_KEEP_LABEL, IDC_DUP_VALUE_LABEL, IDC_DUP_MERGE})
                keys.push_back(AccessKey(ControlText(dialog, control)));
            // Posted to the list as a real key press would be, so it passes through the message
            // loop, where dialog key handling turns Esc into a cancel. A sent message would bypass
            // that loop.
            PostMessageW(GetDlgItem(dialog, IDC_DUP_SETS), WM_KEYDOWN, VK_ESCAPE, 0);
        });
        w->Command(IDM_EDIT_FIND_DUPLICATES);
        EXPECT_EQ(0u, answerer.pending());
        EXPECT_EQ(std::wstring(language) == L"HEB", mirrored);
        EXPECT_EQ(LoadText(IDS_DUPLICATES_CAPTION), caption);
        EXPECT_EQ(LoadText(IDS_DUPLICATE_SAME_FAX), reason);
        // Each key is compared with those before it, which covers all ten pairs of the five
        // controls.
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_NE(0, keys[i]) << "control " << i << " has no access key";
            for (size_t j = 0; j < i; ++j) EXPECT_NE(keys[j], keys[i]) << "controls " << j << " and " << i;
        }
    }
}
