#include "controls/ListViewUIControl.h"

#include "util/CNvString.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// The sort compares at most 49 characters of a cell: the text is read with
// room for 50, terminator included.
constexpr int kSortTextChars = 50;
// A copied cell keeps up to 260 characters.
constexpr int kCopyCellChars = 261;
constexpr int kColumnTitleChars = 256;

// Sort keys, read once before the sort. The list hands the comparison the
// item data of two rows; looking each row up in the list for every
// comparison would make a sort of n rows cost n * n * log n messages.
struct SortKeys {
    std::unordered_map<LPARAM, size_t> indexOfData;
    std::vector<CNvString> texts;
    bool descending = false;
};

int CALLBACK CompareRows(LPARAM data1, LPARAM data2, LPARAM sortParam) {
    const auto* keys = reinterpret_cast<const SortKeys*>(sortParam);
    auto first = keys->indexOfData.find(data1);
    auto second = keys->indexOfData.find(data2);
    if (first == keys->indexOfData.end() || second == keys->indexOfData.end())
        return 0;
    const CNvString& a = keys->texts[first->second];
    const CNvString& b = keys->texts[second->second];
    return keys->descending ? b.CompareNoCase(a) : a.CompareNoCase(b);
}

}  // namespace

ListViewUIControl::ListViewUIControl(WORD controlId, bool withTooltips)
    : m_controlId(controlId),
      m_withTooltips(withTooltips),
      m_hwndList(nullptr),
      m_hwndParent(nullptr),
      m_baseWidth(0),
      m_columnCount(0),
      m_doubleClicked(false),
      m_selectionChanged(false),
      m_columnClicked(false),
      m_clickedColumn(0) {}

ListViewUIControl::~ListViewUIControl() = default;

LRESULT ListViewUIControl::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_hwndList ? SendMessageW(m_hwndList, message, wParam, lParam) : 0;
}

bool ListViewUIControl::Attach(HWND parent) {
    m_hwndParent = parent;
    m_hwndList = parent ? GetDlgItem(parent, m_controlId) : nullptr;
    if (!m_hwndList)
        return false;
    Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    DeleteAllItems();
    LRESULT rect = Send(LVM_APPROXIMATEVIEWRECT, 1, MAKELPARAM(0xFFFF, 0xFFFF));
    m_baseWidth = LOWORD(rect);
    if (m_withTooltips)
        SubclassWindow(m_hwndList);
    return true;
}

void ListViewUIControl::SetRedraw(bool on) {
    if (!m_hwndList)
        return;
    Send(WM_SETREDRAW, on ? TRUE : FALSE);
    if (on)
        InvalidateRect(m_hwndList, nullptr, TRUE);
}

void ListViewUIControl::Enable(bool on) {
    if (m_hwndList)
        EnableWindow(m_hwndList, on ? TRUE : FALSE);
}

void ListViewUIControl::UpdateItem(int row) {
    Send(LVM_UPDATE, row);
}

void ListViewUIControl::Repaint() {
    if (m_hwndList)
        UpdateWindow(m_hwndList);
}

bool ListViewUIControl::HandleNotify(UINT message, WPARAM /*controlId*/, const NMHDR* header) {
    if (message != WM_NOTIFY)
        return false;
    m_doubleClicked = false;
    m_selectionChanged = false;
    m_columnClicked = false;
    if (!header)
        return false;

    if (header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if (change->uChanged == LVIF_STATE &&
            ((change->uOldState ^ change->uNewState) & LVIS_SELECTED)) {
            m_selectionChanged = true;
            NotifyObservers();
            return true;
        }
    }
    if (header->code == static_cast<UINT>(NM_DBLCLK)) {
        m_doubleClicked = true;
        NotifyObservers();
        return true;
    }
    if (header->code == static_cast<UINT>(LVN_COLUMNCLICK)) {
        const auto* click = reinterpret_cast<const NMLISTVIEW*>(header);
        if (click->iItem == -1) {
            m_columnClicked = true;
            m_clickedColumn = click->iSubItem;
            NotifyObservers();
        }
    }
    return false;
}

