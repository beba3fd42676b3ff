/*
 * Drives dialogs from a test by sending window messages straight to them or their controls, so the
 * effects are in place when a helper returns. Beeps reach one global counter through a hook. The
 * book functions open a PhonebookDB of their own on the path, so they work on the file and not on
 * the lists of a running window.
 */
#include "DialogDriver.h"

#include "util/Beep.h"
#include "storage/PhonebookDB.h"
#include "util/CNvString.h"

#include <commctrl.h>

#include <algorithm>

namespace {
// Shared by all BeepCount objects because the hook is a plain function without an object; creating
// a second one restarts the count of the first.
int g_beeps = 0;
void CountBeep(UINT) {
    ++g_beeps;
}
}  // namespace

void Click(HWND dialog, int control) {
    // The message goes to the dialog and not to the button, so it arrives even when the button is
    // disabled or hidden.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, control)));
}

void Type(HWND dialog, int control, const std::wstring& text) {
    HWND edit = GetDlgItem(dialog, control);
    // WM_CHAR passes through the edit control's own filters and length limit, which setting the
    // text would bypass. The 1 is the repeat count.
    for (wchar_t ch : text) SendMessageW(edit, WM_CHAR, ch, 1);
}

std::wstring ControlText(HWND dialog, int control) {
    HWND window = GetDlgItem(dialog, control);
    const int length = GetWindowTextLengthW(window);
    // One extra place for the terminator that GetWindowTextW writes; the resize below drops it
    // again.
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(length);
    return text;
}

bool IsVisible(HWND dialog, int control) {
    // Reads the control's own style bit, because IsWindowVisible would also depend on the parent
    // windows.
    return (GetWindowLongW(GetDlgItem(dialog, control), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool IsEnabled(HWND dialog, int control) {
    return IsWindowEnabled(GetDlgItem(dialog, control)) != FALSE;
}

int FontWeight(HWND dialog, int control) {
    HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, control, WM_GETFONT, 0, 0));
    LOGFONTW info = {};
    // A control without a font of its own answers null here and gives weight 0, which is below
    // FW_BOLD.
    if (!font || !GetObjectW(font, sizeof(info), &info)) return 0;
    return info.lfWeight;
}

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::vector<std::wstring> ListColumn(HWND list, int column) {
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        // Zeroed for each row, so a failed read gives an empty text; longer texts are cut at 127
        // characters.
        wchar_t text[128] = {};
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 128;
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        texts.push_back(text);
    }
    return texts;
}

std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    // The search begins after the given row, so -1 includes row 0. With rows 1 and 3 selected it
    // goes -1, 1, 3, then -1 ends it.
    for (int row = -1; (row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0;)
        rows.push_back(row);
    return rows;
}

void SelectListRows(HWND list, const std::vector<int>& rows) {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = 0;
    // Row -1 means all rows: the old selection is cleared first so that just the given rows end up
    // selected.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    for (int row : rows) SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void DoubleClickRow(HWND list, int row) {
    NMITEMACTIVATE click = {};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
    click.hdr.code = NM_DBLCLK;
    click.iItem = row;
    SendMessageW(GetParent(list), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
}

void ClickListColumn(HWND list, int column) {
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageW(GetParent(list), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
}

BeepCount::BeepCount() {
    g_beeps = 0;
    SetBeepHookForTesting(&CountBeep);
}
BeepCount::~BeepCount() {
    SetBeepHookForTesting(nullptr);
}
int BeepCount::value() const {
    return g_beeps;
}

namespace {

// The book's record of that name (entries and groups alike).
PhonebookEntryPtr FindRecord(PhonebookDB& db, const std::wstring& name) {
    // A search text would narrow what FindEntries returns.
    db.SetSearchText(CNvString());
    EntryList found;
    db.FindEntries(found, true);
    // Either spelling matches, so "Team" finds a record named Team or [Team]; the first match
    // wins.
    for (const PhonebookEntryPtr& e : found)
        if (e && (name == e->name || L"[" + name + L"]" == e->name)) return e;
    return nullptr;
}

}  // namespace

std::vector<std::wstring> MembersInBook(const std::wstring& path, const std::wstring& group) {
    std::vector<std::wstring> names;
    PhonebookDB db;
    db.Initialize(nullptr, false);
    if (!db.Open(CNvString(path.c_str()), true)) return names;
    if (FindRecord(db, group)) {
        // GetEntry fills the current entry, so it has to be allocated first and freed afterwards.
        db.AllocateCurrentEntry();
        const bool loaded = db.IsUnicode()
                                ? db.GetEntry(db.GetCurrentWideEntry(), group.c_str(), CNvString(), -1) == 0
                                : db.GetEntry(db.GetCurrentNarrowEntry(), group.c_str(), CNvString(), -1) == 0;
        if (loaded) {
            EntryList members;
            db.FindGroupMembers(members);
            for (const PhonebookEntryPtr& e : members)
                if (e) names.push_back(e->name);
        }
        db.FreeCurrentEntry();
    }
    db.Close();
    std::sort(names.begin(), names.end());
    return names;
}

void AddMembersInBook(const std::wstring& path, const std::wstring& group, const std::vector<std::wstring>& names) {
    PhonebookDB db;
    db.Initialize(nullptr, false);
    if (!db.Open(CNvString(path.c_str()), false)) return;
    if (PhonebookEntryPtr g = FindRecord(db, group)) {
        for (const std::wstring& name : names)
            if (PhonebookEntryPtr e = FindRecord(db, name)) db.AddToGroup(g->id & 0xFFFF, e->id & 0xFFFF);
    }
    db.Close();
}

std::vector<std::wstring> EntryInBook(const std::wstring& path, const std::wstring& name) {
    PhonebookDB db;
    db.Initialize(nullptr, false);
    if (!db.Open(CNvString(path.c_str()), true)) return {};
    PhonebookEntryPtr e = FindRecord(db, name);
    db.Close();
    if (!e) return {};
    // Same order as kFieldEdits in EntryDlgTest.cpp; mailbox 0 becomes an empty text.
    return {e->name, e->fax, e->organisation, e->phone, e->email, e->mailbox ? std::to_wstring(e->mailbox) : L""};
}
