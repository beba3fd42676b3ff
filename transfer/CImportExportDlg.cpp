#include "transfer/CImportExportDlg.h"

#include <algorithm>
#include <optional>

#include "controls/Tooltip.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "resources/texts.h"
#include "storage/core/ContactIndex.h"
#include "transfer/CodePageDecoder.h"
#include "transfer/UIFileSelectionDialog.h"
#include "transfer/core/ExportJob.h"
#include "transfer/core/FieldTable.h"
#include "transfer/core/ImportJob.h"
#include "transfer/core/ImportPipeline.h"
#include "transfer/core/ImportRules.h"
#include "transfer/core/SettingsRule.h"
#include "transfer/core/RecordReader.h"
#include "util/Beep.h"
#include "util/Handles.h"
#include "util/Help.h"
#include "util/MessageDialog.h"
#include "util/FileByteSource.h"
#include "util/ProgramInstance.h"
#include "util/SafeReplaceFile.h"
#include "util/SystemErrorText.h"
#include "util/TextResourceLoader.h"
#include "util/WaitCursor.h"

using textcore::Field;

namespace {

constexpr int kMaxEntries = static_cast<int>(entryrules::kMaxRecords);
// The delimiter boxes' items that show the custom edits.
constexpr int kCustomRecordItem = 4;
constexpr int kCustomFieldItem = 2;
constexpr std::size_t kWriteBlock = 64 * 1024;
// The import's preview: the first records, enough to judge the file by, and
// never so long that a change of a setting is not answered at once.
constexpr std::size_t kPreviewRows = 20;
constexpr ULONGLONG kPreviewMilliseconds = 100;
// A typed file name is looked at once the typing pauses this long, as when
// the user leaves the box.
constexpr UINT_PTR kFileNameTimer = 1;
constexpr UINT kFileNamePauseMilliseconds = 400;
// The template's width and that of its settings column, in dialog units:
// the export, which has no preview, is narrowed to the settings.
constexpr int kDialogWidth = 582;
constexpr int kSettingsWidth = 220;
// The filter list's vCard item, from 1.
constexpr DWORD kVCardFilter = 3;

// The view points into the string's own buffer and copies nothing, so the string has to stay alive
// and unchanged while the view is used. The cast relies on wchar_t being 16 bits wide, as it is on
// Windows.
std::u16string_view View(const CNvString& s) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(s.GetLpcwstr()),
                               static_cast<std::size_t>(s.GetLength()));
}

CNvString FromView(std::u16string_view s) {
    return CNvString(std::wstring(s.begin(), s.end()));
}

CNvString Text(UINT id) {
    return TextResourceLoader::LoadStringW(id);
}

// The field table names the language texts of this program's packs.
static_assert(IDS_FIELD_NAME == 636 && IDS_FIELD_FIRST_NAME == 634 && IDS_FIELD_LAST_NAME == 635 &&
                  IDS_FIELD_FAX == 638 && IDS_FIELD_ORGANISATION == 637 && IDS_COL_PHONE == 616 &&
                  IDS_COL_EMAIL == 617 && IDS_FIELD_MAILBOX == 641,
              "the field table's text numbers");

CNvString FieldText(Field field) {
    return Text(textcore::InfoOf(field)->textId);
}

// The rules every imported row is judged by, from the language pack's
// characters of fax numbers and mailboxes.
textcore::EntryRules PackRules() {
    return textcore::ImportRules(View(Text(IDS_ALLOWED_FAX_CHARS)), View(Text(IDS_ALLOWED_MAILBOX_CHARS)));
}

// The model as the import job's book: adds that go into a batch, silent
// and not into the list (the list is reloaded after the import), of values
// the job has judged already. The model tells the user itself when a batch
// cannot begin or be written. A trial (the preview) on a book that takes no
// batch now (busy, read-only) still shows what the rules make of each row;
// the book gets its say at OK.
class ModelBook : public textcore::ImportBook {
public:
    static constexpr int kBookRefused = -1;  // the model has told the user why

    ModelBook(CPhonebook& model, bool trial) : m_model(model), m_trial(trial) {}
    int BeginBatch() override {
        m_open = m_trial ? m_model.BeginTrialBatch() : m_model.BeginBatch();
        return m_open || m_trial ? 0 : kBookRefused;
    }
    int Add(const textcore::EntryValues& values) override { return m_open ? m_model.AddJudgedEntry(values) : -1; }
    int AddWithId(const textcore::EntryValues& values, int32_t* id) override {
        *id = 0;
        return m_open ? m_model.AddJudgedEntry(values, id) : -1;
    }
    int Modify(int32_t id, const textcore::EntryValues& values) override {
        return m_open ? m_model.GetDatabase().ModifyValues(id, values) : -1;
    }
    int CommitBatch() override {
        m_open = false;
        return m_model.CommitBatch() ? 0 : kBookRefused;
    }
    void EndBatch() override {
        if (!m_open) return;
        m_open = false;
        if (m_trial)
            m_model.EndTrialBatch();
        else
            m_model.AbandonBatch();
    }
    // The list's count, which the check reads, stays as it is during the
    // import: the adds go to the batch, not into the list.
    bool IsFull() override { return m_model.IsBookFull(false); }

private:
    CPhonebook& m_model;
    bool m_trial;
    bool m_open = false;
};

