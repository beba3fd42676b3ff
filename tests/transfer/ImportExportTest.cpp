// The import/export dialog end to end under Wine: the real template, a real
// phone book through the engine, real files. The dialog is set up as a user
// would (combo boxes, custom edits, space on the fields list, the buttons)
// and its messages are answered and recorded.
#include "transfer/CImportExportDlg.h"
#include "transfer/CodePageDecoder.h"
#include "transfer/core/RecordReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DialogAnswerer.h"
#include "ModelHost.h"
#include "TestDialog.h"
#include "TestSupport.h"
#include "controls/ListViewUIControl.h"
#include "listview_test_resources.h"
#include "model/CPhonebook.h"
#include "resource.h"
#include "resources/texts.h"
#include "util/TextResourceLoader.h"

namespace {

// The static text of a system message box.
constexpr int kMessageBoxText = 0xFFFF;

std::wstring Text(UINT id) {
    return TextResourceLoader::LoadStringW(id).GetLpcwstr();
}

struct Entry {
    std::wstring name, fax, organisation, phone, email, mailbox;
    bool operator==(const Entry& o) const {
        return name == o.name && fax == o.fax && organisation == o.organisation && phone == o.phone &&
               email == o.email && mailbox == o.mailbox;
    }
};

// Lets gtest print a failed comparison readably. Characters from 0x80 up become '?', so two names
// that differ only there print alike, although the comparison itself uses the full text.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    const auto narrow = [](const std::wstring& w) {
        std::string s;
        for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
        return s;
    };
    return os << "{" << narrow(e.name) << "|" << narrow(e.fax) << "|" << narrow(e.organisation) << "|"
              << narrow(e.phone) << "|" << narrow(e.email) << "|" << narrow(e.mailbox) << "}";
}