bool ListViewUIControl::SetItemText(int row, int column, const wchar_t* text, bool update) {
    if (!m_hwndList)
        return false;
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text ? text : L"");
    bool done = Send(LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)) != 0;
    if (update)
        UpdateItem(row);
    return done;
}

bool ListViewUIControl::GetItemText(int row, int column, CNvString& text, int maxChars) const {
    text = L"";
    if (!m_hwndList || maxChars < 1)
        return false;
    std::vector<wchar_t> buffer(static_cast<size_t>(maxChars) + 1, L'\0');
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = maxChars;
    if (!Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return false;
    // The list may answer with a pointer to its own copy of the text; it is
    // not cut to our limit then.
    if (item.pszText && item.pszText != buffer.data()) {
        lstrcpynW(buffer.data(), item.pszText, maxChars);
    }
    buffer[static_cast<size_t>(maxChars) - 1] = L'\0';
    text = buffer.data();
    return true;
}

int ListViewUIControl::GetNextSelected(int startRow) const {
    if (!m_hwndList)
        return -1;
    if (startRow < 0)
        startRow = 0;
    if (startRow >= GetItemCount())
        return -1;
    // The list finds the next selected row itself, without a message per row.
    return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(startRow - 1), LVNI_SELECTED));
}

int ListViewUIControl::FindItemByData(LPARAM data) const {
    if (!m_hwndList)
        return -1;
    LVFINDINFOW find = {};
    find.flags = LVFI_PARAM;
    find.lParam = data;
    return static_cast<int>(Send(LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(&find)));
}