// Set for as long as it lives.
class Raised {
public:
    explicit Raised(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Raised() { m_flag = false; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& m_flag;
};

// Redrawing of the model's active list off for as long as it lives.
class ListRedrawOff {
public:
    explicit ListRedrawOff(CPhonebook* model) : m_model(model) { m_model->SetRedraw(false); }
    // Redrawing has to be on again before the update, so that the list shows all changes of the
    // transfer in one go. As a destructor it also runs when the transfer stops early.
    ~ListRedrawOff() {
        m_model->SetRedraw(true);
        m_model->UpdateList();
    }
    // A copy would switch redrawing back on when it dies, while the first object still expects it
    // to be off.
    ListRedrawOff(const ListRedrawOff&) = delete;
    ListRedrawOff& operator=(const ListRedrawOff&) = delete;

private:
    CPhonebook* m_model;
};

}  // namespace

// The two delimiters match the items OnInitDialog selects in the combo boxes, CR LF at index 1 and
// the comma at index 0. If one is changed the other has to follow, because selecting an item by
// message does not run OnDelimiterChoice.
CImportExportDlg::CImportExportDlg()
    : DialogBase(IDD_IMPORT_EXPORT, IDD_IMPORT_EXPORT_RTL), m_recordDelimiter(L"\r\n"), m_fieldDelimiter(L",") {
    m_picture.Load(ProgramInstance(), IDB_IMPORT_EXPORT_PICTURE);
    m_picture.SetTransparentColor(kTransparentKeyColor);
}

CImportExportDlg::~CImportExportDlg() {
    // Undoes the Attach of OnInitDialog before the members are destroyed. It also runs when the
    // dialog was never shown.
    m_fields.Detach();
}

// The export and the import call the model directly, so a real book has to be set before OK can
// start either. Without a model the current format is assumed.
void CImportExportDlg::SetPhonebook(CPhonebook* model) {
    m_model = model;
    m_currentFormat = model ? model->IsUnicode() : true;
    // Old-format books are written and read in the ANSI code page unless the
    // user can choose otherwise; the box, hidden for them, shows the same.
    m_utf8 = m_currentFormat;
}

// Has to be called before the dialog is shown: OnInitDialog stops at once without a mode, and the
// caption, the field list and the action of OK all depend on it.
void CImportExportDlg::SetMode(TransferMode mode) {
    m_mode = mode;
    m_picture.Load(ProgramInstance(), mode == kImport ? IDB_IMPORT_PICTURE : IDB_EXPORT_PICTURE);
    m_picture.SetTransparentColor(kTransparentKeyColor);
}

INT_PTR CImportExportDlg::OnInitDialog() {
    if (m_mode == kNoMode) return FALSE;
    const HWND dialog = GetWindow();
    m_fields.Attach(IDC_TRANSFER_FIELDS, dialog);

    AddButtonTooltip(GetDlgItem(dialog, IDC_TRANSFER_BROWSE), IDC_TRANSFER_BROWSE, Text(IDS_TIP_BROWSE));
    AddButtonTooltip(GetDlgItem(dialog, IDC_TRANSFER_UP), IDC_TRANSFER_UP, Text(IDS_TIP_MOVE_UP));
    AddButtonTooltip(GetDlgItem(dialog, IDC_TRANSFER_DOWN), IDC_TRANSFER_DOWN, Text(IDS_TIP_MOVE_DOWN));

    SetWindowTextW(dialog, Text(m_mode == kExport ? IDS_EXPORT_CAPTION : IDS_IMPORT_CAPTION));
    const struct {
        int control;
        UINT text;
        bool bold;
    } texts[] = {
        {IDC_TRANSFER_FILE_LABEL, IDS_LABEL_FILE_NAME, true},
        {IDC_TRANSFER_RECORD_LABEL, IDS_LABEL_RECORD_DELIMITER, true},
        {IDC_TRANSFER_FIELD_LABEL, IDS_LABEL_FIELD_DELIMITER, true},
        {IDC_TRANSFER_FIELDS_LABEL, IDS_LABEL_FIELDS, true},
        {IDOK, IDS_OK, false},
        {IDCANCEL, IDS_CANCEL, false},
        {IDC_TRANSFER_HELP, IDS_HELP_BUTTON, false},
        {IDC_TRANSFER_UTF8, IDS_UTF8, false},
        {IDC_TRANSFER_NOTE, IDS_TRANSFER_NOTE, false},
        {IDC_TRANSFER_HEADER, IDS_HEADER_ROW, false},
        {IDC_TRANSFER_UPDATE, IDS_UPDATE_EXISTING, false},
        {IDC_TRANSFER_PREVIEW_LABEL, IDS_PREVIEW_LABEL, true},
    };
    for (const auto& t : texts) {
        HWND control = GetDlgItem(dialog, t.control);
        SetWindowTextW(control, Text(t.text));
        if (!t.bold) continue;
        if (!m_boldFont) {
            LOGFONTW font{};
            HFONT current = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
            if (current && GetObjectW(current, sizeof font, &font)) {
                font.lfWeight = FW_BOLD;
                m_boldFont.reset(CreateFontIndirectW(&font));
            }
        }
        if (m_boldFont) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont.get()), FALSE);
    }
    // A file name reads left to right in every language: the mirrored
    // dialog's edit would order the parts of a path from the right
    // ("csv.book\Documents\:C").
    const HWND file = GetDlgItem(dialog, IDC_TRANSFER_FILE);
    const LONG_PTR fileStyle = GetWindowLongPtrW(file, GWL_EXSTYLE);
    if (fileStyle & (WS_EX_LAYOUTRTL | WS_EX_RTLREADING))
        SetWindowLongPtrW(file, GWL_EXSTYLE, fileStyle & ~(WS_EX_LAYOUTRTL | WS_EX_RTLREADING | WS_EX_RIGHT));

    HWND records = GetDlgItem(dialog, IDC_TRANSFER_RECORD_DELIM);
    SendMessageW(records, CB_RESETCONTENT, 0, 0);
    for (UINT id : {IDS_DELIM_CR, IDS_DELIM_CRLF, IDS_DELIM_FORM_FEED, IDS_DELIM_LF, IDS_DELIM_CUSTOM_RECORD})
        SendMessageW(records, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(id).GetLpcwstr()));
    SendMessageW(records, CB_SETCURSEL, 1, 0);
    HWND fields = GetDlgItem(dialog, IDC_TRANSFER_FIELD_DELIM);
    SendMessageW(fields, CB_RESETCONTENT, 0, 0);
    for (UINT id : {IDS_DELIM_COMMA, IDS_DELIM_TAB, IDS_DELIM_CUSTOM_FIELD})
        SendMessageW(fields, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(id).GetLpcwstr()));
    SendMessageW(fields, CB_SETCURSEL, 0, 0);

    FillFields();

    SendDlgItemMessageW(dialog, IDC_TRANSFER_RECORD_CUSTOM, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessageW(dialog, IDC_TRANSFER_FIELD_CUSTOM, EM_LIMITTEXT, 4, 0);

    // Larger than the tool buttons of the other dialogs: they stand beside
    // an edit box and a list of the template's sizes.
    const BitmapButtonSize size = {24, 25, 14, 13};
    AddBitmapButtons({
        {&m_browseButton, IDC_TRANSFER_BROWSE, IDB_BTN_BROWSE, IDB_BTN_BROWSE_DISABLED, size},
        {&m_upButton, IDC_TRANSFER_UP, IDB_BTN_UP, IDB_BTN_UP_DISABLED, size},
        {&m_downButton, IDC_TRANSFER_DOWN, IDB_BTN_DOWN, IDB_BTN_DOWN_DISABLED, size},
    });
    EnableMoveButtons();

    HWND utf8 = GetDlgItem(dialog, IDC_TRANSFER_UTF8);
    if (m_currentFormat) SendMessageW(utf8, BM_SETCHECK, m_utf8 ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(utf8, m_currentFormat);
    ShowWindow(utf8, m_currentFormat ? SW_SHOW : SW_HIDE);

    // The header row: written on request; on import proposed from the
    // file's first record, and the user's to set right when the proposal
    // missed a header or took a first contact for one.
    if (m_mode == kImport) {
        SetUpPreview();
    } else {
        for (int id : {IDC_TRANSFER_PREVIEW_LABEL, IDC_TRANSFER_PREVIEW, IDC_TRANSFER_UPDATE}) {
            EnableWindow(GetDlgItem(dialog, id), FALSE);
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        }
        // Narrowed by the preview's width and kept centred. A mirrored
        // dialog lays its controls out from its right edge, which moves with
        // the narrowing, so the settings stay in view there too.
        RECT extra = {0, 0, kDialogWidth - kSettingsWidth, 0};
        MapDialogRect(dialog, &extra);
        RECT frame{};
        GetWindowRect(dialog, &frame);
        SetWindowPos(dialog, nullptr, frame.left + extra.right / 2, frame.top, frame.right - frame.left - extra.right,
                     frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

void CImportExportDlg::SetUpPreview() {
    HWND list = GetDlgItem(GetWindow(), IDC_TRANSFER_PREVIEW);
    SetAccessibleItems(list, &m_previewItems);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // The verdict first, where a wide row cannot push it out of view, then
    // the six values in the order an entry holds them.
    // Each column's share of the list's width, until rows give the columns
    // their widths.
    static const int percents[] = {22, 17, 14, 13, 12, 15, 7};
    struct Column {
        UINT text;
        int percent;
    };
    std::vector<Column> columns = {{IDS_PREVIEW_RESULT, percents[0]}};
    for (int v = 0; v < textcore::kEntryValueCount; ++v)
        columns.push_back({textcore::InfoOf(textcore::FieldOfValue(v))->textId, percents[v + 1]});
    RECT client{};
    GetClientRect(list, &client);
    const int width = client.right - GetSystemMetrics(SM_CXVSCROLL);
    int index = 0;
    for (const auto& c : columns) {
        const CNvString title = Text(c.text);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = width * c.percent / 100;
        column.pszText = const_cast<LPWSTR>(title.GetLpcwstr());
        column.iSubItem = index;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
        ++index;
    }
}

void CImportExportDlg::ClearPreview() {
    if (m_mode == kImport) SendDlgItemMessageW(GetWindow(), IDC_TRANSFER_PREVIEW, LVM_DELETEALLITEMS, 0, 0);
}

// The first records of the file as the boxes now say to read them, each
// with what OK would make of it: the same settings, rules and loop as the
// The book's entries by contact, their fax numbers read in the user's
// dialing location as every front end reads them.
void IndexBook(CPhonebook& model, entryrules::ContactIndex& index) {
    model.GetDatabase().ForEachEntry([&](const storagecore::BookRecord& r) {
        index.Add({r.id, r.values});
        return true;
    });
}

// import, and adds to a batch of the book that is dropped, so the book's
// verdicts (already there, full) are the engine's own and nothing changes.
void CImportExportDlg::RefreshPreview() {
    if (m_mode != kImport || m_proposing || !GetWindow() || !m_model) return;
    ClearPreview();
    const CNvString path = FileName();
    if (path.GetLength() == 0) return;
    FileByteSource source(path);
    if (!source.IsOpen()) return;  // OK names the file and the reason
    std::vector<textcore::ImportRow> rows;
    {
        CodePageDecoder ansi;
        const textcore::EntryRules rules = PackRules();
        ModelBook trial(*m_model, true);
        const ULONGLONG start = GetTickCount64();
        entryrules::ContactIndex index(m_model->GetDatabase().GetDialingLocation());
        IndexBook(*m_model, index);
        textcore::ImportRun run;
        run.trial = true;
        run.index = &index;
        run.update = UpdateChosen();
        run.seen = [&](const textcore::ImportRow& row) {
            rows.push_back(row);
            return rows.size() < kPreviewRows && GetTickCount64() - start < kPreviewMilliseconds;
        };
        textcore::RunImport(source, ImportSettings(true), rules, ansi, trial, run);
    }
    HWND list = GetDlgItem(GetWindow(), IDC_TRANSFER_PREVIEW);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    int index = 0;
    for (const textcore::ImportRow& row : rows) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = index;
        const CNvString verdict = VerdictText(row);
        item.pszText = const_cast<LPWSTR>(verdict.GetLpcwstr());
        const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (at < 0) break;
        for (int column = 1; column <= textcore::kEntryValueCount; ++column) {
            const CNvString text = FromView(row.contact.values[static_cast<std::size_t>(column - 1)]);
            LVITEMW sub{};
            sub.iSubItem = column;
            sub.pszText = const_cast<LPWSTR>(text.GetLpcwstr());
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
        }
        ++index;
    }
    // Every value whole: each column as wide as its widest text or its
    // title, the list scrolling sideways when they need more room.
    if (!rows.empty()) {
        for (int column = 0; column <= textcore::kEntryValueCount; ++column) {
            wchar_t title[128] = {};
            LVCOLUMNW c{};
            c.mask = LVCF_TEXT;
            c.pszText = title;
            c.cchTextMax = 128;
            SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
            SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
            const int content =
                static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
            // The header's text has the same margins as a cell's, and a
            // divider to keep clear of.
            const int header =
                static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(title))) +
                2 * GetSystemMetrics(SM_CXEDGE) + 12;
            if (header > content)
                SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), static_cast<LPARAM>(header));
        }
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

CNvString CImportExportDlg::VerdictText(const textcore::ImportRow& row) {
    using textcore::FaxSource;
    using textcore::Problem;
    using textcore::Verdict;
    UINT verdict = 0;
    switch (row.verdict) {
    case Verdict::Ready:
    case Verdict::Added: verdict = IDS_PREVIEW_ADDED; break;
    case Verdict::Duplicate: verdict = IDS_PREVIEW_DUPLICATE; break;
    case Verdict::NoFax: return Text(IDS_PREVIEW_NO_FAX);
    case Verdict::BookFull: verdict = IDS_PREVIEW_BOOK_FULL; break;
    case Verdict::Updated: {
        entryrules::Values words;
        const CNvString allWords = Text(IDS_CHANGE_FIELDS);
        const std::u16string all(View(allWords));
        std::size_t start = 0;
        for (std::u16string& word : words) {
            const std::size_t bar = std::min(all.find(u'|', start), all.size());
            word = all.substr(start, bar - start);
            start = std::min(bar + 1, all.size());
        }
        const CNvString changes = FromView(textcore::DescribeChanges(row.changes, words));
        return CNvString::Formatted(Text(IDS_PREVIEW_WILL_CHANGE), changes.GetLpcwstr());
    }
    case Verdict::Unchanged: return Text(IDS_PREVIEW_UNCHANGED);
    case Verdict::Ambiguous:
        return CNvString::Formatted(Text(IDS_PREVIEW_AMBIGUOUS), static_cast<int>(row.candidates),
                                    FromView(row.contact.values[textcore::kValueName]).GetLpcwstr());
    case Verdict::Invalid: break;
    }
    if (verdict) {
        // Which of a contact's fax numbers became the entry's, when it had
        // a choice of kinds.
        const FaxSource source = row.contact.faxSource;
        if (source == FaxSource::Business || source == FaxSource::Other || source == FaxSource::Home) {
            const UINT from = source == FaxSource::Business ? IDS_PREVIEW_FAX_BUSINESS
                              : source == FaxSource::Other  ? IDS_PREVIEW_FAX_OTHER
                                                            : IDS_PREVIEW_FAX_HOME;
            return CNvString::Formatted(Text(from), Text(verdict).GetLpcwstr());
        }
        return Text(verdict);
    }
    UINT why = IDS_PROBLEM_NO_NAME;
    switch (row.problem) {
    case Problem::None:
    case Problem::NoName: why = IDS_PROBLEM_NO_NAME; break;
    case Problem::FaxCharacter: why = IDS_PROBLEM_FAX_CHARACTER; break;
    case Problem::MailboxCharacter: why = IDS_PROBLEM_MAILBOX_CHARACTER; break;
    case Problem::NulCharacter: why = IDS_PROBLEM_NUL; break;
    case Problem::NoDelimiter: why = IDS_PROBLEM_NO_DELIMITER; break;
    case Problem::TooLong: why = IDS_PROBLEM_TOO_LONG; break;
    case Problem::Undecodable: why = IDS_PROBLEM_UNDECODABLE; break;
    }
    // The two character rules name the character.
    const CNvString reason = row.problem == Problem::FaxCharacter || row.problem == Problem::MailboxCharacter
                                 ? CNvString::Formatted(Text(why), FromView(row.character).GetLpcwstr())
                                 : Text(why);
    return CNvString::Formatted(Text(IDS_PREVIEW_INVALID), reason.GetLpcwstr());
}

void CImportExportDlg::FillFields() {
    HWND list = GetDlgItem(GetWindow(), IDC_TRANSFER_FIELDS);
    int position = 0;
    const std::vector<Field> ticked = textcore::FieldsTickedAtStart(m_mode == kImport);
    for (Field field : textcore::ListFields(m_mode == kImport)) {
        SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(position),
                     reinterpret_cast<LPARAM>(FieldText(field).GetLpcwstr()));
        m_fields.SetCheck(position, std::find(ticked.begin(), ticked.end(), field) != ticked.end() ? 1 : 0);
        m_fields.SetValue(position, ValueOf(field));
        ++position;
    }
}

