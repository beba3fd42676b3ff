/*
 * Finds entries that look like duplicates and merges one set of them at a time into a single
 * record. ReadBook takes a snapshot of the book and its sets, ShowSet plans the merge of one set,
 * ShowPlan lays the plan out as fields against records, and ShowValueChoices offers the values of
 * the selected field. Another kept record leads to a new plan, another value alters the present
 * one, and OnMerge stores the plan and reads the book again. Row and combo box positions serve as
 * indexes into the data, so the filling order matters.
 */
#include "dialogs/CFindDuplicatesDlg.h"

#include <commctrl.h>

#include <string>

#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "storage/EntryTexts.h"
#include "util/Help.h"
#include "util/MirroredLayout.h"
#include "util/TextResourceLoader.h"

namespace {

CNvString Text(UINT id) {
    return TextResourceLoader::LoadStringW(id);
}

// The marks are the same in every language.
const wchar_t kDiffers[] = L"\x2260 ";  // "≠ "
// Indexed by field number, like a record's values: row f of the table shows the text at f beside
// value f.
const UINT kFieldTexts[entryrules::kFieldCount] = {IDS_COL_NAME,  IDS_COL_FAX,   IDS_COL_ORGANISATION,
                                                   IDS_COL_PHONE, IDS_COL_EMAIL, IDS_COL_MAILBOX};

void AddColumn(HWND list, int index, const CNvString& text, int width) {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // The structure has a writable pointer because it also serves for reading columns; inserting
    // only reads the text.
    column.pszText = const_cast<LPWSTR>(text.GetLpcwstr());
    column.cx = width;
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

// Column 0 creates the row and the other columns fill it, so a row's column 0 must be written
// first and just once. Rows must come in ascending order from 0 to get the numbers asked for.
void SetCell(HWND list, int row, int column, const CNvString& text) {
    if (column == 0) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<LPWSTR>(text.GetLpcwstr());
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return;
    }
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<LPWSTR>(text.GetLpcwstr());
    SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

void SelectRow(HWND list, int row) {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    // The control sends LVN_ITEMCHANGED from within this call when the state changes, so OnNotify
    // runs before it returns.
    SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
}

int SelectedRow(HWND list) {
    // Starting from -1 includes row 0 in the search; the result is -1 when no row is selected.
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ClearColumns(HWND list) {
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // The remaining columns move down after each deletion, so column 0 is deleted until the call
    // fails. The number of columns varies with the size of the set shown.
    while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
    }
}

CNvString Id(int32_t id) {
    return CNvString(std::to_wstring(id).c_str());
}

}  // namespace

CFindDuplicatesDlg::CFindDuplicatesDlg(CPhonebook* model)
    : DialogBase(IDD_DUPLICATES, IDD_DUPLICATES_RTL), m_model(model) {}

DWORD CFindDuplicatesDlg::GetHelpContext() const {
    return kHelpFindDuplicates;
}

INT_PTR CFindDuplicatesDlg::OnInitDialog() {
    HWND window = GetWindow();
    SetWindowTextW(window, Text(IDS_DUPLICATES_CAPTION));
    SetDlgItemTextW(window, IDC_DUP_SETS_LABEL, Text(IDS_DUPLICATES_SETS_LABEL));
    SetDlgItemTextW(window, IDC_DUP_RECORDS_LABEL, Text(IDS_DUPLICATES_RECORDS_LABEL));
    SetDlgItemTextW(window, IDC_DUP_KEEP_LABEL, Text(IDS_DUPLICATES_KEEP_LABEL));
    SetDlgItemTextW(window, IDC_DUP_VALUE_LABEL, Text(IDS_DUPLICATES_VALUE_LABEL));
    SetDlgItemTextW(window, IDC_DUP_MERGE, Text(IDS_DUPLICATES_MERGE));
    SetDlgItemTextW(window, IDCANCEL, Text(IDS_DUPLICATES_CLOSE));
    AddBitmapButtons({{&m_helpButton, IDC_HELP_BUTTON, IDB_BTN_HELP, 0}});
    for (int list : {IDC_DUP_SETS, IDC_DUP_RECORDS})
        SendDlgItemMessageW(window, list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    HWND sets = GetDlgItem(window, IDC_DUP_SETS);
    RECT box;
    GetClientRect(sets, &box);
    // Leaves room for a vertical scroll bar, so that its appearance does not call for a horizontal
    // one.
    const int width = box.right - box.left - GetSystemMetrics(SM_CXVSCROLL);
    AddColumn(sets, 0, Text(IDS_COL_NAME), width * 3 / 10);
    AddColumn(sets, 1, Text(IDS_DUPLICATES_COL_REASON), width * 55 / 100);
    // The last column takes what rounding leaves over: a width of 333 gives 99, 183 and 51.
    AddColumn(sets, 2, Text(IDS_DUPLICATES_COL_COUNT), width - width * 3 / 10 - width * 55 / 100);
    ReadBook();
    return TRUE;
}

// The pointer leads into m_contents and is good only until ReadBook replaces the snapshot. Null
// when no entry has the id.
const entryrules::Values* CFindDuplicatesDlg::ValuesOf(int32_t id) const {
    for (const auto& entry : m_contents.entries)
        if (entry.id == id) return &entry.values;
    return nullptr;
}

void CFindDuplicatesDlg::ReadBook() {
    HWND sets = GetDlgItem(GetWindow(), IDC_DUP_SETS);
    SendMessageW(sets, LVM_DELETEALLITEMS, 0, 0);
    m_sets.clear();
    m_contents = storagecore::BookContents();
    // Without a model, or when reading fails, m_sets stays empty and the dialog goes the same way
    // as for a book without duplicates.
    if (m_model && m_model->GetDatabase().ReadContents(&m_contents))
        m_sets = entryrules::FindDuplicateSets(m_contents.entries, m_model->GetDatabase().GetDialingLocation());
    for (size_t i = 0; i < m_sets.size(); ++i) {
        const int row = static_cast<int>(i);
        const entryrules::Values* first = ValuesOf(m_sets[i].ids.front());
        SetCell(sets, row, 0, FromU16(first ? (*first)[entryrules::kName] : std::u16string()));
        SetCell(sets, row, 1,
                Text(m_sets[i].reason == entryrules::DuplicateReason::kSameNameAndFax ? IDS_DUPLICATE_SAME_FAX
                                                                                      : IDS_DUPLICATE_DIFFERENT_FAX));
        SetCell(sets, row, 2, Id(static_cast<int32_t>(m_sets[i].ids.size())));
    }
    if (m_sets.empty()) {
        SetDlgItemTextW(GetWindow(), IDC_DUP_STATUS, Text(IDS_DUPLICATES_NONE));
        ShowSet(-1);
    } else {
        SelectRow(sets, 0);  // LVN_ITEMCHANGED shows the set
        // OnNotify skips a row whose number equals m_set. When set 0 was shown before the book was
        // read again, this call is what replaces the old plan.
        ShowSet(0);
    }
}

void CFindDuplicatesDlg::ShowSet(int index) {
    HWND window = GetWindow();
    HWND keep = GetDlgItem(window, IDC_DUP_KEEP);
    // A chosen record to keep belongs to one set and is forgotten when another is shown.
    // OnKeepChanged passes the same index, so its choice survives.
    if (index != m_set) m_keep.reset();
    m_set = index;
    SendMessageW(keep, CB_RESETCONTENT, 0, 0);
    // Any index outside the sets, such as -1 for none, puts an empty plan in place of the last
    // one.
    if (index < 0 || index >= static_cast<int>(m_sets.size())) {
        m_plan = entryrules::MergePlan();
        ShowPlan();
        return;
    }
    const entryrules::DuplicateSet& set = m_sets[static_cast<size_t>(index)];
    m_plan = entryrules::PlanMerge(m_contents.entries, m_contents.groups, set.ids, m_keep,
                                   m_model->GetDatabase().GetDialingLocation());
    for (size_t i = 0; i < set.ids.size(); ++i) {
        const entryrules::Values* values = ValuesOf(set.ids[i]);
        if (!values) continue;
        CNvString item = Id(set.ids[i]) + L": " + FromU16((*values)[entryrules::kName]) + L" (" +
                         FromU16((*values)[entryrules::kFax]) + L")";
        SendMessageW(keep, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetLpcwstr()));
        // The box shows the record the plan keeps, whether or not the user chose it. Setting the
        // selection by message sends no CBN_SELCHANGE, so OnKeepChanged is not called.
        if (set.ids[i] == m_plan.keptId) SendMessageW(keep, CB_SETCURSEL, i, 0);
    }
    ShowPlan();
}

// Turns the selected row, which is a field number, into an index into the plan's differing fields.
// If fields 1 and 4 differ, row 4 gives 1 and row 2 gives -1.
int CFindDuplicatesDlg::SelectedDifference() const {
    const int row = SelectedRow(GetDlgItem(GetWindow(), IDC_DUP_RECORDS));
    if (row < 0) return -1;
    for (size_t i = 0; i < m_plan.differing.size(); ++i)
        if (m_plan.differing[i].field == row) return static_cast<int>(i);
    return -1;
}

void CFindDuplicatesDlg::ShowPlan() {
    HWND records = GetDlgItem(GetWindow(), IDC_DUP_RECORDS);
    // Read before the rows are deleted, so that the user's field is selected again in the new
    // table.
    const int selected = SelectedRow(records);
    SendMessageW(records, WM_SETREDRAW, FALSE, 0);
    ClearColumns(records);
    if (m_plan.status == entryrules::MergeStatus::kReady) {
        // The kept record first, then the others in the merge's order, then
        // what the merge stores.
        std::vector<int32_t> shown = {m_plan.keptId};
        shown.insert(shown.end(), m_plan.removedIds.begin(), m_plan.removedIds.end());
        RECT box;
        GetClientRect(records, &box);
        const int width = box.right - box.left;
        // One column for each record and one for the merged values, beside the field names. Two
        // records in a width of 600 give a field column of 100 and three value columns of 166.
        const int columns = static_cast<int>(shown.size()) + 1;
        const int fieldWidth = width / 6;
        const int valueWidth = (width - fieldWidth) / columns;
        AddColumn(records, 0, Text(IDS_DUPLICATES_COL_FIELD), fieldWidth);
        for (size_t c = 0; c < shown.size(); ++c)
            AddColumn(records, static_cast<int>(c) + 1, L"#" + Id(shown[c]), valueWidth);
        AddColumn(records, columns, Text(IDS_DUPLICATES_COL_MERGED), valueWidth);
        for (int f = 0; f < entryrules::kFieldCount; ++f) {
            bool differs = false;
            for (const auto& d : m_plan.differing) differs = differs || d.field == f;
            SetCell(records, f, 0, (differs ? CNvString(kDiffers) : CNvString()) + Text(kFieldTexts[f]));
            for (size_t c = 0; c < shown.size(); ++c) {
                const entryrules::Values* values = ValuesOf(shown[c]);
                SetCell(records, f, static_cast<int>(c) + 1, FromU16(values ? (*values)[f] : std::u16string()));
            }
            SetCell(records, f, columns, FromU16(m_plan.merged[f]));
        }
        if (selected >= 0) SelectRow(records, selected);
    }
    SendMessageW(records, WM_SETREDRAW, TRUE, 0);
    // Turning redrawing on again does not repaint what changed meanwhile, so the whole list is
    // invalidated.
    InvalidateRect(records, nullptr, TRUE);
    // Needed even though selecting a row calls it too: without a selected row this call empties
    // the value box and sets the buttons.
    ShowValueChoices();
}

void CFindDuplicatesDlg::ShowValueChoices() {
    HWND value = GetDlgItem(GetWindow(), IDC_DUP_VALUE);
    SendMessageW(value, CB_RESETCONTENT, 0, 0);
    const int difference = SelectedDifference();
    if (difference >= 0) {
        const entryrules::DifferingField& field = m_plan.differing[static_cast<size_t>(difference)];
        for (const auto& candidate : field.candidates) {
            const CNvString item = FromU16(candidate.value) + L"  (#" + Id(candidate.id) + L")";
            // Items are added in the order of the candidates, because OnValueChanged passes the
            // box position on as the candidate's index.
            SendMessageW(value, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetLpcwstr()));
        }
        SendMessageW(value, CB_SETCURSEL, field.chosen, 0);
    }
    UpdateButtons();
}