// Files (not folders) in `folder`.
int FileCount(const nvtest::TempFolder& folder) {
    int n = 0;
    WIN32_FIND_DATAW found;
    // The pattern also matches the . and .. entries; they carry the directory attribute and so
    // drop out together with real subfolders.
    HANDLE search = FindFirstFileW(folder.File(L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return n;
}

// The file's bytes, or "<missing>".
std::string ReadBytes(const std::wstring& path) {
    return nvtest::FileExists(path) ? nvtest::ReadFileBytes(path) : "<missing>";
}

std::string Utf8(const std::wstring& text) {
    // The first call only measures, the second fills. Because the length is given and not -1, n
    // counts no terminating NUL, which would otherwise end up in the expected bytes.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The system's ANSI code page.
std::string Ansi(const std::wstring& text) {
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Shown by the dialog (it may not be on the screen yet itself).
bool Shows(HWND control) {
    return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Command(HWND dialog, int id, WORD code = BN_CLICKED) {
    // Sent, so the dialog has finished reacting when this returns and the next line can rely on
    // the result or check it.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// A click on the UTF-8 box: its tick changes, then the dialog hears of it.
void ToggleUtf8(HWND dialog) {
    HWND box = GetDlgItem(dialog, IDC_TRANSFER_UTF8);
    const bool ticked = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageW(box, BM_SETCHECK, ticked ? BST_UNCHECKED : BST_CHECKED, 0);
    Command(dialog, IDC_TRANSFER_UTF8);
}

// Position of a field in the list by its displayed text; -1 starts the search at the top. A field
// not in the list gives LB_ERR, which is -1, and passed on to LB_SETCURSEL that clears the
// selection.
int FieldIndex(HWND dialog, UINT text) {
    return static_cast<int>(SendDlgItemMessageW(dialog, IDC_TRANSFER_FIELDS, LB_FINDSTRINGEXACT,
                                                static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Text(text).c_str())));
}

// Space on the item, as the user would tick or untick it.
void ToggleField(HWND dialog, UINT text) {
    HWND list = GetDlgItem(dialog, IDC_TRANSFER_FIELDS);
    // The key acts on the current item, so the selection comes first. The tick is flipped, not
    // set: a second call for the same field undoes the first.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(FieldIndex(dialog, text)), 0);
    SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
}

// Picks item `index` of a delimiter box; the custom item also gets its text
// typed and the focus taken away, as the user would.
void ChooseDelimiter(HWND dialog, bool record, int index, const wchar_t* custom) {
    const int box = record ? IDC_TRANSFER_RECORD_DELIM : IDC_TRANSFER_FIELD_DELIM;
    const int edit = record ? IDC_TRANSFER_RECORD_CUSTOM : IDC_TRANSFER_FIELD_CUSTOM;
    SendDlgItemMessageW(dialog, box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL sends no notification, so the dialog learns of the choice only from this
    // command.
    Command(dialog, box, CBN_SELENDOK);
    if (custom) {
        SetDlgItemTextW(dialog, edit, custom);
        Command(dialog, edit, EN_KILLFOCUS);
    }
}

void ChooseRecordDelimiter(HWND dialog, int index, const wchar_t* custom = nullptr) {
    ChooseDelimiter(dialog, true, index, custom);
}

void ChooseFieldDelimiter(HWND dialog, int index, const wchar_t* custom = nullptr) {
    ChooseDelimiter(dialog, false, index, custom);
}

// What the user was shown while a dialog ran.
struct Shown {
    std::vector<std::wstring> messages;  // message dialog and message box texts, in order
    INT_PTR result = 0;
};

// Gives each test a temporary folder, a host window and an empty book in book.xpb. Run is the
// core: it drives one dialog from setup to close and returns what was shown. Import wraps it with
// a file holding the given bytes, while Add and Rows put entries into the book and read it back.
class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(books.MakeModel());
        ASSERT_TRUE(model->Create(folder.File(L"book.xpb").c_str()));
    }
    void TearDown() override { model.reset(); }

    // An entry with an empty fax becomes a group. A failed ASSERT leaves only this function, not
    // the test that called it.
    void Add(const std::vector<Entry>& entries) {
        for (const Entry& e : entries)
            ASSERT_EQ(0, model->AddEntry(e.name.c_str(), e.fax.c_str(), e.organisation.c_str(), e.phone.c_str(),
                                         e.email.c_str(), e.mailbox.c_str(), false, false));
        model->Refresh(true);
    }

    // The book's rows in list order (groups in their brackets, fax empty).
    std::vector<Entry> Rows() {
        // Refreshed first, so that what an import has just added is in the list. Columns 0 to 5
        // have to match the member order of Entry, as the braces below fill it by position.
        model->Refresh(true);
        std::vector<Entry> rows;
        for (int row = 0; row < model->GetItemCount(); ++row) {
            const auto text = [&](int column) { return std::wstring(model->GetItemText(row, column).GetLpcwstr()); };
            rows.push_back({text(0), text(1), text(2), text(3), text(4), text(5)});
        }
        return rows;
    }

    // Runs the dialog in `mode`: `setup` fills it in, OK is pressed; every
    // message is recorded and closed (a question gets `answer`), after which
    // a dialog still open is cancelled.
    Shown Run(CImportExportDlg::TransferMode mode, const std::function<void(HWND)>& setup, int answer = IDYES,
              CImportExportDlg* keep = nullptr) {
        Shown shown;
        CImportExportDlg own;
        // A caller that wants the counters afterwards passes its own dialog; otherwise one lives
        // just for this call.
        CImportExportDlg& dialog = keep ? *keep : own;
        dialog.SetPhonebook(model.get());
        dialog.SetMode(mode);
        HWND main = nullptr;
        // Every window once, from its own modal loop: first the dialog, then
        // its messages; the host and the dialog itself are active again after
        // each.
        nvtest::DialogAnswerer answerer;
        answerer.SetDefault([&](HWND window) {
            if (window == main || window == host.hwnd()) return;  // active again after a message or the dialog
            if (!main) {
                main = window;
                setup(window);
                // Posted, so OK is handled only after setup is done and this callback has
                // returned, and the messages it leads to come up in their own modal loops. A
                // message that setup itself posted is handled before it.
                PostMessageW(window, WM_COMMAND, IDOK, 0);
                return;
            }
            // The program's own message dialog has this button; a window without it is taken for a
            // system message box, whose text has another id.
            if (HWND button = GetDlgItem(window, IDC_MESSAGE_BUTTON)) {
                shown.messages.push_back(nvtest::WindowText(GetDlgItem(window, IDC_MESSAGE_TEXT)));
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_MESSAGE_BUTTON, BN_CLICKED),
                             reinterpret_cast<LPARAM>(button));
            } else {
                shown.messages.push_back(nvtest::WindowText(GetDlgItem(window, kMessageBoxText)));
                // A box without the wanted button, such as a plain notice when the answer is
                // IDYES, is closed with OK.
                PostMessageW(window, WM_COMMAND, GetDlgItem(window, answer) ? answer : IDOK, 0);
            }
            // Keeps a dialog that stays open after its message from blocking DoModal for ever. It
            // queues behind the reply to the message: after a Yes to the replace question the
            // export ends the dialog with IDOK first, while a dialog still open at that point
            // gives IDCANCEL.
            PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
        });
        shown.result = dialog.DoModal(host.hwnd());
        return shown;
    }

    Shown Import(const std::string& bytes, const std::function<void(HWND)>& setup = {},
                 CImportExportDlg* keep = nullptr) {
        const std::wstring path = folder.File(L"in.csv");
        nvtest::WriteFileBytes(path, bytes);
        return Run(
            CImportExportDlg::kImport,
            [&](HWND d) {
                SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
                if (setup) setup(d);
            },
            IDYES, keep);
    }

    // Declared first and therefore destroyed last, after the book and the windows in books, so the
    // folder outlives what uses its files. The references below only shorten access to members of
    // books.
    nvtest::TempFolder folder;
    nvtest::ModelHost books;
    TestDialog& host = books.dialog;
    ListViewUIControl& mainList = books.mainList;
    std::unique_ptr<CPhonebook>& model = books.model;
};

// Leaves only name and fax number ticked (of the import's fields).
void NameAndFaxOnly(HWND d) {
    // Flips ticks, so it counts on these four fields being ticked, as they are in a new dialog; a
    // second call would tick them again.
    for (UINT f : {IDS_FIELD_ORGANISATION, IDS_COL_PHONE, IDS_COL_EMAIL, IDS_FIELD_MAILBOX}) ToggleField(d, f);
}

}  // namespace

TEST_F(Transfer, ImportCases) {
    struct Case {
        const char* what;
        std::string file;
        std::function<void(HWND)> setup;
        std::vector<Entry> rows;  // the book afterwards, sorted by name
    } cases[] = {
        {"default delimiters, six fields",
         "John,555 1234,Acme,+1 2,j@x.org,123\r\nAnna,+49 30 1\r\n",
         nullptr,
         {{L"Anna", L"+49 30 1", L"", L"", L"", L""}, {L"John", L"555 1234", L"Acme", L"+1 2", L"j@x.org", L"123"}}},
        {"tab",
         "John\t555\tA, B\r\n",
         [](HWND d) { ChooseFieldDelimiter(d, 1); },
         {{L"John", L"555", L"A, B", L"", L"", L""}}},
        {"custom ; and CR",
         "John;555\rAnna;556\r",
         [](HWND d) {
             ChooseFieldDelimiter(d, 2, L";");
             ChooseRecordDelimiter(d, 0);
         },
         {{L"Anna", L"556", L"", L"", L"", L""}, {L"John", L"555", L"", L"", L"", L""}}},
        {"several characters, form feed",
         "John::555::Acme\x0c"
         "Anna::556\x0c",
         [](HWND d) {
             ChooseFieldDelimiter(d, 2, L"::");
             ChooseRecordDelimiter(d, 2);
         },
         {{L"Anna", L"556", L"", L"", L"", L""}, {L"John", L"555", L"Acme", L"", L"", L""}}},
        {"record delimiter equal to the field delimiter",
         "A,1,B,2",
         [](HWND d) {
             NameAndFaxOnly(d);
             ChooseRecordDelimiter(d, 4, L",");
         },
         {{L"A", L"1", L"", L"", L"", L""}, {L"B", L"2", L"", L"", L"", L""}}},
        {"quoting both ways",
         "\"Smith, John\",555\r\n\"Smith \"\"Jr\"\", Al\",556\r\nSay \"hi\",557\r\n",
         nullptr,
         {{L"Say \"hi\"", L"557", L"", L"", L"", L""},
          {L"Smith \"Jr\", Al", L"556", L"", L"", L"", L""},
          {L"Smith, John", L"555", L"", L"", L"", L""}}},
        {"first and last name",
         "John,Smith,555\r\n,Brown,556\r\n",
         [](HWND d) {
             ToggleField(d, IDS_FIELD_NAME);
             ToggleField(d, IDS_FIELD_FIRST_NAME);
             ToggleField(d, IDS_FIELD_LAST_NAME);
         },
         {{L" Brown", L"556", L"", L"", L"", L""}, {L"John Smith", L"555", L"", L"", L"", L""}}},
        {"more values than fields", "John,555,x,y\r\n", NameAndFaxOnly, {{L"John", L"555", L"", L"", L"", L""}}},
        {"blank lines skipped", "\r\n\r\nJohn,555\r\n\r\n", nullptr, {{L"John", L"555", L"", L"", L"", L""}}},
        {"UTF-8 with a mark, non-Latin names",
         "\xef\xbb\xbf\xd7\xa9\xd7\xa8\xd7\x94,555\r\n\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd,556\r\n",
         nullptr,
         {{L"\u0418\u0432\u0430\u043d", L"556", L"", L"", L"", L""},
          {L"\u05e9\u05e8\u05d4", L"555", L"", L"", L"", L""}}},
        {"ANSI",
         Ansi(L"Ren\u00e9,555\r\n"),
         [](HWND d) { ToggleUtf8(d); },
         {{L"Ren\u00e9", L"555", L"", L"", L"", L""}}},
        {"UTF-16 without a mark",
         std::string("J\0o\0,\0"
                     "5\0\r\0\n\0",
                     12),
         nullptr,
         {{L"Jo", L"5", L"", L"", L"", L""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        CImportExportDlg dialog;
        const Shown shown = Import(c.file, c.setup, &dialog);
        EXPECT_EQ(IDOK, shown.result);
        for (const std::wstring& m : shown.messages) ADD_FAILURE() << "shown: " << std::string(m.begin(), m.end());
        std::vector<Entry> rows = Rows();
        EXPECT_EQ(c.rows, rows);
    }
}

// Records that are not added are counted, and the summary says why with the
// language texts and their arguments.
TEST_F(Transfer, SummaryOfRecordsNotAdded) {
    Add({{L"Tom", L"1", L"", L"", L"", L""}});
    CImportExportDlg dialog;
    // A letter in a fax number (goes on), a duplicate, two good ones.
    const Shown shown = Import("Bad,555x\r\nTom,1\r\nAnna,2\r\nBen,3\r\n", nullptr, &dialog);
    EXPECT_EQ(IDOK, shown.result);
    const auto& c = dialog.GetCounters();
    // Each record read ends up in one count: 2 added, 1 invalid and 1 duplicate make the 4 read.
    EXPECT_EQ(4, c.read);
    EXPECT_EQ(2, c.added);
    EXPECT_EQ(1, c.invalid);
    EXPECT_EQ(1, c.duplicates);
    CNvString expected = CNvString::Formatted(Text(IDS_IMPORT_SUMMARY).c_str(), 2, 4);
    expected += L"\n\n";
    expected += CNvString::Formatted(Text(IDS_IMPORT_INVALID_AND_DUP).c_str(), 1, 2);
    expected += L"\n\n";
    expected += CNvString::Formatted(Text(IDS_IMPORT_DUPLICATES).c_str(), 1, 2);
    ASSERT_EQ(1u, shown.messages.size());
    // Compared whole, so the order of the three parts and the blank lines between them count too.
    EXPECT_EQ(std::wstring(expected.GetLpcwstr()), shown.messages[0]);
    EXPECT_EQ(3u, Rows().size());  // Tom, Anna, Ben
}

// A NUL in a value makes its record invalid (no name cut at the NUL); a
// quoted value of 210 KB with 35,000 line breaks is one record, counted
// once, and the record after it reads normally; a name cut to its limit
// keeps a character beyond the basic plane whole or leaves it out whole.
TEST_F(Transfer, NulsAndOverlongRecordsAreCountedOnce) {
    std::string lines;
    for (int i = 0; i < 35000; ++i) lines += "line\r\n";
    const std::string file = "Anna,1\r\n" + std::string("B\0ob,2\r\n", 8) + "\"" + lines + "\",3\r\n" +
                             std::string(30, 'a') + "\xf0\x9f\x98\x80,4\r\nBen,5\r\n";
    CImportExportDlg dialog;
    const Shown shown = Import(file, NameAndFaxOnly, &dialog);
    EXPECT_EQ(IDOK, shown.result);
    const auto& c = dialog.GetCounters();
    EXPECT_EQ(5, c.read);
    EXPECT_EQ(3, c.added);
    EXPECT_EQ(2, c.invalid);
    ASSERT_EQ(1u, shown.messages.size());
    const std::wstring expected = CNvString::Formatted(Text(IDS_IMPORT_SUMMARY).c_str(), 2, 5).GetLpcwstr();
    EXPECT_EQ(expected, shown.messages[0].substr(0, expected.size()));
    std::vector<std::wstring> names;
    for (const Entry& row : Rows()) names.push_back(row.name);
    EXPECT_EQ((std::vector<std::wstring>{std::wstring(30, L'a'), L"Anna", L"Ben"}), names);
}

TEST_F(Transfer, RecordWithoutDelimiterStopsAndSaysWhere) {
    CImportExportDlg dialog;
    const Shown shown = Import("Anna,1\r\n\r\nJohn\r\nBen,2\r\n", nullptr, &dialog);
    EXPECT_EQ(IDOK, shown.result);
    EXPECT_EQ(2, dialog.GetCounters().read);
    EXPECT_EQ(3u, dialog.GetCounters().stoppedAtRecord);  // the empty line counts as a place in the file
    ASSERT_EQ(1u, shown.messages.size());
    const std::wstring stopped = CNvString::Formatted(Text(IDS_IMPORT_STOPPED).c_str(), 3).GetLpcwstr();
    EXPECT_NE(std::wstring::npos, shown.messages[0].find(stopped));
    EXPECT_EQ(1u, Rows().size());  // Ben was not read
}

// The file's records are one change: a book that cannot be changed now (here
// another editor holds its lock) gets none of them, the user is told with the
// book's name and the reason, the dialog stays for another try, and the try
// after the book is free adds them all.
TEST_F(Transfer, ImportIntoABusyBookAddsNothingAndCanBeTriedAgain) {
    const std::wstring book = folder.File(L"book.xpb");
    const std::string file = "Anna,1\r\nBen,2\r\nCarl,3\r\n";
    {
        HANDLE other = CreateFileW(book.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, other);
        OVERLAPPED at = {};
        at.Offset = 0x7FFFFFF0;
        ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
        CImportExportDlg dialog;
        const Shown shown = Import(file, nullptr, &dialog);
        UnlockFileEx(other, 0, 1, 0, &at);
        CloseHandle(other);
        EXPECT_EQ(IDCANCEL, shown.result) << "the dialog stayed open after the message";
        ASSERT_EQ(1u, shown.messages.size());
        EXPECT_EQ(CNvString::Formatted(Text(IDS_BOOK_BUSY).c_str(), book.c_str()).GetLpcwstr(), shown.messages[0]);
        EXPECT_EQ(0, dialog.GetCounters().added);
        EXPECT_TRUE(Rows().empty());
    }
    CImportExportDlg dialog;
    const Shown shown = Import(file, nullptr, &dialog);
    EXPECT_EQ(IDOK, shown.result);
    EXPECT_TRUE(shown.messages.empty());
    EXPECT_EQ(3, dialog.GetCounters().added);
    EXPECT_EQ(3u, Rows().size());
}

TEST_F(Transfer, FullBookRefusesTheRest) {
    std::vector<Entry> many;
    // 998 entries leave room for two more below the limit of 1000. The names all differ, so none
    // of them is a duplicate.
    for (int i = 0; i < 998; ++i) many.push_back({L"Person " + std::to_wstring(i), L"1", L"", L"", L"", L""});
    Add(many);
    // Two fit, the third is refused; then, the book full, every record is.
    struct Case {
        std::string file;
        int added, refused;
        std::wstring text;
    } cases[] = {
        {"A,1\r\nB,2\r\nC,3\r\n", 2, 1, CNvString::Formatted(Text(IDS_BOOK_FULL).c_str(), 1000).GetLpcwstr()},
        {"D,1\r\nE,2\r\n", 0, 2, CNvString::Formatted(Text(IDS_IMPORT_REFUSED).c_str(), 2, 1000, 0).GetLpcwstr()},
    };
    // The order matters: both imports go into the same book, and the second finds it full only
    // because the first added A and B.
    for (const Case& c : cases) {
        CImportExportDlg dialog;
        const Shown shown = Import(c.file, nullptr, &dialog);
        EXPECT_EQ(c.added, dialog.GetCounters().added);
        EXPECT_EQ(c.refused, dialog.GetCounters().refused);
        ASSERT_EQ(1u, shown.messages.size());
        EXPECT_NE(std::wstring::npos, shown.messages[0].find(c.text)) << "refused " << c.refused;
    }
}

TEST_F(Transfer, ExportCases) {
    Add({{L"Smith, John", L"555 1234", L"Acme", L"", L"j@x.org", L"123"},
         {L"Anna", L"+49 30 1", L"Say \"hi\"", L"030", L"", L""},
         {L"\u05e9\u05e8\u05d4", L"1", L"", L"", L"", L""},
         {L"Sales", L"", L"", L"", L"", L""}});  // a group: never written
    struct Case {
        const char* what;
        std::function<void(HWND)> setup;
        std::string bytes;
    } cases[] = {
        {"defaults", nullptr,
         "Anna,+49 30 1,\"Say \"\"hi\"\"\",030,,\r\n\"Smith, John\",555 1234,Acme,,j@x.org,123\r\n" +
             Utf8(L"\u05e9\u05e8\u05d4") + ",1,,,,\r\n"},
        {"tab, name and fax",
         [](HWND d) {
             ChooseFieldDelimiter(d, 1);
             for (UINT f : {IDS_FIELD_ORGANISATION, IDS_COL_PHONE, IDS_COL_EMAIL, IDS_FIELD_MAILBOX}) ToggleField(d, f);
         },
         "Anna\t+49 30 1\r\nSmith, John\t555 1234\r\n" + Utf8(L"\u05e9\u05e8\u05d4") + "\t1\r\n"},
        {"fax first, custom delimiters",
         [](HWND d) {
             ChooseFieldDelimiter(d, 2, L"; ");
             ChooseRecordDelimiter(d, 4, L"|");
             for (UINT f : {IDS_FIELD_ORGANISATION, IDS_COL_PHONE, IDS_COL_EMAIL, IDS_FIELD_MAILBOX}) ToggleField(d, f);
             SendDlgItemMessageW(d, IDC_TRANSFER_FIELDS, LB_SETCURSEL, 1, 0);
             Command(d, IDC_TRANSFER_UP);
         },
         "+49 30 1; Anna|555 1234; Smith, John|1; " + Utf8(L"\u05e9\u05e8\u05d4") + "|"},
        {"custom delimiters confirmed with Enter (the edits keep the focus)",
         [](HWND d) {
             for (bool record : {false, true}) {
                 ChooseDelimiter(d, record, record ? 4 : 2, nullptr);
                 SetDlgItemTextW(d, record ? IDC_TRANSFER_RECORD_CUSTOM : IDC_TRANSFER_FIELD_CUSTOM,
                                 record ? L"|" : L";");
             }
             for (UINT f : {IDS_FIELD_ORGANISATION, IDS_COL_PHONE, IDS_COL_EMAIL, IDS_FIELD_MAILBOX}) ToggleField(d, f);
         },
         "Anna;+49 30 1|Smith, John;555 1234|" + Utf8(L"\u05e9\u05e8\u05d4") + ";1|"},
        {"no field ticked",
         [](HWND d) {
             for (UINT f : {IDS_FIELD_NAME, IDS_FIELD_FAX, IDS_FIELD_ORGANISATION, IDS_COL_PHONE, IDS_COL_EMAIL,
                            IDS_FIELD_MAILBOX})
                 ToggleField(d, f);
         },
         "\r\n\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = folder.File(L"out.csv");
        DeleteFileW(path.c_str());
        const Shown shown = Run(CImportExportDlg::kExport, [&](HWND d) {
            SetDlgItemTextW(d, IDC_TRANSFER_FILE, folder.File(L"out").c_str());  // the extension is added
            if (c.setup) c.setup(d);
        });
        EXPECT_EQ(IDOK, shown.result);
        EXPECT_TRUE(shown.messages.empty());
        EXPECT_EQ(c.bytes, ReadBytes(path));
    }
}

TEST_F(Transfer, ExportAsksBeforeReplacingAndKeepsTheOldFileOnFailure) {
    Add({{L"Anna", L"1", L"", L"", L"", L""}});
    const std::wstring path = folder.File(L"list.csv");
    nvtest::WriteFileBytes(path, "old");
    const auto setup = [&](HWND d) { SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str()); };

    Shown no = Run(CImportExportDlg::kExport, setup, IDNO);
    EXPECT_EQ(IDCANCEL, no.result);
    ASSERT_EQ(1u, no.messages.size());
    EXPECT_NE(std::wstring::npos, no.messages[0].find(path));
    EXPECT_EQ("old", ReadBytes(path));

    {
        // Another program holds the file open without sharing: it cannot be
        // replaced, so the export fails, tells why, and leaves it as it was.
        HANDLE locked = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, locked);
        Shown failed = Run(CImportExportDlg::kExport, setup);
        // Closed before the checks: the handle shares nothing, so ReadBytes could not open the
        // file while it is held.
        CloseHandle(locked);
        EXPECT_EQ(IDCANCEL, failed.result);
        ASSERT_EQ(1u, failed.messages.size());
        EXPECT_NE(std::wstring::npos, failed.messages[0].find(path));
        EXPECT_EQ("old", ReadBytes(path));
        EXPECT_EQ(2, FileCount(folder));  // the book and the old file: no temporary left
    }

    Shown yes = Run(CImportExportDlg::kExport, setup, IDYES);
    EXPECT_EQ(IDOK, yes.result);
    EXPECT_EQ("Anna,1,,,,\r\n", ReadBytes(path));
}

// A thousand entries exported and imported into an empty book come back
// field for field, in UTF-8 and, for what the code page holds, in ANSI.
TEST_F(Transfer, ThousandEntriesRoundTrip) {
    std::vector<Entry> entries;
    for (int i = 0; i < 1000; ++i) {
        const std::wstring n = std::to_wstring(i);
        // Values that need care in the file: for i = 0 the name is "Q" 0 with its quotation marks
        // and the phone is empty; for i = 1 the name has a comma and a non-ASCII letter, and the
        // phone is 030 1.
        entries.push_back({(i % 3 ? L"M\u00fcller, " : L"\"Q\" ") + n, L"+49 30 " + n, L"Acme; " + n,
                           i % 2 ? L"030 " + n : L"", L"p" + n + L"@x.org", std::to_wstring(i % 100)});
    }
    Add(entries);
    const std::vector<Entry> before = Rows();
    // Exactly the 1000 a book holds, so a single extra record on the way back would be refused and
    // show up as a message.
    ASSERT_EQ(1000u, before.size());
    for (bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "ANSI");
        const std::wstring path = folder.File(L"all.csv");
        DeleteFileW(path.c_str());
        // The first pass leaves its copy open in the model, so the second has to go back to the
        // source book before it exports.
        model->Open(folder.File(L"book.xpb").c_str(), false);
        model->Refresh(true);
        Shown out = Run(CImportExportDlg::kExport, [&](HWND d) {
            SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
            if (!utf8) ToggleUtf8(d);
        });
        ASSERT_EQ(IDOK, out.result);

        const std::wstring copy = folder.File(utf8 ? L"copy8.xpb" : L"copyA.xpb");
        ASSERT_TRUE(model->Create(copy.c_str()));
        model->Refresh(true);
        Shown in = Run(CImportExportDlg::kImport, [&](HWND d) {
            SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
            // Every Run here makes a new dialog with UTF-8 ticked, so the import has to be
            // switched to ANSI as well to match the file.
            if (!utf8) ToggleUtf8(d);
        });
        EXPECT_EQ(IDOK, in.result);
        EXPECT_TRUE(in.messages.empty());
        EXPECT_EQ(before, Rows());
    }
}

TEST_F(Transfer, DialogBehaviour) {
    Shown shown = Run(CImportExportDlg::kImport, [](HWND d) {
        HWND list = GetDlgItem(d, IDC_TRANSFER_FIELDS);
        // Six fields plus first and last name, which an export does not offer.
        EXPECT_EQ(8, SendMessageW(list, LB_GETCOUNT, 0, 0));
        EXPECT_EQ(BST_CHECKED, SendDlgItemMessageW(d, IDC_TRANSFER_UTF8, BM_GETCHECK, 0, 0));
        EXPECT_TRUE(Shows(GetDlgItem(d, IDC_TRANSFER_UTF8)));

        // Up and down follow the selection; a moved item keeps its tick.
        struct Step {
            int select;
            bool up, down;
        } steps[] = {{0, false, true}, {7, true, false}, {3, true, true}};
        // The first of the eight items cannot go up and the last cannot go down. Item 3 comes at
        // the end because the Up command after the loop moves whatever is still selected.
        for (const Step& s : steps) {
            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(s.select), 0);
            Command(d, IDC_TRANSFER_FIELDS, LBN_SELCHANGE);
            EXPECT_EQ(s.up, IsWindowEnabled(GetDlgItem(d, IDC_TRANSFER_UP)) != FALSE) << s.select;
            EXPECT_EQ(s.down, IsWindowEnabled(GetDlgItem(d, IDC_TRANSFER_DOWN)) != FALSE) << s.select;
        }
        Command(d, IDC_TRANSFER_UP);  // the fax number, ticked, moves above the last name
        EXPECT_EQ(2, FieldIndex(d, IDS_FIELD_FAX));
        EXPECT_EQ(2, SendMessageW(list, LB_GETCURSEL, 0, 0));

        // The custom edit shows the delimiter in force, takes four characters,
        // and emptied it gives the first item back, delimiter and all.
        ChooseFieldDelimiter(d, 1);
        ChooseFieldDelimiter(d, 2);
        HWND edit = GetDlgItem(d, IDC_TRANSFER_FIELD_CUSTOM);
        EXPECT_TRUE(Shows(edit));
        EXPECT_EQ(L"\t", nvtest::WindowText(edit));
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        // An edit's text limit holds for typed characters but not for WM_SETTEXT, so the six
        // letters are typed one by one.
        for (wchar_t c : std::wstring(L"abcdef")) SendMessageW(edit, WM_CHAR, c, 0);
        EXPECT_EQ(L"abcd", nvtest::WindowText(edit));
        SetWindowTextW(edit, L"");
        Command(d, IDC_TRANSFER_FIELD_CUSTOM, EN_KILLFOCUS);
        EXPECT_FALSE(Shows(edit));
        EXPECT_EQ(0, SendDlgItemMessageW(d, IDC_TRANSFER_FIELD_DELIM, CB_GETCURSEL, 0, 0));
        // OK with no file name.
    });
    // Run still presses OK; the dialog refuses for want of a file name, stays open and is then
    // cancelled.
    EXPECT_EQ(IDCANCEL, shown.result);
    ASSERT_EQ(1u, shown.messages.size());
    EXPECT_EQ(Text(IDS_NO_FILE_NAME), shown.messages[0]);
}

TEST_F(Transfer, ImportChecksTheFieldsBeforeReading) {
    struct Case {
        std::function<void(HWND)> untick;
        UINT message;
    } cases[] = {
        {[](HWND d) { ToggleField(d, IDS_FIELD_NAME); }, IDS_IMPORT_NO_NAME_FIELD},
        {[](HWND d) { ToggleField(d, IDS_FIELD_FAX); }, IDS_IMPORT_NO_FAX_FIELD},
    };
    for (const Case& c : cases) {
        CImportExportDlg kept;
        Shown shown = Run(
            CImportExportDlg::kImport,
            [&](HWND d) {
                // This file does not exist, so the field message also shows that the ticks are
                // checked before the file is looked for.
                SetDlgItemTextW(d, IDC_TRANSFER_FILE, folder.File(L"none.csv").c_str());
                c.untick(d);
            },
            IDYES, &kept);
        EXPECT_EQ(IDCANCEL, shown.result);
        ASSERT_EQ(1u, shown.messages.size());
        EXPECT_EQ(Text(c.message), shown.messages[0]);
        EXPECT_EQ(0, kept.GetCounters().read);  // nothing was read
    }
}

TEST_F(Transfer, OldFormatBookHidesTheUtf8Box) {
    // A fresh model replaces the one from SetUp, and its book is made through the database with
    // false, which the IsUnicode check ties to a book that is not Unicode.
    ASSERT_TRUE(books.MakeModel());
    ASSERT_TRUE(model->GetDatabase().Create(folder.File(L"old.pb").c_str(), false));
    ASSERT_FALSE(model->IsUnicode());
    Run(CImportExportDlg::kExport, [](HWND d) {
        EXPECT_FALSE(Shows(GetDlgItem(d, IDC_TRANSFER_UTF8)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_TRANSFER_UTF8)));
        EXPECT_EQ(6, SendDlgItemMessageW(d, IDC_TRANSFER_FIELDS, LB_GETCOUNT, 0, 0));
        // Posted before the OK that Run adds after setup, so the dialog closes without trying to
        // export.
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
}

// An ANSI export of characters the code page lacks (here Hebrew, and a
// letter the code page would write as its look-alike without the accent)
// writes nothing before the user chose: UTF-8 instead, or no export.
TEST_F(Transfer, AnsiExportTellsWhatWouldChange) {
    const std::wstring hebrew = L"\u05e9\u05e8\u05d4", macron = L"\u0100da";
    {
        // Characters the code page holds, in best-fit-free round trip.
        const std::wstring probe = hebrew + macron;
        BOOL used = FALSE;
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, probe.c_str(), -1, nullptr, 0, nullptr, &used);
        if (GetACP() == CP_UTF8 || !used) GTEST_SKIP() << "the code page " << GetACP() << " holds every name";
    }
    Add({{L"Anna", L"1", L"", L"", L"", L""},
         {macron, L"2", L"", L"", L"", L""},
         {L"Ben", L"3", L"", L"", L"", L""},
         {hebrew, L"4", L"", L"", L"", L""}});
    const std::wstring path = folder.File(L"out.csv");
    const int filesBefore = FileCount(folder);
    // In list order: the first record to change, and the UTF-8 file.
    std::wstring first;
    std::string utf8File;
    for (const Entry& row : Rows()) {
        if (first.empty() && (row.name == hebrew || row.name == macron)) first = row.name;
        utf8File += Utf8(row.name) + "," + Utf8(row.fax) + ",,,,\r\n";
    }
    const std::wstring told = CNvString::Formatted(Text(IDS_EXPORT_ANSI_LOSS).c_str(), 2, first.c_str()).GetLpcwstr();
    const auto setup = [&](HWND d) {
        SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
        ToggleUtf8(d);
    };

    const Shown no = Run(CImportExportDlg::kExport, setup, IDNO);
    EXPECT_EQ(IDCANCEL, no.result);
    EXPECT_EQ(std::vector<std::wstring>{told}, no.messages);
    EXPECT_EQ(filesBefore, FileCount(folder));  // not even a temporary file

    const Shown yes = Run(CImportExportDlg::kExport, setup, IDYES);
    EXPECT_EQ(IDOK, yes.result);
    EXPECT_EQ(std::vector<std::wstring>{told}, yes.messages);
    EXPECT_EQ(utf8File, ReadBytes(path));
}

// The import reads a file that another program still holds open for
// writing; one it cannot open is named with the system's reason.
TEST_F(Transfer, ImportOpensSharedFilesAndTellsWhyNot) {
    const std::wstring path = folder.File(L"in.csv");
    nvtest::WriteFileBytes(path, "John,555\r\n");
    const auto reason = [](DWORD error) {
        wchar_t text[512] = {};
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 512,
                       nullptr);
        std::wstring s = text;
        while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r' || s.back() == L' ')) s.pop_back();
        return s;
    };
    struct Case {
        const char* what;
        DWORD share;  // of the other program's handle
        std::wstring file;
        DWORD error;  // 0: imported
    } cases[] = {
        {"open for writing elsewhere", FILE_SHARE_READ | FILE_SHARE_WRITE, path, 0},
        {"locked elsewhere", 0, path, ERROR_SHARING_VIOLATION},
        {"missing", FILE_SHARE_READ | FILE_SHARE_WRITE, folder.File(L"none.csv"), ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        HANDLE other =
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, other);
        const Shown shown =
            Run(CImportExportDlg::kImport, [&](HWND d) { SetDlgItemTextW(d, IDC_TRANSFER_FILE, c.file.c_str()); });
        CloseHandle(other);
        if (c.error == 0) {
            EXPECT_EQ(IDOK, shown.result);
            EXPECT_TRUE(shown.messages.empty());
            EXPECT_EQ(1u, Rows().size());
        } else {
            EXPECT_EQ(IDCANCEL, shown.result);
            const std::wstring expected =
                CNvString::Formatted(Text(IDS_IMPORT_NOT_OPENED).c_str(), c.file.c_str(), reason(c.error).c_str())
                    .GetLpcwstr();
            EXPECT_EQ(std::vector<std::wstring>{expected}, shown.messages);
            EXPECT_FALSE(reason(c.error).empty());
            EXPECT_EQ(0u, Rows().size());
        }
    }
}