uint32_t CImportExportDlg::ValueOf(Field field) {
    return static_cast<uint32_t>(field) + 1;  // 0 is an item without a field
}

Field CImportExportDlg::ItemField(int index) const {
    const uint32_t value = m_fields.GetValue(index);
    return value > 0 && value <= static_cast<uint32_t>(textcore::kFieldCount) ? static_cast<Field>(value - 1)
                                                                              : Field::Unknown;
}

// Has to run after each change of the selection or the order. With 8 items and the last one
// selected, index 7, up is on and down is off because 7 + 1 equals the count.
void CImportExportDlg::EnableMoveButtons() {
    HWND list = GetDlgItem(GetWindow(), IDC_TRANSFER_FIELDS);
    const int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    bool up = false, down = false;
    if (selected != LB_ERR) {
        up = selected > 0;
        down = selected == 0 || selected + 1 != count;
    }
    EnableWindow(GetDlgItem(GetWindow(), IDC_TRANSFER_UP), up);
    EnableWindow(GetDlgItem(GetWindow(), IDC_TRANSFER_DOWN), down);
}

void CImportExportDlg::MoveSelectedField(int step) {
    HWND list = GetDlgItem(GetWindow(), IDC_TRANSFER_FIELDS);
    const int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    if (selected == LB_ERR) return;
    const int target = selected + step;
    if (target < 0 || target >= count) return;
    const int length = static_cast<int>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0));
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&text[0]));
    const int tick = m_fields.GetCheck(selected);
    const uint32_t value = m_fields.GetValue(selected);
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(target), reinterpret_cast<LPARAM>(text.c_str()));
    m_fields.SetCheck(target, tick);
    m_fields.SetValue(target, value);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
    EnableMoveButtons();
}