void CFindDuplicatesDlg::UpdateButtons() {
    HWND window = GetWindow();
    const bool ready = m_plan.status == entryrules::MergeStatus::kReady;
    // In a read-only book the user can still try other records and values; only the merge itself
    // is disabled.
    const bool editable = m_model && !m_model->IsReadOnly();
    EnableWindow(GetDlgItem(window, IDC_DUP_KEEP), ready);
    EnableWindow(GetDlgItem(window, IDC_DUP_VALUE), ready && SelectedDifference() >= 0);
    EnableWindow(GetDlgItem(window, IDC_DUP_MERGE), ready && editable);
}

void CFindDuplicatesDlg::OnKeepChanged() {
    const int index = static_cast<int>(SendDlgItemMessageW(GetWindow(), IDC_DUP_KEEP, CB_GETCURSEL, 0, 0));
    // The box answers -1 when nothing is selected. Both numbers are checked for that before they
    // are used as unsigned indexes.
    if (m_set < 0 || index < 0 || index >= static_cast<int>(m_sets[static_cast<size_t>(m_set)].ids.size())) return;
    m_keep = m_sets[static_cast<size_t>(m_set)].ids[static_cast<size_t>(index)];
    // Plans the set afresh around the new record, which drops values chosen in the old plan.
    ShowSet(m_set);
}