// A character of a multi-byte system code page that a block's end splits
// is read whole: UTF-8 as the system code page and a double-byte one.
TEST(CodePageDecoder, CharacterSplitByABlockEndComesOutWhole) {
    struct Case {
        UINT codePage;
        std::string bytes;
    } cases[] = {
        {CP_UTF8, "\xc3\xa9\xe2\x82\xac,1\r\n\xf0\x9f\x98\x80,2\r\n"},
        {932, "\x82\xa0\x93\xfa\x96\x7b,1\r\nx\x82\xa2,2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        if (!IsValidCodePage(c.codePage)) continue;
        std::wstring whole(c.bytes.size(), L'\0');
        whole.resize(static_cast<std::size_t>(MultiByteToWideChar(c.codePage, 0, c.bytes.data(),
                                                                  static_cast<int>(c.bytes.size()), &whole[0],
                                                                  static_cast<int>(whole.size()))));
        ASSERT_EQ(std::wstring::npos, whole.find(L'\xfffd'));
        const std::wstring expected = whole.substr(0, whole.find(L'\r')) + L"|" +
                                      whole.substr(whole.find(L'\n') + 1, whole.rfind(L'\r') - whole.find(L'\n') - 1);
        for (std::size_t block = 1; block <= c.bytes.size(); ++block) {
            SCOPED_TRACE(block);
            textcore::MemoryByteSource source(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
            CodePageDecoder decoder(c.codePage);
            textcore::RecordReader reader(source, textcore::TextFormat(), 2, false, decoder, block);
            std::wstring got;
            while (reader.Next() == textcore::RecordReader::Step::Record) {
                if (!got.empty()) got += L"|";
                got.append(reader.Record().begin(), reader.Record().end());
            }
            EXPECT_EQ(expected, got);
        }
    }
}

namespace {

// One row of the import's preview: the six values and the verdict.
struct PreviewRow {
    Entry entry;
    std::wstring verdict;
};

std::vector<PreviewRow> PreviewRows(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_TRANSFER_PREVIEW);
    std::vector<PreviewRow> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::wstring cells[7];
        for (int column = 0; column < 7; ++column) {
            wchar_t buffer[512] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = buffer;
            item.cchTextMax = 512;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            cells[column] = buffer;
        }
        rows.push_back({{cells[1], cells[2], cells[3], cells[4], cells[5], cells[6]}, cells[0]});
    }
    return rows;
}

// The preview's verdict of an invalid row; the character rules name the
// character refused.
std::wstring Invalid(UINT why, const wchar_t* character = nullptr) {
    const std::wstring reason = character ? CNvString::Formatted(Text(why).c_str(), character).GetLpcwstr() : Text(why);
    return CNvString::Formatted(Text(IDS_PREVIEW_INVALID).c_str(), reason.c_str()).GetLpcwstr();
}

// The entries (not the groups) of rows, sorted by name as the list shows them.
std::vector<Entry> EntriesOf(const std::vector<Entry>& rows) {
    std::vector<Entry> entries;
    for (const Entry& e : rows)
        if (!e.fax.empty()) entries.push_back(e);
    return entries;
}

}  // namespace