void ListViewUIControl::ClearSelection() {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    // Only selected rows and the focused one have anything to clear; they
    // are cleared from the first to the last, each with its own change
    // notification.
    std::vector<int> rows;
    for (int row = GetNextSelected(0); row >= 0; row = GetNextSelected(row + 1))
        rows.push_back(row);
    int focused = static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (focused >= 0 && std::find(rows.begin(), rows.end(), focused) == rows.end())
        rows.insert(std::upper_bound(rows.begin(), rows.end(), focused), focused);
    for (int row : rows)
        Send(LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void ListViewUIControl::SelectItem(int row) {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    Send(LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void ListViewUIControl::DeselectItem(int row) {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = 0;
    Send(LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

int ListViewUIControl::InsertColumn(int index, int width, const wchar_t* title, int percent) {
    if (!m_hwndList)
        return -1;
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.cx = 1;
    column.pszText = const_cast<wchar_t*>(title ? title : L"");
    column.iSubItem = index;
    int inserted = static_cast<int>(Send(LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)));
    if (inserted < 0)
        return -1;
    ++m_columnCount;

    Send(LVM_SETCOLUMNWIDTH, inserted, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    // A list attached before it had a size takes its base width from the
    // first column sized to its header.
    if (m_baseWidth == 0)
        m_baseWidth = static_cast<int>(Send(LVM_GETCOLUMNWIDTH, inserted));

    int finalWidth;
    if (width != -1)
        finalWidth = width;
    else if (percent != 0)
        finalWidth = percent * m_baseWidth / 100;
    else
        finalWidth = LVSCW_AUTOSIZE_USEHEADER;
    Send(LVM_SETCOLUMNWIDTH, inserted, MAKELPARAM(finalWidth & 0xFFFF, 0));
    return inserted;
}

bool ListViewUIControl::DeleteColumn(int column) {
    // Column 0 of a list view cannot be deleted.
    if (!m_hwndList || column <= 0)
        return false;
    if (!Send(LVM_DELETECOLUMN, column))
        return false;
    if (m_columnCount > 0)
        --m_columnCount;
    return true;
}

int ListViewUIControl::GetColumnCount() const {
    if (!m_hwndList)
        return -1;
    wchar_t title[kColumnTitleChars];
    int count = 0;
    for (;;) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = kColumnTitleChars;
        if (!Send(LVM_GETCOLUMNW, count, reinterpret_cast<LPARAM>(&column)))
            return count;
        ++count;
    }
}

void ListViewUIControl::SetEqualColumnWidths(int totalWidth) {
    int count = GetColumnCount();
    if (count <= 0)
        return;
    int width = (totalWidth & 0xFFFF) / count;
    for (int column = 0; column < count; ++column)
        Send(LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width & 0xFFFF, 0));
}

void ListViewUIControl::ReserveItems(int count) {
    if (count > 0)
        Send(LVM_SETITEMCOUNT, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

int ListViewUIControl::InsertItemWithData(int row, LPARAM data) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = data;
    return InsertItem(&item);
}

int ListViewUIControl::AppendItem(LPARAM data, bool update) {
    int row = InsertItemWithData(GetItemCount(), data);
    if (update && row >= 0)
        UpdateItem(row);
    return row;
}

bool ListViewUIControl::DeleteItem(int row) {
    return Send(LVM_DELETEITEM, row) != 0;
}

void ListViewUIControl::DeleteAllItems() {
    if (!m_hwndList)
        return;
    EnableWindow(m_hwndList, FALSE);
    Send(LVM_DELETEALLITEMS);
    EnableWindow(m_hwndList, TRUE);
}

void ListViewUIControl::DeleteSelectedItems() {
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        if (Send(LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED)
            DeleteItem(row);
    }
}

int ListViewUIControl::GetItemCount() const {
    return static_cast<int>(Send(LVM_GETITEMCOUNT));
}

int ListViewUIControl::GetSelectedCount() const {
    return static_cast<int>(Send(LVM_GETSELECTEDCOUNT));
}

LPARAM ListViewUIControl::GetItemData(int row) const {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!GetItem(&item))
        return 0xFFFF;
    return item.lParam;
}

bool ListViewUIControl::EnsureVisible(int row, bool partialOk) {
    return Send(LVM_ENSUREVISIBLE, row, partialOk ? TRUE : FALSE) != 0;
}

bool ListViewUIControl::SetItem(LVITEMW* item) {
    if (!m_hwndList || !item)
        return false;
    return Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

bool ListViewUIControl::GetItem(LVITEMW* item) const {
    if (!m_hwndList || !item)
        return false;
    return Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

int ListViewUIControl::InsertItem(const LVITEMW* item) {
    if (!m_hwndList || !item)
        return -1;
    return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
}

int ListViewUIControl::CopyItemTo(int row, int columnCount, ListViewUIControl& target) const {
    if (columnCount == -1)
        columnCount = GetColumnCount();
    if (columnCount < 1)
        return -1;

    CNvString text;
    GetItemText(row, 0, text, kCopyCellChars);
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 0;
    item.pszText = const_cast<wchar_t*>(static_cast<const wchar_t*>(text));
    item.lParam = GetItemData(row);
    int newRow = target.InsertItem(&item);
    if (newRow < 0)
        return -1;

    for (int column = 1; column < columnCount; ++column) {
        GetItemText(row, column, text, kCopyCellChars);
        target.SetItemText(newRow, column, text, false);
    }
    return newRow;
}

bool ListViewUIControl::SortByColumn(int column, bool descending) {
    if (!m_hwndList)
        return false;
    SortKeys keys;
    keys.descending = descending;
    int count = GetItemCount();
    keys.texts.reserve(static_cast<size_t>(count));
    keys.indexOfData.reserve(static_cast<size_t>(count));
    CNvString text;
    for (int row = 0; row < count; ++row) {
        LPARAM data = GetItemData(row);
        // Item data is unique in the phone book's lists; should two rows
        // share it, both sort by the first one's text.
        if (keys.indexOfData.count(data))
            continue;
        GetItemText(row, column, text, kSortTextChars);
        text.Remove(L'[');
        text.Remove(L']');
        keys.indexOfData.emplace(data, keys.texts.size());
        keys.texts.push_back(text);
    }
    return Send(LVM_SORTITEMS, reinterpret_cast<WPARAM>(&keys),
                reinterpret_cast<LPARAM>(&CompareRows)) != 0;
}