void CFindDuplicatesDlg::OnValueChanged() {
    const int difference = SelectedDifference();
    const int index = static_cast<int>(SendDlgItemMessageW(GetWindow(), IDC_DUP_VALUE, CB_GETCURSEL, 0, 0));
    if (difference < 0 || index < 0) return;
    // Alters the plan in place, so choices made for other fields remain.
    entryrules::ChooseValue(m_plan, m_plan.differing[static_cast<size_t>(difference)].field,
                            static_cast<size_t>(index));
    ShowPlan();
}

void CFindDuplicatesDlg::OnMerge() {
    if (m_plan.status != entryrules::MergeStatus::kReady || !m_model || m_model->IsReadOnly()) return;
    // The removed records and the kept one: two removed make three merged. Counted now because
    // ReadBook replaces the plan.
    const size_t count = m_plan.removedIds.size() + 1;
    if (!m_model->GetDatabase().ApplyMerge(m_plan)) {
        ReadBook();
        return;
    }
    ++m_merges;
    const int set = m_set;
    // Makes the next ShowSet see a change of set, so that the kept id of the merged set is not
    // carried over to another.
    m_set = -1;
    ReadBook();
    const CNvString done = CNvString::Formatted(Text(IDS_DUPLICATES_MERGED), static_cast<int>(count));
    // Written after ReadBook, whose text for a book without duplicates it replaces.
    SetDlgItemTextW(GetWindow(), IDC_DUP_STATUS, done);
    if (!m_sets.empty()) {
        // Stays at the same position, or goes to the last set when that position is gone: after
        // merging set 2 of sets 0 to 2, set 1 is shown.
        const int next = set < static_cast<int>(m_sets.size()) ? set : static_cast<int>(m_sets.size()) - 1;
        SelectRow(GetDlgItem(GetWindow(), IDC_DUP_SETS), next);
        ShowSet(next);
    }
}