void CImportExportDlg::OnDelimiterChoice(bool record) {
    // The delimiters of the combo boxes' items; the item after them is the
    // custom one, typed into the edit beside the box.
    static const wchar_t* const recordDelimiters[] = {L"\r", L"\r\n", L"\f", L"\n"};
    static const wchar_t* const fieldDelimiters[] = {L",", L"\t"};
    const wchar_t* const* delimiters = record ? recordDelimiters : fieldDelimiters;
    const int custom = record ? kCustomRecordItem : kCustomFieldItem;
    HWND edit = GetDlgItem(GetWindow(), record ? IDC_TRANSFER_RECORD_CUSTOM : IDC_TRANSFER_FIELD_CUSTOM);
    CNvString& delimiter = record ? m_recordDelimiter : m_fieldDelimiter;
    const int index = static_cast<int>(SendDlgItemMessageW(
        GetWindow(), record ? IDC_TRANSFER_RECORD_DELIM : IDC_TRANSFER_FIELD_DELIM, CB_GETCURSEL, 0, 0));
    if (index == custom) {
        ShowWindow(edit, SW_SHOW);
        SetWindowTextW(edit, delimiter);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SetFocus(edit);
        return;
    }
    delimiter = delimiters[index > 0 && index < custom ? index : 0];
    ShowWindow(edit, SW_HIDE);
}

void CImportExportDlg::OnCustomDelimiter(int editId) {
    const bool record = editId == IDC_TRANSFER_RECORD_CUSTOM;
    HWND edit = GetDlgItem(GetWindow(), editId);
    wchar_t text[8] = {};
    GetWindowTextW(edit, text, 8);
    CNvString& delimiter = record ? m_recordDelimiter : m_fieldDelimiter;
    if (text[0] == L'\0') {
        // Back to the first item, and the delimiter follows what the box
        // shows again.
        SendDlgItemMessageW(GetWindow(), record ? IDC_TRANSFER_RECORD_DELIM : IDC_TRANSFER_FIELD_DELIM, CB_SETCURSEL, 0,
                            0);
        ShowWindow(edit, SW_HIDE);
        // These have to stay the delimiters of item 0 in the OnDelimiterChoice tables. For records
        // that is a bare CR, not the CR LF the dialog starts with.
        delimiter = record ? L"\r" : L",";
        return;
    }
    delimiter = CNvString(text, 4);
}

void CImportExportDlg::OnBrowse() {
    const ByteBuffer filter = BuildFileFilter({{IDS_FILTER_CSV, CNvString(L"*.csv")},
                                               {IDS_FILTER_TXT, CNvString(L"*.txt")},
                                               {IDS_FILTER_VCF, CNvString(L"*.vcf")},
                                               {IDS_FILTER_ALL, CNvString(L"*.*")}});
    const DWORD flags = m_mode == kImport
                            ? OFN_HIDEREADONLY
                            : OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
    UIFileSelectionDialog chooser(UIFileSelectionDialog::kOpen, CNvString(L".csv"), CNvString(), flags, filter,
                                  GetWindow());
    chooser.SetTitle(Text(m_mode == kImport ? IDS_TITLE_IMPORT_FILE : IDS_TITLE_EXPORT_FILE));
    DWORD error = 0;
    if (!chooser.DoModal(&error)) return;
    CNvString name = chooser.GetFileName();
    // The vCard type chosen for a name without its extension: the export
    // tells the kind of file by the name alone.
    if (m_mode == kExport && chooser.GetFilterIndex() == kVCardFilter && name.Right(4).CompareNoCase(L".vcf") != 0)
        name += L".vcf";
    SetDlgItemTextW(GetWindow(), IDC_TRANSFER_FILE, name);
    if (m_mode != kImport) return;
    KillTimer(GetWindow(), kFileNameTimer);  // the name was not typed
    ProposeFor(name);
}