// A file chosen (here typed, then left) is looked at: the boxes show what it
// holds, and OK with nothing changed gives the expected book; rows without a
// fax number are left out and named as such in the summary.
TEST_F(Transfer, ChosenFileIsProposedAndImportsUntouched) {
    struct Case {
        const char* what;
        const wchar_t* name;
        std::string file;
        int recordItem, fieldItem;
        const wchar_t* customField;
        bool utf8;
        std::vector<Entry> rows;  // sorted by name
        int noFax;
    } cases[] = {
        {"address-book export: header row, LF, labelled pairs",
         L"contacts.csv",
         "Name,Given Name,Family Name,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,"
         "Phone 2 - Type,Phone 2 - Value,Organization 1 - Name\n"
         "Priya Raman,Priya,Raman,* Work,priya@raman.example,Work Fax,+1 415 555 0199,Work,+1 415 555 0100,Raman\n"
         "Tom Lee,Tom,Lee,Other,tom@example.com,Mobile,+1 212 555 0123,,,\n"
         "Zo\xc3\xab Kraus,Zo\xc3\xab,Kraus,,,Home Fax,030 555 0001,,,\n",
         3,
         0,
         nullptr,
         true,
         {{L"Priya Raman", L"+1 415 555 0199", L"Raman", L"+1 415 555 0100", L"priya@raman.example", L""},
          {L"Zo\u00eb Kraus", L"030 555 0001", L"", L"", L"", L""}},
         1},
        {"spreadsheet: semicolons, CR, ANSI",
         L"list.csv",
         Ansi(L"Name;Fax;Company\rCaf\u00e9 Lumi\u00e8re;+33 1 555;Lumi\u00e8re SA\r"),
         0,
         2,
         L";",
         false,
         {{L"Caf\u00e9 Lumi\u00e8re", L"+33 1 555", L"Lumi\u00e8re SA", L"", L"", L""}},
         0},
        {"vCard 3.0",
         L"cards.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Yuki Nakamura\r\nORG:Nakamura\\, Inc.\r\nTEL;TYPE=WORK,FAX:+81 3 5555 "
         "0001\r\n"
         "X-NORVO-MAILBOX:123\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Fax\r\nEND:VCARD\r\n",
         1,
         0,
         nullptr,
         true,
         {{L"Yuki Nakamura", L"+81 3 5555 0001", L"Nakamura, Inc.", L"", L"", L"123"}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::wstring path = folder.File(c.name);
        nvtest::WriteFileBytes(path, c.file);
        int recordItem = -1, fieldItem = -1;
        bool utf8 = false;
        std::vector<PreviewRow> preview;
        std::wstring customField;
        const Shown shown = Run(CImportExportDlg::kImport, [&](HWND d) {
            SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
            Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
            recordItem = static_cast<int>(SendDlgItemMessageW(d, IDC_TRANSFER_RECORD_DELIM, CB_GETCURSEL, 0, 0));
            fieldItem = static_cast<int>(SendDlgItemMessageW(d, IDC_TRANSFER_FIELD_DELIM, CB_GETCURSEL, 0, 0));
            utf8 = SendDlgItemMessageW(d, IDC_TRANSFER_UTF8, BM_GETCHECK, 0, 0) == BST_CHECKED;
            if (Shows(GetDlgItem(d, IDC_TRANSFER_FIELD_CUSTOM)))
                customField = nvtest::WindowText(GetDlgItem(d, IDC_TRANSFER_FIELD_CUSTOM));
            preview = PreviewRows(d);
            // A card names its fields: delimiters and fields do not apply.
            const bool cards = std::wstring(c.name).find(L".vcf") != std::wstring::npos;
            for (int id : {IDC_TRANSFER_RECORD_DELIM, IDC_TRANSFER_FIELD_DELIM, IDC_TRANSFER_FIELDS})
                EXPECT_EQ(!cards, IsWindowEnabled(GetDlgItem(d, id)) != FALSE) << id;
        });
        EXPECT_EQ(IDOK, shown.result);
        EXPECT_EQ(c.recordItem, recordItem);
        EXPECT_EQ(c.fieldItem, fieldItem);
        EXPECT_EQ(std::wstring(c.customField ? c.customField : L""), customField);
        EXPECT_EQ(c.utf8, utf8);
        EXPECT_EQ(c.rows, Rows());
        // The rows the preview showed as added are the book.
        std::vector<Entry> shownAdded;
        for (const PreviewRow& row : preview)
            if (row.verdict.rfind(Text(IDS_PREVIEW_ADDED), 0) == 0)
                shownAdded.push_back(row.entry);  // maybe with its fax's kind
        std::sort(shownAdded.begin(), shownAdded.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        EXPECT_EQ(c.rows, shownAdded);
        if (c.noFax > 0) {
            ASSERT_EQ(shown.messages.size(), 1u);
            const std::wstring noFax =
                c.noFax == 1 ? Text(IDS_IMPORT_NO_FAX_ONE)
                             : CNvString::Formatted(Text(IDS_IMPORT_NO_FAX).c_str(), c.noFax).GetLpcwstr();
            EXPECT_NE(shown.messages[0].find(noFax), std::wstring::npos) << Utf8(shown.messages[0]);
        } else {
            EXPECT_TRUE(shown.messages.empty());
        }
    }
}

// The preview shows, before anything is written, what OK then does to each
// record, the book's say included (already there, also among the file's own
// earlier records; cut to the fields' limits); OK stores exactly the rows
// shown as added and counts the rest in the summary.
TEST_F(Transfer, PreviewShowsEachVerdictAndOkStoresExactlyThose) {
    Add({{L"Tom", L"1", L"", L"", L"", L""}});
    const std::wstring path = folder.File(L"people.csv");
    nvtest::WriteFileBytes(path,
                           "Name,Fax,Company,Mailbox\n"
                           "Anna,+1 555,Acme,12\n"
                           "Tom,1,,\n"
                           "Nobody,,,\n"
                           "Bad,555x,,\n"
                           ",555,,\n"
                           "ANNA,+1 555,,\n"
                           "A name longer than the thirty-one units of a name,556,,\n");
    std::vector<PreviewRow> preview;
    CImportExportDlg dialog;
    const Shown shown = Run(
        CImportExportDlg::kImport,
        [&](HWND d) {
            SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
            Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
            preview = PreviewRows(d);
        },
        IDYES, &dialog);
    EXPECT_EQ(IDOK, shown.result);
    const std::wstring added = Text(IDS_PREVIEW_ADDED), duplicate = Text(IDS_PREVIEW_DUPLICATE);
    const std::vector<std::pair<std::wstring, std::wstring>> want = {
        {L"Anna", added},
        {L"Tom", duplicate},
        {L"Nobody", Text(IDS_PREVIEW_NO_FAX)},
        {L"Bad", Invalid(IDS_PROBLEM_FAX_CHARACTER, L"x")},
        {L" ", Invalid(IDS_PROBLEM_NO_NAME)},  // first and last name joined, both empty
        {L"ANNA", duplicate},
        {L"A name longer than the thirty-o", added},
    };
    ASSERT_EQ(want.size(), preview.size());
    std::vector<Entry> shownAdded = {{L"Tom", L"1", L"", L"", L"", L""}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].first, preview[i].entry.name);
        EXPECT_EQ(want[i].second, preview[i].verdict);
        if (preview[i].verdict == added) shownAdded.push_back(preview[i].entry);
    }
    // The mailbox as the book gives it back.
    EXPECT_EQ((Entry{L"Anna", L"+1 555", L"Acme", L"", L"", L"012"}), preview[0].entry);
    std::sort(shownAdded.begin(), shownAdded.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    EXPECT_EQ(shownAdded, Rows());
    const auto& c = dialog.GetCounters();
    EXPECT_EQ(7, c.read);
    EXPECT_EQ(2, c.added);
    EXPECT_EQ(2, c.duplicates);
    EXPECT_EQ(2, c.invalid);
    EXPECT_EQ(1, c.noFax);
    ASSERT_EQ(1u, shown.messages.size());
    EXPECT_EQ(0u, shown.messages[0].find(CNvString::Formatted(Text(IDS_IMPORT_SUMMARY).c_str(), 5, 7).GetLpcwstr()))
        << Utf8(shown.messages[0]);
}

// "Update entries already in the book": each row's verdict in the preview
// is what OK then stores, all in the one change of the import, and the
// summary counts the updated entries apart. The numbers are international,
// so the user's dialing location does not matter.
TEST_F(Transfer, PreviewOfAnUpdateIsWhatOkStores) {
    Add({{L"Anna Berg", L"+49 (0)30 5557 1200", L"Norvo", L"", L"", L""},
         {L"Lena Kurz", L"+49 89 1", L"", L"", L"", L""},
         {L"Lena Kurz", L"+49 89 2", L"", L"", L"", L""},
         {L"Tom", L"+1 555 0100", L"", L"", L"", L""}});
    const std::string file =
        "Name,Fax,Company\n"
        "anna berg,+49 30 5557 1299,\n"  // the fax number changed; the company stays
        "Lena Kurz,+49 89 3,\n"          // neither Lena's number
        "Tom,+1 (555) 0100,\n"           // the number written differently
        "Mira,+49 221 9,Norvo\n";        // new
    std::vector<PreviewRow> before, preview;
    CImportExportDlg dialog;
    const Shown shown = Import(
        file,
        [&](HWND d) {
            Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
            before = PreviewRows(d);
            CheckDlgButton(d, IDC_TRANSFER_UPDATE, BST_CHECKED);
            Command(d, IDC_TRANSFER_UPDATE, BN_CLICKED);
            preview = PreviewRows(d);
        },
        &dialog);
    EXPECT_EQ(IDOK, shown.result);
    ASSERT_EQ(4u, before.size());
    EXPECT_EQ(Text(IDS_PREVIEW_ADDED), before[0].verdict) << "without the box, another Anna Berg";
    EXPECT_EQ(Text(IDS_PREVIEW_DUPLICATE), before[2].verdict) << "Tom's number, written differently";
    const std::vector<std::wstring> want = {
        CNvString::Formatted(Text(IDS_PREVIEW_WILL_CHANGE).c_str(), L"fax +49 (0)30 5557 1200 \u2192 +49 30 5557 1299")
            .GetLpcwstr(),
        CNvString::Formatted(Text(IDS_PREVIEW_AMBIGUOUS).c_str(), 2, L"Lena Kurz").GetLpcwstr(),
        Text(IDS_PREVIEW_UNCHANGED),
        Text(IDS_PREVIEW_ADDED),
    };
    ASSERT_EQ(want.size(), preview.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], preview[i].verdict) << i;
    const std::vector<Entry> stored = {
        {L"Anna Berg", L"+49 30 5557 1299", L"Norvo", L"", L"", L""},
        {L"Lena Kurz", L"+49 89 1", L"", L"", L"", L""},
        {L"Lena Kurz", L"+49 89 2", L"", L"", L"", L""},
        {L"Mira", L"+49 221 9", L"Norvo", L"", L"", L""},
        {L"Tom", L"+1 555 0100", L"", L"", L"", L""},
    };
    EXPECT_EQ(stored, Rows());
    const auto& c = dialog.GetCounters();
    EXPECT_EQ(4, c.read);
    EXPECT_EQ(1, c.added);
    EXPECT_EQ(1, c.updated);
    EXPECT_EQ(1, c.ambiguous);
    EXPECT_EQ(1, c.duplicates);
    const std::wstring summary = CNvString::Formatted(Text(IDS_IMPORT_UPDATED).c_str(), 1).GetLpcwstr() +
                                 std::wstring(L"\n\n") +
                                 CNvString::Formatted(Text(IDS_IMPORT_SUMMARY).c_str(), 2, 4).GetLpcwstr() + L"\n\n" +
                                 CNvString::Formatted(Text(IDS_IMPORT_AMBIGUOUS).c_str(), 1, 2).GetLpcwstr() +
                                 L"\n\n" + CNvString::Formatted(Text(IDS_IMPORT_DUPLICATES).c_str(), 1, 2).GetLpcwstr();
    EXPECT_EQ(std::vector<std::wstring>{summary}, shown.messages);

    // The same list again: nothing left to change.
    CImportExportDlg again;
    const Shown second = Import(
        file,
        [&](HWND d) {
            Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
            CheckDlgButton(d, IDC_TRANSFER_UPDATE, BST_CHECKED);
            Command(d, IDC_TRANSFER_UPDATE, BN_CLICKED);
        },
        &again);
    EXPECT_EQ(0, again.GetCounters().updated);
    EXPECT_EQ(0, again.GetCounters().added);
    EXPECT_EQ(3, again.GetCounters().duplicates);
    EXPECT_EQ(stored, Rows());
}

// The preview asks the book and leaves it as it was: cancelled after it,
// the book holds what it held, and a book with room for two says so for the
// third record.
TEST_F(Transfer, PreviewOfAFullBookChangesNothing) {
    std::vector<Entry> many;
    for (int i = 0; i < 998; ++i) many.push_back({L"Person " + std::to_wstring(i), L"1", L"", L"", L"", L""});
    Add(many);
    const std::vector<Entry> before = Rows();
    const std::wstring path = folder.File(L"three.csv");
    nvtest::WriteFileBytes(path, "A,1\r\nB,2\r\nC,3\r\n");
    std::vector<PreviewRow> preview;
    const Shown shown = Run(CImportExportDlg::kImport, [&](HWND d) {
        SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
        Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
        preview = PreviewRows(d);
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, shown.result);
    ASSERT_EQ(3u, preview.size());
    EXPECT_EQ(Text(IDS_PREVIEW_ADDED), preview[0].verdict);
    EXPECT_EQ(Text(IDS_PREVIEW_ADDED), preview[1].verdict);
    EXPECT_EQ(Text(IDS_PREVIEW_BOOK_FULL), preview[2].verdict);
    EXPECT_TRUE(shown.messages.empty());
    EXPECT_EQ(before, Rows());
}

// Each change of a setting shows its effect on the rows at once.
TEST_F(Transfer, PreviewFollowsEverySetting) {
    const std::wstring path = folder.File(L"semicolons.csv");
    nvtest::WriteFileBytes(path, "Zo\xc3\xab;555;Acme\r\nBob;556;\r\n");
    struct Step {
        const char* what;
        std::function<void(HWND)> change;
        std::wstring name, fax, organisation, verdict;  // of the first row
        std::size_t rows;
    };
    const std::wstring added = Text(IDS_PREVIEW_ADDED), noFax = Text(IDS_PREVIEW_NO_FAX);
    const Step steps[] = {
        {"file chosen: semicolons proposed",
         [&](HWND d) {
             SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
             Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
         },
         L"Zo\u00eb", L"555", L"Acme", added, 2},
        // Without a header row, a record without the delimiter stops the reading.
        {"comma chosen", [](HWND d) { ChooseFieldDelimiter(d, 0); }, L"Zo\u00eb;555;Acme", L"", L"",
         Invalid(IDS_PROBLEM_NO_DELIMITER), 1},
        {"semicolon typed",
         [](HWND d) {
             ChooseFieldDelimiter(d, 2);
             HWND edit = GetDlgItem(d, IDC_TRANSFER_FIELD_CUSTOM);
             SetWindowTextW(edit, L"");
             SendMessageW(edit, WM_CHAR, L';', 0);  // before the edit is left
         },
         L"Zo\u00eb", L"555", L"Acme", added, 2},
        {"fax number unticked", [](HWND d) { ToggleField(d, IDS_FIELD_FAX); }, L"Zo\u00eb", L"", L"555", noFax, 2},
        {"fax number ticked again, moved below the organisation",
         [](HWND d) {
             ToggleField(d, IDS_FIELD_FAX);
             Command(d, IDC_TRANSFER_DOWN);
         },
         L"Zo\u00eb", L"Acme", L"555", Invalid(IDS_PROBLEM_FAX_CHARACTER, L"A"), 2},
        {"moved back, ANSI chosen",
         [](HWND d) {
             Command(d, IDC_TRANSFER_UP);
             ToggleUtf8(d);
         },
         L"Zo\u00c3\u00ab", L"555", L"Acme", added, 2},
        {"another name typed", [](HWND d) { SetDlgItemTextW(d, IDC_TRANSFER_FILE, L"C:\\nowhere.csv"); }, L"", L"", L"",
         L"", 0},
    };
    Run(CImportExportDlg::kImport, [&](HWND d) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.change(d);
            const std::vector<PreviewRow> rows = PreviewRows(d);
            if (s.verdict.empty()) {
                EXPECT_TRUE(rows.empty());
                continue;
            }
            ASSERT_EQ(s.rows, rows.size());
            EXPECT_EQ(s.name, rows[0].entry.name);
            EXPECT_EQ(s.fax, rows[0].entry.fax);
            EXPECT_EQ(s.organisation, rows[0].entry.organisation);
            EXPECT_EQ(s.verdict, rows[0].verdict);
        }
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
}

// The program's own files read back to the same book with nothing touched:
// delimited text with its header row (asked for in the export) and vCards
// (one card per entry, groups left out, every value in it).
TEST_F(Transfer, OwnExportsReadBackToTheSameBook) {
    Add({{L"Smith, John", L"555 1234", L"Acme \"Tools\"", L"030 1", L"j@x.org", L"123"},
         {L"\u05e9\u05e8\u05d4", L"+972 3 555", L"", L"", L"", L""},
         {L"Zo\u00eb; K\u00fcrz", L"1", L"Caf\u00e9", L"", L"zoe@example.com", L"7"},
         // Edge blanks, commas (dialling pauses in a fax number), semicolons
         // and backslashes.
         {L" Edge, A; B\\ ", L"*31#,,555 1234 ", L" Org; x, y\\ ", L" 1,2;3\\n ", L" a,b@x.org ", L""},
         {L"Sales", L"", L"", L"", L"", L""}});
    const std::vector<Entry> entries = EntriesOf(Rows());
    ASSERT_EQ(4u, entries.size());
    struct Case {
        const wchar_t* name;
        std::string starts;  // the file's first bytes
        int count;           // of `marker` in the file
        std::string marker;
    } cases[] = {
        {L"own.csv", "Name,Fax number,Organization,Phone Number,E-mail Address,Mailbox\r\n", 5, "\r\n"},
        {L"own.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\n", 4, "BEGIN:VCARD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        const std::wstring path = folder.File(c.name);
        const Shown out = Run(CImportExportDlg::kExport, [&](HWND d) {
            SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
            CheckDlgButton(d, IDC_TRANSFER_HEADER, BST_CHECKED);
        });
        EXPECT_EQ(IDOK, out.result);
        const std::string bytes = ReadBytes(path);
        EXPECT_EQ(c.starts, bytes.substr(0, c.starts.size()));
        int count = 0;
        for (std::size_t at = bytes.find(c.marker); at != std::string::npos; at = bytes.find(c.marker, at + 1)) ++count;
        EXPECT_EQ(c.count, count);

        books.model->Close();
        ASSERT_TRUE(model->Create(folder.File((std::wstring(L"back-") + c.name + L".xpb").c_str()).c_str()));
        const Shown in = Run(CImportExportDlg::kImport, [&](HWND d) {
            SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
            Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
        });
        EXPECT_EQ(IDOK, in.result);
        EXPECT_TRUE(in.messages.empty());
        EXPECT_EQ(entries, Rows());
        // The next case exports the first book again.
        books.model->Close();
        ASSERT_TRUE(model->Open(folder.File(L"book.xpb").c_str(), false));
        model->Refresh(true);
    }
}

// Import shows its preview beside the settings; export has none, and is
// narrowed to its settings, which stay whole inside it in both directions
// (a mirrored dialog lays them out from its right edge).
TEST_F(Transfer, EachModeShowsItsOwnControlsInsideTheDialog) {
    struct Case {
        const char* what;
        CImportExportDlg::TransferMode mode;
        const wchar_t* language;
    } cases[] = {
        {"import", CImportExportDlg::kImport, L"ENU"},
        {"export", CImportExportDlg::kExport, L"ENU"},
        {"import, mirrored", CImportExportDlg::kImport, L"HEB"},
        {"export, mirrored", CImportExportDlg::kExport, L"HEB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nvtest::ScopedLanguage language(c.language);
        const bool import = c.mode == CImportExportDlg::kImport;
        CImportExportDlg dialog;
        Run(
            c.mode,
            [&](HWND d) {
                EXPECT_EQ(c.language == std::wstring(L"HEB"), (GetWindowLongW(d, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0);
                // A path reads left to right in both directions.
                EXPECT_EQ(0, GetWindowLongW(GetDlgItem(d, IDC_TRANSFER_FILE), GWL_EXSTYLE) &
                                 (WS_EX_LAYOUTRTL | WS_EX_RTLREADING | WS_EX_RIGHT));
                EXPECT_EQ(import, Shows(GetDlgItem(d, IDC_TRANSFER_PREVIEW)) != FALSE);
                EXPECT_EQ(import, Shows(GetDlgItem(d, IDC_TRANSFER_PREVIEW_LABEL)) != FALSE);
                EXPECT_TRUE(Shows(GetDlgItem(d, IDC_TRANSFER_HEADER)));
                EXPECT_EQ(import, Shows(GetDlgItem(d, IDC_TRANSFER_UPDATE)) != FALSE);
                EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(d, IDC_TRANSFER_UPDATE));
                EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(d, IDC_TRANSFER_HEADER));
                RECT client{};
                GetClientRect(d, &client);
                MapWindowPoints(d, nullptr, reinterpret_cast<POINT*>(&client), 2);
                if (client.left > client.right) std::swap(client.left, client.right);
                RECT preview{}, fields{}, used{};
                GetWindowRect(GetDlgItem(d, IDC_TRANSFER_PREVIEW), &preview);
                GetWindowRect(GetDlgItem(d, IDC_TRANSFER_FIELDS), &fields);
                for (int id : {IDC_TRANSFER_FILE, IDC_TRANSFER_BROWSE, IDC_TRANSFER_FIELDS, IDC_TRANSFER_UP,
                               IDC_TRANSFER_UTF8, IDC_TRANSFER_HEADER, IDC_TRANSFER_UPDATE, IDC_TRANSFER_NOTE, IDOK,
                               IDCANCEL, IDC_TRANSFER_HELP, IDC_TRANSFER_PREVIEW}) {
                    HWND control = GetDlgItem(d, id);
                    if (!Shows(control)) continue;
                    RECT r{};
                    GetWindowRect(control, &r);
                    RECT inside{};
                    IntersectRect(&inside, &r, &client);
                    EXPECT_TRUE(EqualRect(&inside, &r)) << "control " << id << " is cut";
                    UnionRect(&used, &used, &r);
                    RECT overlap{};
                    for (int other : {IDC_TRANSFER_HEADER, IDC_TRANSFER_UPDATE, IDC_TRANSFER_NOTE})
                        if (other != id && Shows(GetDlgItem(d, other))) {
                            RECT o{};
                            GetWindowRect(GetDlgItem(d, other), &o);
                            EXPECT_FALSE(IntersectRect(&overlap, &r, &o)) << "controls " << id << " and " << other;
                        }
                    if (id != IDC_TRANSFER_PREVIEW && import)
                        EXPECT_FALSE(IntersectRect(&overlap, &r, &preview)) << "control " << id << " under the preview";
                }
                // The Tab key reaches the mode's own control between the
                // settings and the buttons.
                std::vector<int> order;
                HWND first = GetDlgItem(d, IDC_TRANSFER_FILE);
                for (HWND at = first; at && order.size() < 40;) {
                    order.push_back(GetDlgCtrlID(at));
                    at = GetNextDlgTabItem(d, at, FALSE);
                    if (at == first) break;
                }
                const auto place = [&](int id) {
                    return static_cast<int>(std::find(order.begin(), order.end(), id) - order.begin());
                };
                EXPECT_LT(place(IDC_TRANSFER_UTF8), place(IDC_TRANSFER_HEADER));
                EXPECT_LT(place(IDC_TRANSFER_HEADER), place(IDOK));
                if (import) EXPECT_LT(place(IDC_TRANSFER_PREVIEW), place(IDOK));
                if (import) EXPECT_LT(place(IDC_TRANSFER_HEADER), place(IDC_TRANSFER_UPDATE));
                if (import) EXPECT_LT(place(IDC_TRANSFER_UPDATE), place(IDOK));
                if (!import) EXPECT_EQ(static_cast<int>(order.size()), place(IDC_TRANSFER_UPDATE));
                // Every access key the dialog's texts give is its own; the
                // update box has one.
                std::vector<wchar_t> keys;
                for (HWND at = GetWindow(d, GW_CHILD); at; at = GetWindow(at, GW_HWNDNEXT)) {
                    if (!Shows(at)) continue;
                    wchar_t text[256] = {};
                    GetWindowTextW(at, text, 256);
                    const std::wstring t = text;
                    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
                        if (t[i] != L'&') continue;
                        if (t[i + 1] == L'&') {
                            ++i;
                            continue;
                        }
                        const wchar_t key = static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(t[i + 1])))));
                        EXPECT_EQ(keys.end(), std::find(keys.begin(), keys.end(), key)) << "access key shared";
                        keys.push_back(key);
                        if (GetDlgCtrlID(at) == IDC_TRANSFER_UPDATE) EXPECT_NE(0, key);
                    }
                }
                if (import) {
                    wchar_t text[256] = {};
                    GetDlgItemTextW(d, IDC_TRANSFER_UPDATE, text, 256);
                    EXPECT_NE(nullptr, wcschr(text, L'&')) << "the update box has an access key";
                }
                EXPECT_LT(place(IDOK), static_cast<int>(order.size()));
                if (!import) EXPECT_EQ(static_cast<int>(order.size()), place(IDC_TRANSFER_PREVIEW));
                // No empty half of a dialog beside the controls.
                EXPECT_LT((client.right - client.left) - (used.right - used.left), fields.right - fields.left);
                PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
            },
            IDYES, &dialog);
    }
}