INT_PTR CFindDuplicatesDlg::OnCommand(WORD id, WORD code, HWND) {
    switch (id) {
    case IDCANCEL:
    // Each merge is stored at once, so there is nothing left to confirm, and Enter closes the
    // dialog just as Escape does.
    case IDOK: End(IDCANCEL); return TRUE;
    case IDC_HELP_BUTTON: ShowHelp(); return TRUE;
    case IDC_DUP_MERGE: OnMerge(); return TRUE;
    case IDC_DUP_KEEP:
        if (code == CBN_SELCHANGE) OnKeepChanged();
        return TRUE;
    case IDC_DUP_VALUE:
        if (code == CBN_SELCHANGE) OnValueChanged();
        return TRUE;
    default: return FALSE;
    }
}

INT_PTR CFindDuplicatesDlg::OnNotify(const NMHDR* header) {
    if (!header || header->code != LVN_ITEMCHANGED) return FALSE;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Lets through only a row that becomes selected; the row losing its selection and mere focus
    // changes are ignored.
    if (!(change->uNewState & LVIS_SELECTED) || (change->uOldState & LVIS_SELECTED)) return FALSE;
    if (header->idFrom == IDC_DUP_SETS && change->iItem != m_set) ShowSet(change->iItem);
    if (header->idFrom == IDC_DUP_RECORDS) ShowValueChoices();
    return FALSE;
}