bool CImportExportDlg::LookedAt(const CNvString& path) const {
    return m_proposal && path == m_proposedPath;
}

CNvString CImportExportDlg::FileName() const {
    HWND edit = GetDlgItem(GetWindow(), IDC_TRANSFER_FILE);
    const int length = GetWindowTextLengthW(edit);
    std::wstring name(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(edit, &name[0], length + 1);
    name.resize(static_cast<std::size_t>(length));
    return CNvString(name);
}

std::vector<std::u16string> CImportExportDlg::OwnFieldNames() {
    std::vector<std::u16string> names;
    for (const textcore::FieldInfo& f : textcore::FieldTable()) names.emplace_back(View(Text(f.textId)));
    return names;
}

// From the start of the chosen file: the kind of file, its encoding, the
// delimiters, a header row and the columns it maps. The boxes show the
// proposal, and the user may change any of it before OK.
void CImportExportDlg::ProposeFor(const CNvString& path) {
    {
        Raised proposing(m_proposing);
        SetBoxesToProposal(path);
    }
    EnableDelimitedSettings();
    RefreshPreview();
}

// A card names its fields itself: for a file of vCards the delimiters and
// the fields list say nothing, and are greyed while that file is chosen.
void CImportExportDlg::EnableDelimitedSettings() {
    const bool cards =
        m_proposal && m_proposal->settings.kind == textcore::FileKind::VCard && FileName() == m_proposedPath;
    for (int id : {IDC_TRANSFER_RECORD_DELIM, IDC_TRANSFER_RECORD_CUSTOM, IDC_TRANSFER_FIELD_DELIM,
                   IDC_TRANSFER_FIELD_CUSTOM, IDC_TRANSFER_FIELDS, IDC_TRANSFER_HEADER})
        EnableWindow(GetDlgItem(GetWindow(), id), !cards);
    if (cards) {
        EnableWindow(GetDlgItem(GetWindow(), IDC_TRANSFER_UP), FALSE);
        EnableWindow(GetDlgItem(GetWindow(), IDC_TRANSFER_DOWN), FALSE);
    } else {
        EnableMoveButtons();
    }
}

void CImportExportDlg::SetBoxesToProposal(const CNvString& path) {
    m_proposal.reset();
    m_proposedBytes.clear();
    m_proposedPath = path;
    m_encodingChosen = false;
    std::vector<unsigned char> bytes;
    bool whole = false;
    // OK names the file and the reason when it cannot be read.
    if (!ReadFileStart(path, textcore::kProposalBytes, &bytes, &whole)) return;
    CodePageDecoder ansi;
    m_proposal = std::make_unique<textcore::Proposal>(textcore::ProposeSettings(
        bytes.data(), bytes.size(), whole, View(path), ansi, OwnFieldNames(), TickedFields()));
    m_proposedBytes = std::move(bytes);
    const textcore::ImportSettings& s = m_proposal->settings;
    const HWND dialog = GetWindow();

    m_utf8 = s.encoding != textcore::Encoding::Ansi;
    if (m_currentFormat)
        SendDlgItemMessageW(dialog, IDC_TRANSFER_UTF8, BM_SETCHECK, m_utf8 ? BST_CHECKED : BST_UNCHECKED, 0);
    if (s.kind != textcore::FileKind::Delimited) return;

    const std::u16string& record = s.format.record;
    const int recordItem = record == u"\r" ? 0 : record == u"\n" ? 3 : 1;
    SendDlgItemMessageW(dialog, IDC_TRANSFER_RECORD_DELIM, CB_SETCURSEL, static_cast<WPARAM>(recordItem), 0);
    OnDelimiterChoice(true);
    const std::u16string& field = s.format.field;
    if (field == u"," || field == u"\t") {
        SendDlgItemMessageW(dialog, IDC_TRANSFER_FIELD_DELIM, CB_SETCURSEL, field == u"," ? 0 : 1, 0);
        OnDelimiterChoice(false);
    } else {
        // Semicolons and bars are typed delimiters of the list.
        m_fieldDelimiter = FromView(field);
        SendDlgItemMessageW(dialog, IDC_TRANSFER_FIELD_DELIM, CB_SETCURSEL, kCustomFieldItem, 0);
        HWND edit = GetDlgItem(dialog, IDC_TRANSFER_FIELD_CUSTOM);
        SetWindowTextW(edit, m_fieldDelimiter);
        ShowWindow(edit, SW_SHOW);
    }
    CheckDlgButton(dialog, IDC_TRANSFER_HEADER, s.headerRow ? BST_CHECKED : BST_UNCHECKED);
    if (s.headerRow) TickFieldsOf(s.columns);
    m_headerKey = HeaderKey();
}

// The fields list shows which fields the header's columns feed, so that
// what is ticked is what is imported.
void CImportExportDlg::TickFieldsOf(const std::vector<textcore::Column>& columns) {
    using textcore::Target;
    const auto feeds = [&](std::initializer_list<Target> targets) {
        for (const textcore::Column& c : columns)
            for (Target t : targets)
                if (c.target == t) return 1;
        return 0;
    };
    const struct {
        Field field;
        int ticked;
    } ticks[] = {
        {Field::Name, feeds({Target::Name})},
        {Field::FirstName, feeds({Target::FirstName})},
        {Field::LastName, feeds({Target::LastName})},
        {Field::Fax, feeds({Target::Fax, Target::FaxBusiness, Target::FaxOther, Target::FaxHome, Target::PairPhone})},
        {Field::Organisation, feeds({Target::Organisation})},
        {Field::Phone, feeds({Target::Phone, Target::PhoneBusiness, Target::PairPhone})},
        {Field::Email, feeds({Target::Email, Target::PairEmail})},
        {Field::Mailbox, feeds({Target::Mailbox})},
    };
    for (const auto& t : ticks) {
        const int item = FindField(t.field);
        if (item >= 0) m_fields.SetCheck(item, t.ticked);
    }
}

void CImportExportDlg::OnHeaderRow() {
    const CNvString path = FileName();
    if (IsDlgButtonChecked(GetWindow(), IDC_TRANSFER_HEADER) == BST_CHECKED && LookedAt(path)) {
        // The first record's values name the columns, under the delimiters
        // and the encoding the boxes now show.
        CodePageDecoder ansi;
        Raised proposing(m_proposing);  // one preview, below
        TickFieldsOf(textcore::MapFirstRecord(m_proposedBytes.data(), m_proposedBytes.size(), ImportSettings(true),
                                              ansi, OwnFieldNames())
                         .columns);
    }
    RefreshPreview();
}

// The settings OK imports with: the proposal for this file with what the
// boxes now show (the rule nvpb's options follow too), or, for a file not
// looked at, the boxes alone. `header`: the header-row box counts; without
// it a changed encoding or delimiter looks for the header row again.
bool CImportExportDlg::UpdateChosen() const {
    return m_mode == kImport && IsDlgButtonChecked(GetWindow(), IDC_TRANSFER_UPDATE) == BST_CHECKED;
}

textcore::ImportSettings CImportExportDlg::ImportSettings(bool header) const {
    const bool proposed = LookedAt(FileName());
    const textcore::ImportSettings none;
    const textcore::ImportSettings& base = proposed ? m_proposal->settings : none;
    textcore::SettingsChanges changes;
    const textcore::Encoding boxes = m_utf8 ? textcore::Encoding::Utf8 : textcore::Encoding::Ansi;
    const bool utf16 = base.encoding == textcore::Encoding::Utf16Le || base.encoding == textcore::Encoding::Utf16Be;
    // A start of plain ASCII leaves the encoding to the first bytes beyond
    // it, unless the user has chosen one; a UTF-16 file stays one.
    if (!proposed)
        changes.encoding = boxes;
    else if (m_encodingChosen && !utf16)
        changes.encoding = boxes;
    const textcore::TextFormat format = Format();
    changes.field = format.field;
    changes.record = format.record;
    changes.anyLineEnd = true;
    if (header) changes.headerRow = IsDlgButtonChecked(GetWindow(), IDC_TRANSFER_HEADER) == BST_CHECKED;
    changes.ticked = TickedFields();
    CodePageDecoder ansi;
    return textcore::SettingsAfterChanges(base, proposed ? &m_proposedBytes : nullptr, changes, ansi, OwnFieldNames(),
                                          *changes.ticked);
}

// A changed encoding or delimiter: the header row is looked for again
// under the settings as they now stand, and the box and the ticks show
// what was found.
void CImportExportDlg::FollowHeaderRow() {
    if (m_mode != kImport || m_proposing || !LookedAt(FileName())) return;
    if (m_proposal->settings.kind != textcore::FileKind::Delimited) return;
    // Only a change: leaving an edit as it was keeps the user's header box.
    const std::u16string looked = HeaderKey();
    if (looked == m_headerKey) return;
    m_headerKey = looked;
    const textcore::ImportSettings s = ImportSettings(false);
    CheckDlgButton(GetWindow(), IDC_TRANSFER_HEADER, s.headerRow ? BST_CHECKED : BST_UNCHECKED);
    if (s.headerRow) TickFieldsOf(s.columns);
}

std::u16string CImportExportDlg::HeaderKey() const {
    return std::u16string(View(m_fieldDelimiter)) + u'\0' + std::u16string(View(m_recordDelimiter)) + u'\0' +
           (m_encodingChosen ? (m_utf8 ? u"8" : u"a") : u"");
}

int CImportExportDlg::FindField(Field field) const {
    const int count = static_cast<int>(SendDlgItemMessageW(GetWindow(), IDC_TRANSFER_FIELDS, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (ItemField(i) == field) return i;
    return -1;
}

void CImportExportDlg::OnOk() {
    // Enter in a custom delimiter's edit presses OK while the edit still has
    // the focus, so it has not been read yet: what it shows is what counts.
    if (SendDlgItemMessageW(GetWindow(), IDC_TRANSFER_RECORD_DELIM, CB_GETCURSEL, 0, 0) == kCustomRecordItem)
        OnCustomDelimiter(IDC_TRANSFER_RECORD_CUSTOM);
    if (SendDlgItemMessageW(GetWindow(), IDC_TRANSFER_FIELD_DELIM, CB_GETCURSEL, 0, 0) == kCustomFieldItem)
        OnCustomDelimiter(IDC_TRANSFER_FIELD_CUSTOM);

    HWND edit = GetDlgItem(GetWindow(), IDC_TRANSFER_FILE);
    const int length = GetWindowTextLengthW(edit);
    if (length == 0) {
        ShowMessage(m_mode == kExport ? IDS_EXPORT_CAPTION : IDS_IMPORT_CAPTION, Text(IDS_NO_FILE_NAME));
        SetFocus(edit);
        return;
    }
    std::wstring name(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(edit, &name[0], length + 1);
    name.resize(static_cast<std::size_t>(length));
    const CNvString path(name);

    if (m_mode == kExport) {
        if (ExportToFile(path)) End(IDOK);
        return;
    }
    // Enter in the file name box presses OK before the box is left: a file
    // not looked at yet is looked at first, as leaving the box does, so it
    // is never imported with settings meant for no file.
    if (!LookedAt(path)) ProposeFor(path);
    if (m_proposal && m_proposal->settings.kind == textcore::FileKind::VCard && path == m_proposedPath) {
        // A card names its fields itself.
        if (ImportFromFile(path)) End(IDOK);
        return;
    }
    const textcore::MissingField missing = textcore::MissingImportField(TickedFields());
    if (missing != textcore::MissingField::None) {
        // The user is shown the field to tick.
        const bool name = missing == textcore::MissingField::Name;
        ShowMessage(IDS_IMPORT_CAPTION, Text(name ? IDS_IMPORT_NO_NAME_FIELD : IDS_IMPORT_NO_FAX_FIELD));
        HWND list = GetDlgItem(GetWindow(), IDC_TRANSFER_FIELDS);
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(FindField(name ? Field::FirstName : Field::Fax)), 0);
        SetFocus(list);
        EnableMoveButtons();
        return;
    }
    if (ImportFromFile(path)) End(IDOK);
}

DWORD CImportExportDlg::GetHelpContext() const {
    return m_mode == kImport ? kHelpImport : kHelpExport;
}

void CImportExportDlg::ShowMessage(UINT caption, const CNvString& text) {
    m_messageCaption = Text(caption);
    m_messageText = text;
    m_messageButtonText = Text(IDS_CLOSE);
    MessageDialog(m_messageCaption, m_messageText, m_messageButtonText, MessageDialog::CloseBox::Ignored)
        .DoModal(GetWindow());
}

INT_PTR CImportExportDlg::OnCommand(WORD id, WORD code, HWND /*control*/) {
    switch (id) {
    case IDOK: OnOk(); break;
    case IDCANCEL: End(IDCANCEL); break;
    case IDC_TRANSFER_RECORD_DELIM:
    case IDC_TRANSFER_FIELD_DELIM:
        if (code == CBN_SELENDOK) {
            OnDelimiterChoice(id == IDC_TRANSFER_RECORD_DELIM);
            FollowHeaderRow();
            RefreshPreview();
        }
        break;
    case IDC_TRANSFER_FIELDS:
        if (code == LBN_SELCHANGE) EnableMoveButtons();
        if (code == CheckListBox::kCheckChanged) RefreshPreview();
        break;
    case IDC_TRANSFER_UP:
    case IDC_TRANSFER_DOWN:
        MoveSelectedField(id == IDC_TRANSFER_UP ? -1 : 1);
        RefreshPreview();
        break;
    case IDC_TRANSFER_BROWSE: OnBrowse(); break;
    case IDC_TRANSFER_FILE:
        if (m_mode != kImport) break;
        // A typed name is looked at when the user leaves the box; until then
        // the preview shows nothing rather than another file's records.
        // The preview follows the name as it is typed, once the typing
        // pauses.
        if (code == EN_CHANGE) {
            ClearPreview();
            EnableDelimitedSettings();
            SetTimer(GetWindow(), kFileNameTimer, kFileNamePauseMilliseconds, nullptr);
        }
        if (code == EN_KILLFOCUS) {
            KillTimer(GetWindow(), kFileNameTimer);
            const CNvString path = FileName();
            if (path.GetLength() > 0 && !LookedAt(path))
                ProposeFor(path);
            else
                RefreshPreview();
        }
        break;
    case IDC_TRANSFER_RECORD_CUSTOM:
    case IDC_TRANSFER_FIELD_CUSTOM:
        if (code == EN_KILLFOCUS) {
            OnCustomDelimiter(id);
            FollowHeaderRow();
            RefreshPreview();
        } else if (code == EN_CHANGE && m_mode == kImport && !m_proposing) {
            // The preview follows each character typed; leaving the edit
            // then takes the same delimiter (or, emptied, the first item).
            const bool record = id == IDC_TRANSFER_RECORD_CUSTOM;
            const int box = record ? IDC_TRANSFER_RECORD_DELIM : IDC_TRANSFER_FIELD_DELIM;
            wchar_t text[8] = {};
            GetDlgItemTextW(GetWindow(), id, text, 8);
            if (text[0] && SendDlgItemMessageW(GetWindow(), box, CB_GETCURSEL, 0, 0) ==
                               (record ? kCustomRecordItem : kCustomFieldItem)) {
                (record ? m_recordDelimiter : m_fieldDelimiter) = CNvString(text, 4);
                FollowHeaderRow();
                RefreshPreview();
            }
        }
        break;
    case IDC_TRANSFER_HELP: ShowHelp(); break;
    case IDC_TRANSFER_UTF8:
        m_utf8 = SendDlgItemMessageW(GetWindow(), IDC_TRANSFER_UTF8, BM_GETCHECK, 0, 0) == BST_CHECKED;
        m_encodingChosen = true;
        FollowHeaderRow();
        RefreshPreview();
        break;
    case IDC_TRANSFER_HEADER:
        if (m_mode == kImport && !m_proposing) OnHeaderRow();
        break;
    case IDC_TRANSFER_UPDATE: RefreshPreview(); break;
    default: return FALSE;
    }
    return TRUE;
}

INT_PTR CImportExportDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND dialog = GetWindow();
    switch (message) {
    case WM_TIMER:
        if (wParam != kFileNameTimer) break;
        KillTimer(dialog, kFileNameTimer);
        if (m_mode == kImport) {
            const CNvString path = FileName();
            if (path.GetLength() > 0 && !LookedAt(path))
                ProposeFor(path);
            else
                RefreshPreview();  // the name typed again
        }
        return TRUE;
    case WM_PAINT: {
        // Erase first, then the picture on top (see the convert question).
        PAINTSTRUCT paint;
        BeginPaint(dialog, &paint);
        EndPaint(dialog, &paint);
        m_picture.DrawAtControl(dialog, GetDlgItem(dialog, IDC_TRANSFER_PICTURE));
        return TRUE;
    }
    case WM_DRAWITEM:
    case WM_DELETEITEM:
        // The check list draws its items and frees their records itself.
        if (wParam == IDC_TRANSFER_FIELDS) {
            SendMessageW(GetDlgItem(dialog, IDC_TRANSFER_FIELDS), message, wParam, lParam);
            return TRUE;
        }
        break;
    default: break;
    }
    return FALSE;
}

std::vector<Field> CImportExportDlg::TickedFields() const {
    std::vector<Field> fields;
    const int count = static_cast<int>(SendDlgItemMessageW(GetWindow(), IDC_TRANSFER_FIELDS, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (m_fields.GetCheck(i)) fields.push_back(ItemField(i));
    return fields;
}

// Built anew from the members at each call, so it follows the latest delimiter choice. The strings
// are copies and do not depend on the members afterwards.
textcore::TextFormat CImportExportDlg::Format() const {
    textcore::TextFormat format;
    format.field = std::u16string(View(m_fieldDelimiter));
    format.record = std::u16string(View(m_recordDelimiter));
    return format;
}

textcore::EntryValues CImportExportDlg::RowValues(int row) const {
    textcore::EntryValues values;
    values[textcore::kValueName] = View(m_model->GetItemName(row));
    for (int column = 1; column < textcore::kEntryValueCount; ++column)
        values[static_cast<std::size_t>(column)] = View(m_model->GetItemText(row, column));
    return values;
}

textcore::ExportSettings CImportExportDlg::ExportSettings(bool vcard) const {
    textcore::ExportSettings s;
    s.vcard = vcard;
    s.utf8 = m_utf8;
    s.headerRow = !vcard && IsDlgButtonChecked(GetWindow(), IDC_TRANSFER_HEADER) == BST_CHECKED;
    s.format = Format();
    s.fields = TickedFields();
    s.ownNames = OwnFieldNames();
    return s;
}

bool CImportExportDlg::AcceptAnsiLoss(textcore::ExportJob& job) {
    int changed = 0;
    CNvString first;
    {
        WaitCursor wait;
        const int rows = m_model->GetItemCount();
        for (int row = 0; row < rows; ++row) {
            if (!m_model->IsEntryItem(row) || job.Fits(RowValues(row))) continue;
            if (changed++ == 0) first = m_model->GetItemName(row);
        }
    }
    if (changed == 0) return true;
    SoundBeep(MB_ICONWARNING);
    const CNvString text = CNvString::Formatted(Text(IDS_EXPORT_ANSI_LOSS), changed, first.GetLpcwstr());
    if (MessageBoxW(GetWindow(), text, Text(IDS_EXPORT_CAPTION), MB_ICONWARNING | MB_YESNO) != IDYES) return false;
    m_utf8 = true;
    if (m_currentFormat) CheckDlgButton(GetWindow(), IDC_TRANSFER_UTF8, BST_CHECKED);
    return true;
}

bool CImportExportDlg::ExportToFile(CNvString path) {
    const UINT caption = IDS_EXPORT_CAPTION;
    const CNvString captionText = Text(caption);
    // A name ending in .vcf is written as vCards; any other is delimited
    // text and gets the .csv its readers look for.
    const bool vcard = path.Right(4).CompareNoCase(L".vcf") == 0;
    if (!vcard && path.Right(4).CompareNoCase(L".csv") != 0) path += path.Right(1) == L"." ? L"csv" : L".csv";

    {
        const SafeReplaceFile::Target existing = SafeReplaceFile::Look(path);
        if (existing != SafeReplaceFile::Target::kNone) {
            CNvString message = Text(IDS_LABEL_FILE_NAME) + L" " + path + L"\n";
            if (existing == SafeReplaceFile::Target::kReadOnly) {
                message += Text(IDS_TARGET_READONLY);
                MessageBoxW(GetWindow(), message, captionText, MB_ICONERROR);
                return false;
            }
            message += Text(IDS_TARGET_EXISTS);
            if (MessageBoxW(GetWindow(), message, captionText, MB_ICONQUESTION | MB_YESNO) == IDNO) return false;
        }
    }

    // Nothing is written, not even the new file, before the user agreed to
    // what an ANSI file would change (vCards are UTF-8 whatever the box
    // says, so they lose nothing).
    CodePageEncoder ansi;
    if (!vcard && !m_utf8) {
        textcore::ExportJob check(ExportSettings(vcard), ansi);
        if (!AcceptAnsiLoss(check)) return false;
    }
    textcore::ExportJob job(ExportSettings(vcard), ansi);

    // Everything goes to a new file beside the target, which replaces the
    // target only once every record is written: a failure leaves an
    // existing file as it was.
    SafeReplaceFile file(path);
    if (!file.Open()) {
        SoundBeep(MB_ICONWARNING);
        MessageBoxW(GetWindow(), Text(IDS_FILE_ERROR), captionText, MB_ICONWARNING);
        return false;
    }

    DWORD error = 0;
    {
        WaitCursor wait;
        ListRedrawOff redrawOff(m_model);
        std::string bytes;
        const auto flush = [&] {
            if (!bytes.empty() && !file.Write(bytes.data(), bytes.size())) error = file.Error();
            bytes.clear();
        };
        // A text the code page refused is a file that would lack it: the
        // export fails rather than tell of a success.
        if (!job.AppendHeader(bytes)) error = ERROR_NO_UNICODE_TRANSLATION;
        const int rows = m_model->GetItemCount();
        for (int row = 0; row < rows && !error; ++row) {
            if (!m_model->IsEntryItem(row)) continue;
            if (!job.AppendEntry(bytes, RowValues(row))) error = ERROR_NO_UNICODE_TRANSLATION;
            if (bytes.size() >= kWriteBlock) flush();
        }
        if (!error) flush();
    }
    if (!error && !file.Commit()) error = file.Error();
    if (error) {
        SoundBeep(MB_ICONWARNING);
        MessageBoxW(
            GetWindow(),
            CNvString::Formatted(Text(IDS_EXPORT_NOT_WRITTEN), path.GetLpcwstr(), SystemErrorText(error).GetLpcwstr()),
            captionText, MB_ICONWARNING);
        return false;
    }
    return true;
}

bool CImportExportDlg::ImportFromFile(CNvString path) {
    const CNvString caption = Text(IDS_IMPORT_CAPTION);
    m_counters = Counters();
    std::optional<FileByteSource> source;
    source.emplace(path);
    if (!source->IsOpen()) {
        const DWORD error = source->Error();
        SoundBeep(MB_ICONWARNING);
        MessageBoxW(
            GetWindow(),
            CNvString::Formatted(Text(IDS_IMPORT_NOT_OPENED), path.GetLpcwstr(), SystemErrorText(error).GetLpcwstr()),
            caption, MB_ICONWARNING);
        return false;
    }
    // The file's records are one change of the book: all of them are
    // written with one durable write, or none (the user is told why).
    textcore::ImportResult result;
    {
        WaitCursor wait;
        ListRedrawOff redrawOff(m_model);
        CodePageDecoder ansi;
        const textcore::EntryRules rules = PackRules();
        ModelBook book(*m_model, false);
        entryrules::ContactIndex index(m_model->GetDatabase().GetDialingLocation());
        IndexBook(*m_model, index);
        textcore::ImportRun run;
        run.index = &index;
        run.update = UpdateChosen();
        result = textcore::RunImport(*source, ImportSettings(true), rules, ansi, book, run);
    }
    const textcore::ImportCounters& c = result.counters;
    m_counters.read = c.read;
    m_counters.added = c.added;
    m_counters.invalid = c.invalid;
    m_counters.duplicates = c.duplicates;
    m_counters.refused = c.refused;
    m_counters.noFax = c.noFax;
    m_counters.undecodable = c.undecodable;
    m_counters.stoppedAtRecord = c.stoppedAtRecord;
    m_counters.updated = c.updated;
    m_counters.ambiguous = c.ambiguous;
    const DWORD readError = source->Error() ? source->Error() : ERROR_READ_FAULT;
    source.reset();
    // The model has told the user why the book took nothing.
    if (result.outcome == textcore::ImportOutcome::BookFailed) return false;
    if (result.outcome == textcore::ImportOutcome::ReadFailed) {
        // What was read of the file before is not added either, and the
        // user can try again once the file can be read.
        SoundBeep(MB_ICONWARNING);
        MessageBoxW(
            GetWindow(),
            CNvString::Formatted(Text(IDS_IMPORT_NOT_READ), path.GetLpcwstr(), SystemErrorText(readError).GetLpcwstr()),
            caption, MB_ICONWARNING);
        return false;
    }
    // Told when some record was neither added nor an update.
    if (m_counters.read != m_counters.added + m_counters.updated) ShowSummary();
    return true;
}

void CImportExportDlg::ShowSummary() {
    const Counters& c = m_counters;
    // Rows that updated an entry were imported, but not added.
    const int notAdded = c.read - c.added - c.updated;
    CNvString text;
    if (c.updated > 0) text = CNvString::Formatted(Text(IDS_IMPORT_UPDATED), c.updated);
    if (notAdded > 0 || c.updated == 0) {
        if (!text.IsEmpty()) text += L"\n\n";
        text += CNvString::Formatted(Text(IDS_IMPORT_SUMMARY), notAdded, c.read);
    }
    if (c.ambiguous > 0) {
        text += L"\n\n";
        text += CNvString::Formatted(Text(IDS_IMPORT_AMBIGUOUS), c.ambiguous, notAdded);
    }
    if (c.invalid > 0) {
        // "The others already exist" only when that is so of every other
        // record not added (none left out for want of a fax number, none
        // refused by a full book).
        const bool othersExist = c.duplicates > 0 && c.invalid + c.duplicates == notAdded;
        text += L"\n\n";
        text += CNvString::Formatted(Text(othersExist ? IDS_IMPORT_INVALID_AND_DUP : IDS_IMPORT_INVALID), c.invalid,
                                     notAdded);
    }
    if (c.undecodable > 0) {
        text += L"\n\n";
        text += CNvString::Formatted(Text(IDS_IMPORT_UNDECODABLE), c.undecodable);
    }
    if (c.duplicates > 0) {
        text += L"\n\n";
        text += CNvString::Formatted(Text(IDS_IMPORT_DUPLICATES), c.duplicates, notAdded);
    }
    if (c.noFax > 0) {
        text += L"\n\n";
        text += c.noFax == 1 ? Text(IDS_IMPORT_NO_FAX_ONE) : CNvString::Formatted(Text(IDS_IMPORT_NO_FAX), c.noFax);
    }
    if (c.refused > 0) {
        text += L"\n\n";
        text += c.refused == 1 ? CNvString::Formatted(Text(IDS_BOOK_FULL), kMaxEntries)
                               : CNvString::Formatted(Text(IDS_IMPORT_REFUSED), c.refused, kMaxEntries, 0);
    }
    if (c.stoppedAtRecord > 0) {
        text += L"\n\n";
        text += CNvString::Formatted(Text(IDS_IMPORT_STOPPED), static_cast<int>(c.stoppedAtRecord));
    }
    ShowMessage(IDS_IMPORT_CAPTION, text);
}