// A contact with several fax numbers: the preview says which kind became
// the entry's (business before other before home).
TEST_F(Transfer, PreviewNamesTheFaxNumberTaken) {
    const std::wstring path = folder.File(L"faxes.csv");
    nvtest::WriteFileBytes(path,
                           "Name,Home Fax,Business Fax,Other Fax\r\n"
                           "Ann,1,2,3\r\nBen,1,,3\r\nCid,1,,\r\n");
    std::vector<PreviewRow> preview;
    Run(CImportExportDlg::kImport, [&](HWND d) {
        SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
        Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
        preview = PreviewRows(d);
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    const std::wstring added = Text(IDS_PREVIEW_ADDED);
    const struct {
        const wchar_t* fax;
        UINT source;
    } want[] = {{L"2", IDS_PREVIEW_FAX_BUSINESS}, {L"3", IDS_PREVIEW_FAX_OTHER}, {L"1", IDS_PREVIEW_FAX_HOME}};
    ASSERT_EQ(std::size(want), preview.size());
    for (std::size_t i = 0; i < preview.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].fax, preview[i].entry.fax);
        EXPECT_EQ(CNvString::Formatted(Text(want[i].source).c_str(), added.c_str()).GetLpcwstr(), preview[i].verdict);
    }
}

// A custom delimiter's edit emptied gives the box its first item back, and
// the delimiter follows: a comma between fields, a carriage return after a
// record, not what was typed before.
TEST_F(Transfer, EmptiedCustomEditsGiveTheFirstDelimitersBack) {
    Add({{L"Anna", L"1", L"", L"", L"", L""}});
    const std::wstring path = folder.File(L"out.csv");
    const Shown shown = Run(CImportExportDlg::kExport, [&](HWND d) {
        SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
        for (UINT f : {IDS_FIELD_ORGANISATION, IDS_COL_PHONE, IDS_COL_EMAIL, IDS_FIELD_MAILBOX}) ToggleField(d, f);
        ChooseFieldDelimiter(d, 2, L";");
        ChooseRecordDelimiter(d, 4, L"|");
        for (int edit : {IDC_TRANSFER_FIELD_CUSTOM, IDC_TRANSFER_RECORD_CUSTOM}) {
            SetDlgItemTextW(d, edit, L"");
            Command(d, edit, EN_KILLFOCUS);
        }
    });
    EXPECT_EQ(IDOK, shown.result);
    EXPECT_TRUE(shown.messages.empty());
    EXPECT_EQ("Anna,1\r", ReadBytes(path));
}

// The export's file gets ".csv" unless its name ends in it, in any case; a
// name ending in a full stop gets only "csv".
TEST_F(Transfer, ExportNamesTheFileWithTheCsvExtension) {
    Add({{L"Anna", L"1", L"", L"", L"", L""}});
    struct Case {
        const wchar_t* typed;
        const wchar_t* written;
    } cases[] = {
        {L"list.", L"list.csv"},
        {L"LIST.CSV", L"LIST.CSV"},
        {L"list.Csv", L"list.Csv"},
        {L"list.txt", L"list.txt.csv"},
        {L"list.csv.txt", L"list.csv.txt.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.typed));
        const std::wstring written = folder.File(c.written);
        const Shown shown = Run(CImportExportDlg::kExport,
                                [&](HWND d) { SetDlgItemTextW(d, IDC_TRANSFER_FILE, folder.File(c.typed).c_str()); });
        EXPECT_EQ(IDOK, shown.result);
        EXPECT_TRUE(shown.messages.empty());
        EXPECT_EQ("Anna,1,,,,\r\n", ReadBytes(written));
        EXPECT_EQ(2, FileCount(folder)) << "the book and the one file";
        DeleteFileW(written.c_str());
    }
}

// A read-only file is not replaced: the user is told with its name, and the
// dialog stays for another name.
TEST_F(Transfer, ExportToAReadOnlyFileIsRefusedWithItsName) {
    Add({{L"Anna", L"1", L"", L"", L"", L""}});
    const std::wstring path = folder.File(L"list.csv");
    nvtest::WriteFileBytes(path, "old");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_NE(0u, GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    const Shown shown = Run(
        CImportExportDlg::kExport, [&](HWND d) { SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str()); }, IDYES);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(IDCANCEL, shown.result);
    EXPECT_EQ(std::vector<std::wstring>{Text(IDS_LABEL_FILE_NAME) + L" " + path + L"\n" + Text(IDS_TARGET_READONLY)},
              shown.messages);
    EXPECT_EQ("old", ReadBytes(path));
    EXPECT_EQ(2, FileCount(folder)) << "no temporary file left";
}

// Browse in export mode names the file and leaves the UTF-8 box, and the
// encoding it stands for, as the user set them, whatever the chosen file
// holds; in import mode the box shows what the chosen file holds.
TEST_F(Transfer, BrowseLeavesTheExportsEncodingAndProposesTheImports) {
    const std::wstring name = L"Ren\u00e9";
    struct Case {
        const char* what;
        CImportExportDlg::TransferMode mode;
        bool untick;
        const char* existing;  // the chosen file's bytes before, or none
        bool ticked;           // the box after Browse
        std::string written;   // export: the file afterwards
    } cases[] = {
        {"export, box unticked, new file", CImportExportDlg::kExport, true, nullptr, false, Ansi(name) + ",1,,,,\r\n"},
        {"export, box ticked, a file in ANSI", CImportExportDlg::kExport, false, "Ren\xe9,9\r\n", true,
         Utf8(name) + ",1,,,,\r\n"},
        {"import, box ticked, a file in ANSI", CImportExportDlg::kImport, false, "Ren\xe9,1\r\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.mode == CImportExportDlg::kExport) Add({{name, L"1", L"", L"", L"", L""}});
        const std::wstring path = folder.File(L"chosen.csv");
        DeleteFileW(path.c_str());
        if (c.existing) nvtest::WriteFileBytes(path, c.existing);
        nvtest::DialogAnswerer answerer;
        answerer.Ignore(host.hwnd());
        // Whatever asks later (the question before a file is replaced) is
        // answered Yes.
        answerer.SetDefault(
            [](HWND window) { nvtest::DialogAnswerer::Press(GetDlgItem(window, IDYES) ? IDYES : IDCANCEL)(window); });
        bool ticked = !c.ticked;
        std::wstring named;
        answerer.Queue([&](HWND d) {
            if (c.untick) ToggleUtf8(d);
            Command(d, IDC_TRANSFER_BROWSE);  // the file dialog gets the next answer
            ticked = SendDlgItemMessageW(d, IDC_TRANSFER_UTF8, BM_GETCHECK, 0, 0) == BST_CHECKED;
            named = nvtest::WindowText(GetDlgItem(d, IDC_TRANSFER_FILE));
            PostMessageW(d, WM_COMMAND, IDOK, 0);
        });
        answerer.Queue(nvtest::DialogAnswerer::ChooseFile(path));
        CImportExportDlg dialog;
        dialog.SetPhonebook(model.get());
        dialog.SetMode(c.mode);
        EXPECT_EQ(IDOK, dialog.DoModal(host.hwnd()));
        EXPECT_EQ(0u, answerer.pending());
        EXPECT_EQ(path, named);
        EXPECT_EQ(c.ticked, ticked);
        if (c.mode == CImportExportDlg::kExport) {
            EXPECT_EQ(c.written, ReadBytes(path));
        } else {
            EXPECT_EQ((std::vector<Entry>{{name, L"1", L"", L"", L"", L""}}), Rows());
        }
    }
}

namespace {

// The server end of a pipe that gives `bytes` and then closes, so the
// reader gets them and then a read error, as from a file on a network drive
// that went away during the import. Each of `opens` opens (the dialog's
// look at the file, its preview, the import) gets the same.
class BreakingPipe {
public:
    BreakingPipe(const std::wstring& name, std::string bytes, int opens = 3) : m_name(name), m_bytes(std::move(bytes)) {
        for (int i = 0; i < opens; ++i) {
            Instance& at = m_instances.emplace_back();
            at.owner = this;
            at.pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, opens, 64 * 1024,
                                       64 * 1024, 0, nullptr);
        }
        for (Instance& at : m_instances)
            if (at.pipe != INVALID_HANDLE_VALUE)
                at.thread = CreateThread(nullptr, 0, &BreakingPipe::Serve, &at, 0, nullptr);
    }
    ~BreakingPipe() {
        for (Instance& at : m_instances) {
            if (!at.thread) continue;
            // Not opened by the import: connect here, so the server ends.
            if (WaitForSingleObject(at.thread, 0) == WAIT_TIMEOUT) {
                HANDLE client = CreateFileW(m_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
            }
        }
        for (Instance& at : m_instances) {
            if (!at.thread) continue;
            WaitForSingleObject(at.thread, 10000);
            CloseHandle(at.thread);
        }
    }
    bool ready() const {
        for (const Instance& at : m_instances)
            if (!at.thread) return false;
        return !m_instances.empty();
    }

private:
    struct Instance {
        BreakingPipe* owner = nullptr;
        HANDLE pipe = INVALID_HANDLE_VALUE;
        HANDLE thread = nullptr;
    };
    static DWORD WINAPI Serve(void* parameter) {
        auto* at = static_cast<Instance*>(parameter);
        if (ConnectNamedPipe(at->pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            DWORD written = 0;
            const std::string& bytes = at->owner->m_bytes;
            WriteFile(at->pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        }
        CloseHandle(at->pipe);
        return 0;
    }

    std::wstring m_name;
    std::string m_bytes;
    std::vector<Instance> m_instances;
};

}  // namespace

// A record longer than the reader takes is one record not imported, among
// those around it; a read error adds nothing and names the file with the
// system's reason.
TEST_F(Transfer, OverlongRecordsAndReadErrorsAreCountedAndTold) {
    {
        CImportExportDlg dialog;
        const Shown shown = Import("Anna,1\r\n" + std::string(70000, 'x') + ",2\r\nBen,3\r\n", NameAndFaxOnly, &dialog);
        EXPECT_EQ(IDOK, shown.result);
        const auto& c = dialog.GetCounters();
        EXPECT_EQ(3, c.read);
        EXPECT_EQ(2, c.added);
        EXPECT_EQ(1, c.invalid);
        const CNvString expected = CNvString::Formatted(Text(IDS_IMPORT_SUMMARY).c_str(), 1, 3) + L"\n\n" +
                                   CNvString::Formatted(Text(IDS_IMPORT_INVALID).c_str(), 1, 1);
        EXPECT_EQ(std::vector<std::wstring>{expected.GetLpcwstr()}, shown.messages);
        EXPECT_EQ(2u, Rows().size());
    }
    TearDown();
    SetUp();
    // The pipe gives more than the proposal reads, then breaks: the file is
    // one change, so nothing of it is added; the user is told the file's
    // name and the system's reason, and the dialog stays for another try.
    wchar_t name[64];
    swprintf(name, 64, L"\\\\.\\pipe\\nvimport-%lu", GetCurrentProcessId());
    std::string rows;
    for (int i = 0; rows.size() < 70000; ++i)
        rows +=
            "Person " + std::to_string(i) + "," + std::to_string(i) + ",An organisation that fills the first block\r\n";
    BreakingPipe pipe(name, rows);
    ASSERT_TRUE(pipe.ready());
    CImportExportDlg dialog;
    const Shown shown = Run(
        CImportExportDlg::kImport, [&](HWND d) { SetDlgItemTextW(d, IDC_TRANSFER_FILE, name); }, IDYES, &dialog);
    EXPECT_EQ(IDCANCEL, shown.result) << "the dialog stayed open after the message";
    EXPECT_GT(dialog.GetCounters().read, 0);
    EXPECT_EQ(0, dialog.GetCounters().added);
    EXPECT_TRUE(Rows().empty()) << "nothing of the file is added";
    const std::wstring told = CNvString::Formatted(Text(IDS_IMPORT_NOT_READ).c_str(), name, L"\x01").GetLpcwstr();
    const std::wstring before = told.substr(0, told.find(L'\x01'));
    const std::wstring after = told.substr(told.find(L'\x01') + 1);
    ASSERT_EQ(1u, shown.messages.size());
    const std::wstring& message = shown.messages[0];
    ASSERT_GT(message.size(), before.size() + after.size()) << Utf8(message);
    EXPECT_EQ(before, message.substr(0, before.size())) << Utf8(message);
    EXPECT_EQ(after, message.substr(message.size() - after.size())) << Utf8(message);
}

// Rows are told apart by their kind, not their text: an entry named like a
// group and one whose fax number another program wrote are exported; a
// group is not.
TEST_F(Transfer, ExportWritesEveryEntryAndNoGroupWhateverTheirNames) {
    for (const std::vector<std::wstring>& texts : std::vector<std::vector<std::wstring>>{
             {L"[Bob]", L"2"}, {L"Bad", L"555.1234", L"Acme"}, {L"Sales", L""}, {L"Ann", L"1"}})
        ASSERT_EQ(0, nvtest::StoreAsIs(*model, texts));
    model->Refresh(true);
    ASSERT_EQ(4u, Rows().size());
    const std::wstring path = folder.File(L"out.csv");
    const Shown shown =
        Run(CImportExportDlg::kExport, [&](HWND d) { SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str()); });
    EXPECT_EQ(IDOK, shown.result);
    EXPECT_TRUE(shown.messages.empty());
    EXPECT_EQ("Ann,1,,,,\r\nBad,555.1234,Acme,,,\r\n[Bob],2,,,,\r\n", ReadBytes(path));
}

namespace {

// Lets the dialog's own messages (its timers) run for a while.
void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

}  // namespace

// A name typed and confirmed at once (Enter, or OK clicked, before the box is
// left) is looked at before it is imported, as leaving the box does; the
// preview follows a name typed after a short pause; a name that could not
// be opened is looked at again once the file is there.
TEST_F(Transfer, TypedNameIsLookedAtBeforeOkAndAsTyped) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<Entry> rows;
    } cases[] = {
        {"header row", "Name,Phone,Fax\r\nAnn,111,222\r\n", {{L"Ann", L"222", L"", L"111", L"", L""}}},
        {"LF and semicolons",
         "Ann;5;Acme\nBen;6;\n",
         {{L"Ann", L"5", L"Acme", L"", L"", L""}, {L"Ben", L"6", L"", L"", L"", L""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const Shown shown = Import(c.file);  // the name typed, then OK at once
        EXPECT_EQ(IDOK, shown.result);
        for (const std::wstring& m : shown.messages) ADD_FAILURE() << "shown: " << Utf8(m);
        EXPECT_EQ(c.rows, Rows());
    }

    const std::wstring path = folder.File(L"later.csv");
    std::size_t typed = 0, lookedAgain = 0;
    std::wstring delimiter;
    Run(CImportExportDlg::kImport, [&](HWND d) {
        // Not there yet: nothing to show, and leaving the box changes nothing.
        SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
        Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
        nvtest::WriteFileBytes(path, "Ann;5\r\nBen;6\r\n");
        Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
        lookedAgain = PreviewRows(d).size();
        delimiter = nvtest::WindowText(GetDlgItem(d, IDC_TRANSFER_FIELD_CUSTOM));
        // Typed, not left: the preview after the pause.
        SetDlgItemTextW(d, IDC_TRANSFER_FILE, L"");
        SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
        PumpFor(1000);
        typed = PreviewRows(d).size();
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(2u, lookedAgain);
    EXPECT_EQ(L";", delimiter);
    EXPECT_EQ(2u, typed);
}

// The header-row box is shown on import and followed both ways, and the
// fields list's ticks decide what is imported from a header's columns.
TEST_F(Transfer, HeaderRowBoxAndTicksDecideTheColumns) {
    const std::wstring path = folder.File(L"company.csv");
    nvtest::WriteFileBytes(path, "Name,Company,Fax\r\nAnn,Acme,1\r\n");
    struct Step {
        const char* what;
        std::function<void(HWND)> change;
        bool header;
        std::wstring name, organisation;  // of the first row
    };
    const Step steps[] = {
        {"file chosen",
         [&](HWND d) {
             SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
             Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
         },
         true, L"Ann", L"Acme"},
        {"organisation unticked", [](HWND d) { ToggleField(d, IDS_FIELD_ORGANISATION); }, true, L"Ann", L""},
        {"header row unticked",
         [](HWND d) {
             CheckDlgButton(d, IDC_TRANSFER_HEADER, BST_UNCHECKED);
             Command(d, IDC_TRANSFER_HEADER);
         },
         false, L"Name", L""},
        {"header row ticked again: its columns ticked",
         [](HWND d) {
             CheckDlgButton(d, IDC_TRANSFER_HEADER, BST_CHECKED);
             Command(d, IDC_TRANSFER_HEADER);
         },
         true, L"Ann", L"Acme"},
        {"organisation unticked for OK", [](HWND d) { ToggleField(d, IDS_FIELD_ORGANISATION); }, true, L"Ann", L""},
    };
    const Shown shown = Run(CImportExportDlg::kImport, [&](HWND d) {
        EXPECT_TRUE(Shows(GetDlgItem(d, IDC_TRANSFER_HEADER)));
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.change(d);
            EXPECT_EQ(s.header, IsDlgButtonChecked(d, IDC_TRANSFER_HEADER) == BST_CHECKED);
            const std::vector<PreviewRow> rows = PreviewRows(d);
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(s.name, rows[0].entry.name);
            EXPECT_EQ(s.organisation, rows[0].entry.organisation);
        }
    });
    EXPECT_EQ(IDOK, shown.result);
    EXPECT_EQ((std::vector<Entry>{{L"Ann", L"1", L"", L"", L"", L""}}), Rows());

    // A header the proposal missed (a value of digits in it) is set right
    // with the box; a first record with a number is a contact.
    TearDown();
    SetUp();
    const std::wstring missed = folder.File(L"missed.csv");
    nvtest::WriteFileBytes(missed, "Name,Fax,2024\r\nAnn,1,x\r\n");
    const std::wstring contact = folder.File(L"contact.csv");
    nvtest::WriteFileBytes(contact, "Fax,+49 30 555 0100,Firma\r\n");
    bool contactHeader = true;
    const Shown set = Run(CImportExportDlg::kImport, [&](HWND d) {
        SetDlgItemTextW(d, IDC_TRANSFER_FILE, contact.c_str());
        Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
        contactHeader = IsDlgButtonChecked(d, IDC_TRANSFER_HEADER) == BST_CHECKED;
        SetDlgItemTextW(d, IDC_TRANSFER_FILE, missed.c_str());
        Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
        EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(d, IDC_TRANSFER_HEADER));
        CheckDlgButton(d, IDC_TRANSFER_HEADER, BST_CHECKED);
        Command(d, IDC_TRANSFER_HEADER);
    });
    EXPECT_FALSE(contactHeader);
    EXPECT_EQ(IDOK, set.result);
    EXPECT_EQ((std::vector<Entry>{{L"Ann", L"1", L"", L"", L"", L""}}), Rows());
}

// Files whose text the import used to change: an ASCII start with a
// Windows-1252 letter past the first 64 KB; cards other programs write (a
// fold inside a character, a missing END, PREF ranks, a company's card);
// and bytes that are no text in the encoding decided, which are refused and
// told rather than stored changed.
TEST_F(Transfer, ImportStoresTheFilesTextOrRefusesIt) {
    std::string ascii;
    for (int i = 0; ascii.size() < 70000; ++i)
        ascii += "Person " + std::to_string(i) + "," + std::to_string(i) +
                 ",An organisation with a long name that fills the first block of the file\r\n";
    struct Case {
        const char* what;
        const wchar_t* name;
        std::string file;
        std::vector<std::wstring> names;  // of the entries not named Person
        int undecodable;
    } cases[] = {
        {"ANSI past the first 64 KB", L"late.csv", ascii + Ansi(L"M\u00fcller,2\r\n"), {L"M\u00fcller"}, 0},
        {"UTF-8, then a byte that is none",
         L"broken.csv",
         "Zo\xc3\xab,1\r\n" + ascii +
             "M\xfc"
             "ller,2\r\n",
         {L"Zo\u00eb"},
         1},
        {"cards",
         L"cards.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xc3\r\n \x85sa\r\nTEL;TYPE=FAX:1\r\n"
         "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nFN:\r\nORG:Acme\r\nTEL;TYPE=fax:2\r\n"
         "EMAIL;PREF=2:b@acme.example\r\nEMAIL;PREF=1:a@acme.example\r\nEND:VCARD\r\n",
         {L"Acme", L"\u00c5sa"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::wstring path = folder.File(c.name);
        nvtest::WriteFileBytes(path, c.file);
        CImportExportDlg dialog;
        const Shown shown = Run(
            CImportExportDlg::kImport,
            [&](HWND d) {
                SetDlgItemTextW(d, IDC_TRANSFER_FILE, path.c_str());
                Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
            },
            IDYES, &dialog);
        EXPECT_EQ(IDOK, shown.result);
        std::vector<std::wstring> names;
        for (const Entry& e : Rows())
            if (e.name.rfind(L"Person", 0) != 0) names.push_back(e.name);
        EXPECT_EQ(c.names, names);
        EXPECT_EQ(c.undecodable, dialog.GetCounters().undecodable);
        if (c.undecodable) {
            ASSERT_EQ(1u, shown.messages.size());
            const std::wstring told =
                CNvString::Formatted(Text(IDS_IMPORT_UNDECODABLE).c_str(), c.undecodable).GetLpcwstr();
            EXPECT_NE(std::wstring::npos, shown.messages[0].find(told)) << Utf8(shown.messages[0]);
        } else {
            for (const std::wstring& m : shown.messages) ADD_FAILURE() << "shown: " << Utf8(m);
        }
    }
    const std::vector<Entry> rows = Rows();
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(L"a@acme.example", rows[0].email);
}

// Every sentence of the summary is true of its counters: with a contact
// left out for want of a fax number, the others are not all duplicates.
TEST_F(Transfer, SummarySaysOnlyWhatIsSo) {
    Add({{L"Tom", L"1", L"", L"", L"", L""}, {L"Tim", L"2", L"", L"", L"", L""}});
    CImportExportDlg dialog;
    const Shown shown = Import("Bad,555x\r\nTom,1\r\nTim,2\r\nNobody,\r\nNew,3\r\n", NameAndFaxOnly, &dialog);
    EXPECT_EQ(IDOK, shown.result);
    const std::wstring expected = CNvString::Formatted(Text(IDS_IMPORT_SUMMARY).c_str(), 4, 5).GetLpcwstr() +
                                  std::wstring(L"\n\n") +
                                  CNvString::Formatted(Text(IDS_IMPORT_INVALID).c_str(), 1, 4).GetLpcwstr() + L"\n\n" +
                                  CNvString::Formatted(Text(IDS_IMPORT_DUPLICATES).c_str(), 2, 4).GetLpcwstr() +
                                  L"\n\n" + Text(IDS_IMPORT_NO_FAX_ONE);
    EXPECT_EQ(std::vector<std::wstring>{expected}, shown.messages);
}

// --- the same transfers through both front ends --------------------------------

namespace {

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

nvtest::ProgramRun Nvpb(const nvtest::TempFolder& folder, const std::wstring& arguments) {
    return nvtest::RunProgram(ProgramFolder() + L"nvpb.exe", arguments, folder);
}

std::wstring Quoted(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

// The counters nvpb's import tells: "FILE: 3 read, 1 added, 0 already in
// the book, 0 no fax number, 0 invalid, 2 book full"; on a record that
// stopped it, "record N has no field delimiter".
CImportExportDlg::Counters CountersOf(const std::string& out, const std::string& err) {
    CImportExportDlg::Counters c;
    const std::size_t at = out.rfind(": ");
    if (at != std::string::npos)
        sscanf(out.c_str() + at + 2, "%d read, %d added, %d already in the book, %d no fax number, %d invalid, %d book",
               &c.read, &c.added, &c.duplicates, &c.noFax, &c.invalid, &c.refused);
    const std::size_t stop = err.find(": record ");
    if (stop != std::string::npos) c.stoppedAtRecord = std::strtoul(err.c_str() + stop + 9, nullptr, 10);
    return c;
}

std::string Counted(const CImportExportDlg::Counters& c) {
    return std::to_string(c.read) + " read, " + std::to_string(c.added) + " added, " + std::to_string(c.duplicates) +
           " duplicates, " + std::to_string(c.noFax) + " no fax, " + std::to_string(c.invalid) + " invalid, " +
           std::to_string(c.refused) + " refused, stopped at " + std::to_string(c.stoppedAtRecord);
}

}  // namespace

// One table of transfers, each run through the import/export dialog on one
// copy of a book and through nvpb.exe on another: both give the same book,
// the same counters and the same file bytes.
TEST_F(Transfer, BothFrontEndsGiveTheSameBookCountersAndBytes) {
    // Run again where the system's code page is UTF-8 (see
    // run-with-utf8-code-page), which must hold there.
    if (const char* expected = std::getenv("NV_EXPECT_ACP")) ASSERT_EQ(std::strtoul(expected, nullptr, 10), GetACP());
    const std::wstring zoe = L"Zo\u00eb";
    struct Case {
        const char* what;
        int filler;  // entries in the book before, besides Zoë
        bool import;
        const wchar_t* file;
        std::string bytes;  // the file before
        std::function<void(HWND)> dialog;
        std::wstring options;  // nvpb's for the same transfer
        std::string want;      // import: the counters; export: the file's bytes
    } cases[] = {
        {"a header-row CSV", 0, true, L"in.csv", "Name,Fax,Company\r\nAnn,555 1,Acme\r\nBob,555 2,\r\n", nullptr, L"",
         "2 read, 2 added, 0 duplicates, 0 no fax, 0 invalid, 0 refused, stopped at 0"},
        // Under a tab the proposed header row is one value, no header: the
        // file is not in the form the settings say.
        {"a tab chosen after a header row was proposed", 0, true, L"in.csv", "Name,Fax\r\nAnn,555 1\r\n",
         [](HWND d) {
             Command(d, IDC_TRANSFER_FILE, EN_KILLFOCUS);
             ChooseFieldDelimiter(d, 1);
         },
         L"--field-delimiter tab", "stopped at 1"},
        {"a vCard file", 0, true, L"in.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nORG:Acme\r\nTEL;TYPE=FAX:555 1\r\nEND:VCARD\r\n", nullptr, L"",
         "1 read, 1 added, 0 duplicates, 0 no fax, 0 invalid, 0 refused, stopped at 0"},
        {"an import into a nearly full book", 998, true, L"in.csv", "Ann,555 1\r\nBob,555 2\r\nCid,555 3\r\n",
         NameAndFaxOnly, L"--fields name,fax",
         "3 read, 1 added, 0 duplicates, 0 no fax, 0 invalid, 2 refused, stopped at 0"},
        // A UTF-8 system code page holds the name; any other writes it in
        // its own bytes (this one holds "ë").
        {"an ANSI export", 0, false, L"out.csv", "", [](HWND d) { ToggleUtf8(d); }, L"--encoding ansi",
         "A0,1,,,,\r\n" + (GetACP() == CP_UTF8 ? Utf8(zoe) : Ansi(zoe)) + ",2,,,,\r\n"},
        {"an export over a read-only file", 0, false, L"out.csv", "old", nullptr, L"", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> before = {{L"A0", L"1", L"", L"", L"", L""}, {zoe, L"2", L"", L"", L"", L""}};
        for (int i = 1; i < c.filler; ++i) before.push_back({L"F" + std::to_wstring(i), L"9", L"", L"", L"", L""});
        const std::wstring book = folder.File(L"book.xpb");
        model->Close();
        DeleteFileW(book.c_str());
        ASSERT_TRUE(model->Create(book.c_str()));
        ASSERT_TRUE(model->BeginBatch());
        for (const Entry& e : before)
            ASSERT_EQ(0, model->AddEntry(e.name.c_str(), e.fax.c_str(), L"", L"", L"", L"", false, false));
        ASSERT_TRUE(model->CommitBatch());
        model->Refresh(true);
        const std::wstring cliBook = folder.File(L"cli.xpb");
        ASSERT_TRUE(CopyFileW(book.c_str(), cliBook.c_str(), FALSE));

        const std::wstring file = folder.File(c.file), cliFile = folder.File((L"cli-" + std::wstring(c.file)).c_str());
        for (const std::wstring& f : {file, cliFile}) {
            SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(f.c_str());
            if (!c.bytes.empty()) nvtest::WriteFileBytes(f, c.bytes);
            if (!c.import && !c.bytes.empty()) ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY));
        }

        CImportExportDlg dialog;
        Run(
            c.import ? CImportExportDlg::kImport : CImportExportDlg::kExport,
            [&](HWND d) {
                SetDlgItemTextW(d, IDC_TRANSFER_FILE, file.c_str());
                if (c.dialog) c.dialog(d);
            },
            IDYES, &dialog);
        const nvtest::ProgramRun cli = Nvpb(folder, std::wstring(c.import ? L"import " : L"export ") + Quoted(cliBook) +
                                                        L" " + Quoted(cliFile) + L" " + c.options);

        const nvtest::ProgramRun dialogBook = Nvpb(folder, L"list " + Quoted(book) + L" --format csv");
        const nvtest::ProgramRun cliList = Nvpb(folder, L"list " + Quoted(cliBook) + L" --format csv");
        ASSERT_EQ(0u, dialogBook.exit) << dialogBook.err;
        EXPECT_EQ(dialogBook.out, cliList.out) << "the dialog's book, then nvpb's";
        if (c.import) {
            // A file not in the form its settings say: nvpb refuses it and
            // tells where, the dialog tells where in its summary.
            const CImportExportDlg::Counters told = CountersOf(cli.out, cli.err);
            const std::string counted = Counted(dialog.GetCounters());
            if (told.stoppedAtRecord > 0)
                EXPECT_EQ(told.stoppedAtRecord, dialog.GetCounters().stoppedAtRecord) << cli.err;
            else
                EXPECT_EQ(counted, Counted(told)) << cli.out << cli.err;
            EXPECT_NE(std::string::npos, counted.find(c.want)) << counted;
        } else {
            EXPECT_EQ(c.want, ReadBytes(file));
            EXPECT_EQ(c.want, ReadBytes(cliFile)) << cli.err;
        }
        for (const std::wstring& f : {file, cliFile}) SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(cliBook.c_str());
    }
}
