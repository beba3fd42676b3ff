#include "app/CPhoneBookDlg.h"

#include "app/AboutBox.h"
#include "app/AppState.h"
#include "app/CActivityDlg.h"
#include "app/WindowSizeRegistry.h"
#include "util/Accessibility.h"
#include "util/Help.h"
#include "controls/ListViewUIControl.h"
#include "util/MirroredLayout.h"
#include "controls/Tooltip.h"
#include "util/Dpi.h"
#include "model/CPhonebook.h"
#include "resources/resource.h"
#include "transfer/CConvertPhonebookDlg.h"
#include "util/SystemFunction.h"
#include "util/TextResourceLoader.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

namespace {

// The layout, in pixels at 96 DPI (scaled by the window's DPI). The list
// fills the window below a band that holds the search box on the left and
// the tool buttons on the right, ending where the list ends.
const int kMargin = 12;
const int kListTop = 44;
const int kSearchTop = 9;
const int kSearchWidth = 270;
const int kSearchHeight = 21;
const int kButtonTop = 8;
const int kButtonGap = 1;
// The tool buttons: 23 pixels square, picture box 10 by 9 dialog units.
const BitmapButtonSize kMainToolButton = {23, 23, 14, 13};
// Smallest list the layout keeps, and smallest window the user can size to.
const int kMinimumListWidth = 549;
const int kMinimumListHeight = 239;
const int kMinimumTrackWidth = 580;
const int kMinimumTrackHeight = 362;

const int kToolButtons[CPhoneBookDlg::kToolButtonCount] = {IDC_BTN_PROPERTIES, IDC_BTN_NEW_ENTRY, IDC_BTN_NEW_GROUP,
                                                           IDC_BTN_DELETE};

CNvString Text(UINT id) {
    return TextResourceLoader::LoadStringW(id);
}

// The timer that searches a change of the search box once typing has paused.
const UINT_PTR kSearchTimer = 1;
// The timer that gives the tool buttons their tooltips once the window is
// painted: a timer comes only when nothing waits to be painted.
const UINT_PTR kTooltipTimer = 2;

// True when a key the user typed waits in this thread's queue.
bool IsTypingAhead() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD) ||
           PeekMessageW(&msg, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE | PM_NOYIELD);
}

bool AnyFileMatches(const CNvString& pattern) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.GetLpcwstr(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

}  // namespace

CPhoneBookDlg::CPhoneBookDlg()
    : DialogBase(IDD_MAIN_WINDOW, IDD_MAIN_WINDOW_RTL, TRUE),
      m_icon(LoadIconW(g_hInstance, MAKEINTRESOURCEW(IDI_APP))),
      m_mirrored(IsMirroredLayout()) {}

CPhoneBookDlg::~CPhoneBookDlg() {
    // The window outlives the message loop; it must not reach this object
    // once it is gone. The model goes before the list it was lent (member
    // order).
    DestroyWindowNow();
}

void CPhoneBookDlg::SetStartupOptions(const CNvString& path, bool fixedFile, bool readOnly) {
    m_filePath = path;
    m_fixedFile = fixedFile;
    m_readOnly = readOnly;
}

INT_PTR CPhoneBookDlg::OnNotify(const NMHDR* header) {
    HandleListNotify(header, WM_NOTIFY, header ? header->idFrom : 0);
    // Delete in the list deletes the selection, after the usual question.
    if (header && header->idFrom == IDC_PHONEBOOK_LIST && header->code == LVN_KEYDOWN &&
        reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey == VK_DELETE) {
        PostMessageW(GetWindow(), WM_COMMAND, MAKEWPARAM(IDM_EDIT_DELETE, 1), 0);
        return FALSE;
    }
    // Keys that arrive in the list act on its focused row: one is shown from
    // the start, where the keys will act, without selecting it.
    if (header && header->idFrom == IDC_PHONEBOOK_LIST && header->code == NM_SETFOCUS &&
        SendMessageW(header->hwndFrom, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED) < 0 &&
        SendMessageW(header->hwndFrom, LVM_GETITEMCOUNT, 0, 0) > 0) {
        LVITEMW focus = {};
        focus.stateMask = LVIS_FOCUSED;
        focus.state = LVIS_FOCUSED;
        SendMessageW(header->hwndFrom, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&focus));
    }
    // Emptying the list needs no word per row: the window keeps nothing per
    // row, and a fill of the list empties it first.
    if (header && header->idFrom == IDC_PHONEBOOK_LIST && header->code == LVN_DELETEALLITEMS) return SetResult(TRUE);
    // The list holds no rows of its own: the row a typed text finds is the
    // list object's answer.
    if (header && header->idFrom == IDC_PHONEBOOK_LIST && header->code == LVN_ODFINDITEMW && m_list)
        return SetResult(m_list->GetNotifyResult());
    return FALSE;
}

INT_PTR CPhoneBookDlg::OnCommand(WORD id, WORD code, HWND /*control*/) {
    OnCommand(id, code);
    return FALSE;
}

INT_PTR CPhoneBookDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        // The first showing tells the size the window already has: what
        // was laid out for it stays.
        if (wParam != SIZE_MINIMIZED && (LOWORD(lParam) != m_laidOut.cx || HIWORD(lParam) != m_laidOut.cy)) Layout();
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = ScaleForDpi(kMinimumTrackWidth, m_dpi);
        info->ptMinTrackSize.y = ScaleForDpi(kMinimumTrackHeight, m_dpi);
        break;
    }
    case WM_DPICHANGED: OnDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam)); break;
    case WM_NCACTIVATE:
        // At the start, when another program started this one, the window
        // is still told to draw its caption inactive after it came to the
        // front (so Wine), and the caption would stay grey until the
        // activation moved away and back. The window in front draws its
        // caption active.
        if (!wParam && ::GetForegroundWindow() == GetWindow())
            return SetResult(DefWindowProcW(GetWindow(), WM_NCACTIVATE, TRUE, lParam));
        break;
    case WM_TIMER:
        if (wParam == kSearchTimer && !IsTypingAhead()) RunPendingSearch();
        if (wParam == kTooltipTimer) {
            KillTimer(GetWindow(), kTooltipTimer);
            AddToolTips();
        }
        break;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); break;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == GetDlgItem(GetWindow(), IDC_PHONEBOOK_LIST)) {
            ShowListMenu(lParam);
            return TRUE;
        }
        break;
    case WM_SYSCOMMAND:
        // Answered as not handled either way, so the system's own
        // processing follows.
        if ((wParam & 0xFFF0) == IDM_SYS_ABOUT) OnAbout();
        break;
    case WM_CLOSE: OnClose(); break;
    case WM_DESTROY:
        KillTimer(GetWindow(), kSearchTimer);
        KillTimer(GetWindow(), kTooltipTimer);
        m_searchPending = false;
        m_phonebook.reset();
        m_list.reset();
        break;
    }
    return FALSE;
}

namespace {
// The tool buttons' tooltips, which also name them.
const struct {
    int control;
    UINT text;
} kToolTips[] = {
    {IDC_BTN_PROPERTIES, IDS_TIP_PROPERTIES},
    {IDC_BTN_NEW_ENTRY, IDS_TIP_NEW_ENTRY},
    {IDC_BTN_NEW_GROUP, IDS_TIP_NEW_GROUP},
    {IDC_BTN_DELETE, IDS_TIP_DELETE},
};
}  // namespace

INT_PTR CPhoneBookDlg::OnInitDialog() {
    SendDlgItemMessageW(GetWindow(), IDC_SEARCH_BOX, EM_LIMITTEXT, 100, 0);

    m_dpi = WindowDpi(GetWindow());
    AddBitmapButtons({
        {&m_propertiesButton, IDC_BTN_PROPERTIES, IDB_BTN_PROPERTIES, IDB_BTN_PROPERTIES_DISABLED, kMainToolButton},
        {&m_newEntryButton, IDC_BTN_NEW_ENTRY, IDB_BTN_ADD, IDB_BTN_ADD_DISABLED, kMainToolButton},
        {&m_newGroupButton, IDC_BTN_NEW_GROUP, IDB_BTN_NEW_GROUP, IDB_BTN_NEW_GROUP_DISABLED, kMainToolButton},
        {&m_deleteButton, IDC_BTN_DELETE, IDB_BTN_DELETE, IDB_BTN_DELETE_DISABLED, kMainToolButton},
    });

    if (HMENU systemMenu = GetSystemMenu(GetWindow(), FALSE)) {
        const CNvString about = Text(IDS_SYSMENU_ABOUT);
        if (!about.IsEmpty()) {
            AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(systemMenu, MF_STRING, IDM_SYS_ABOUT, about.GetLpcwstr());
        }
    }

    SendMessageW(GetWindow(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessageW(GetWindow(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));

    RestoreWindowSize();

    g_helpOpened = 0;
    g_helpOwner = GetWindow();

    m_list = std::make_unique<ListViewUIControl>(static_cast<WORD>(IDC_PHONEBOOK_LIST), false);
    m_list->Attach(GetWindow());
    m_list->AddObserver(this);

    m_phonebook = std::make_unique<CPhonebook>(GetWindow());
    m_phonebook->AttachMainList(m_list.get(), CPhonebook::kFullLayout);

    // Named at once for assistive software, which may ask before the
    // tooltips below exist; the search box and the list have no visible
    // label.
    for (const auto& tip : kToolTips) SetDlgItemTextW(GetWindow(), tip.control, Text(tip.text).GetLpcwstr());
    SetAccessibleName(GetDlgItem(GetWindow(), IDC_SEARCH_BOX), Text(IDS_NAME_SEARCH).GetLpcwstr());
    SetAccessibleName(GetDlgItem(GetWindow(), IDC_PHONEBOOK_LIST), Text(IDS_NAME_BOOK_LIST).GetLpcwstr());

    // A tooltip is a window of its own, and four of them cost the start
    // as much as the list's fill: they are made once the window is shown
    // and painted, long before a pointer can rest on a button.
    SetTimer(GetWindow(), kTooltipTimer, USER_TIMER_MINIMUM, nullptr);

    ResetSearchBox();
    // The box starts empty; a hint says what it is for, also while the
    // box has the focus, which it gets first.
    const CNvString hint = Text(IDS_SEARCH_HINT);
    SendDlgItemMessageW(GetWindow(), IDC_SEARCH_BOX, EM_SETCUEBANNER, TRUE,
                        reinterpret_cast<LPARAM>(hint.GetLpcwstr()));

    if (!m_filePath.IsEmpty()) {
        const CNvString path = m_filePath;
        m_filePath.Empty();
        if (OpenPhonebook(path)) {
            m_phonebook->SortActiveList(0);
            m_phonebook->ClearSelection();
        }
    }
    ShowBookState(KindOfBook(m_filePath));
    // The template's positions are only a sketch: the window is laid out
    // now as it will be on every later size, so the first resize moves
    // nothing.
    Layout();
    return TRUE;
}

void CPhoneBookDlg::AddToolTips() {
    for (const auto& tip : kToolTips)
        AddButtonTooltip(GetDlgItem(GetWindow(), tip.control), 1, Text(tip.text).GetLpcwstr());
}

bool CPhoneBookDlg::OpenPhonebook(const CNvString& path) {
    bool result = true;
    if (!path.IsEmpty() && m_phonebook) {
        m_phonebook->Close();
        const bool opened = m_phonebook->Open(path, m_readOnly);
        result = opened;
        CNvString keptPath = path;
        if (opened && !m_phonebook->IsUnicode() && !m_readOnly) result = OfferConversion(path, &keptPath);
        if (result) {
            // Another book starts unfiltered: a search typed for the last
            // one would hide most of it, as if it were empty.
            m_phonebook->SetSearchText(CNvString());
            ResetSearchBox();
            m_phonebook->Refresh(true);
            m_filePath = keptPath;
            TellDamage(keptPath);
        } else {
            // Whether the file would not open or its conversion failed, the
            // window goes back to the book it showed before, so that its
            // title, its list and the book its commands act on agree.
            m_phonebook->Close();
            ReopenCurrentBook();
        }
    }
    ShowBookState(KindOfBook(m_filePath));
    return result;
}

// Asks whether to convert the older-format book just opened and converts it
// on Yes. Returns false only when a conversion was tried and failed; the
// path to keep becomes the converted book's.
bool CPhoneBookDlg::OfferConversion(const CNvString& path, CNvString* keptPath) {
    const CNvString newName = CPhonebook::ConvertedPath(path);
    if (AnyFileMatches(newName)) return true;

    INT_PTR answer;
    {
        CConvertPhonebookDlg question(this);
        answer = question.DoModal(GetWindow());
    }
    if (answer != IDYES) return true;

    CActivityDlg busy(GetWindow(), 0);
    busy.Start(Text(IDS_CONVERTING), CNvString(), 100, 200);
    const bool converted = m_phonebook->ConvertOldFormat(path, true);
    busy.Stop();
    if (converted) *keptPath = newName;
    return converted;
}

void CPhoneBookDlg::TellDamage(const CNvString& path) {
    unsigned lost = 0;
    std::vector<CNvString> names;
    if (!m_phonebook->GetDamage(&lost, &names)) return;
    CNvString text;
    if (lost == 0) {
        text.Format(Text(IDS_DAMAGED_NOTHING_LOST).GetLpcwstr(), path.GetLpcwstr());
    } else {
        // A long list stops after ten names.
        std::wstring list;
        for (size_t i = 0; i < names.size() && i < 10; ++i) list += (i ? L", " : L"") + names[i].str();
        if (names.size() > 10) list += L", \u2026";
        if (list.empty()) list = Text(IDS_DAMAGED_UNNAMED).str();
        text.Format(Text(IDS_DAMAGED_LOST).GetLpcwstr(), path.GetLpcwstr(), lost, list.c_str());
    }
    // A copy is written beside the user's own book only: a read-only or
    // shared book is told about, and left to whoever keeps it.
    const bool offer = KindOfBook(path) == kPersonal;
    std::wstring target = path.str();
    const size_t dot = target.find_last_of(L'.');
    const size_t slash = target.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        target += L".repaired";
    else
        target.insert(dot, L".repaired");
    if (offer) text = CNvString((text.str() + L"\n\n" + CNvString::Formatted(Text(IDS_DAMAGED_OFFER).GetLpcwstr(), target.c_str()).str()).c_str());
    const int answer = MessageBoxW(GetWindow(), text.GetLpcwstr(), Text(IDS_DAMAGED_CAPTION).GetLpcwstr(),
                                   (offer ? MB_YESNO : MB_OK) | MB_ICONWARNING);
    if (!offer || answer != IDYES) return;
    const bool written = m_phonebook->WriteRepairedCopy(CNvString(target.c_str()));
    MessageBoxW(GetWindow(),
                CNvString::Formatted(Text(written ? IDS_DAMAGED_REPAIRED : IDS_DAMAGED_NOT_REPAIRED).GetLpcwstr(),
                                     target.c_str())
                    .GetLpcwstr(),
                Text(IDS_DAMAGED_CAPTION).GetLpcwstr(), MB_OK | (written ? MB_ICONINFORMATION : MB_ICONWARNING));
}

void CPhoneBookDlg::ReopenCurrentBook() {
    if (m_filePath.IsEmpty() || !m_phonebook) return;
    m_phonebook->Open(m_filePath, m_readOnly);
    m_phonebook->Refresh(true);
}

int CPhoneBookDlg::KindOfBook(const CNvString& path) const {
    if (path.IsEmpty()) return kNoPhonebook;
    return (IsSharedPath(path) || m_readOnly) ? kShared : kPersonal;
}

// The one place that follows a change of book: the kind, then the
// editability it gives, then the buttons, the menu and the title, all from
// the same state, so that none of them is left from the previous book.
void CPhoneBookDlg::ShowBookState(int kind) {
    m_kind = kind;
    UpdateEditability();
    RebuildMenu();
    UpdateTitle();
}

void CPhoneBookDlg::UpdateEditability() {
    m_editable = m_phonebook && !m_phonebook->IsReadOnly() && m_kind != kShared;
    // Adding needs a book to add to.
    const bool canAdd = m_editable && m_phonebook->IsOpen();
    EnableControl(IDC_BTN_NEW_ENTRY, canAdd);
    EnableControl(IDC_BTN_NEW_GROUP, canAdd);
    // The list was filled before the editability was known.
    UpdateSelectionButtons(m_list ? m_list->GetSelectedCount() : 0);
}

void CPhoneBookDlg::UpdateSelectionButtons(int selected) {
    EnableControl(IDC_BTN_PROPERTIES, selected == 1 && m_editable);
    EnableControl(IDC_BTN_DELETE, selected != 0 && m_editable);
}

void CPhoneBookDlg::UpdateTitle() {
    CNvString title = Text(IDS_APP_TITLE);
    if (!m_filePath.IsEmpty()) {
        title += L" - ";
        title += m_filePath.Mid(m_filePath.ReverseFind(L'\\') + 1);
        const bool readOnly = m_phonebook && m_phonebook->IsReadOnly();
        const bool current = m_phonebook && m_phonebook->IsUnicode();
        if (readOnly && current)
            title += Text(IDS_TITLE_READONLY);
        else if (readOnly)
            title += Text(IDS_TITLE_OLD_READONLY);
        else if (!current)
            title += Text(IDS_TITLE_OLD_FORMAT);
    }
    SetWindowTextW(GetWindow(), title.GetLpcwstr());
}

void CPhoneBookDlg::ResetSearchBox() {
    // What the user typed before is searched first, as it would have been
    // had the keys not come faster than the searches.
    RunPendingSearch();
    m_searchActive = false;
    SetDlgItemTextW(GetWindow(), IDC_SEARCH_BOX, Text(IDS_SEARCH_INITIAL).GetLpcwstr());
    m_searchActive = true;
}

bool CPhoneBookDlg::IsSharedPath(const CNvString& path) {
    if (path.GetLength() < 2) return false;
    const wchar_t first = path[0];
    const wchar_t second = path[1];
    if (first == L'\\' && second == L'\\') return true;
    if (second != L':') return false;
    return (first >= L'G' && first <= L'Z') || (first >= L'g' && first <= L'z');
}

CPhoneBookDlg::MainLayout CPhoneBookDlg::ComputeLayout(int width, int height, UINT dpi) {
    auto px = [dpi](int value) { return ScaleForDpi(value, dpi); };
    MainLayout layout{};
    const int listWidth = std::max(width - 2 * px(kMargin), px(kMinimumListWidth));
    const int listHeight = std::max(height - px(kListTop) - px(kMargin), px(kMinimumListHeight));
    layout.list = RECT{px(kMargin), px(kListTop), px(kMargin) + listWidth, px(kListTop) + listHeight};

    // The buttons end where the list ends.
    const int buttonWidth = px(kMainToolButton.width);
    const int buttonHeight = px(kMainToolButton.height);
    const int step = buttonWidth + px(kButtonGap);
    int x = layout.list.right - kToolButtonCount * step + px(kButtonGap);
    for (RECT& button : layout.buttons) {
        button = RECT{x, px(kButtonTop), x + buttonWidth, px(kButtonTop) + buttonHeight};
        x += step;
    }

    // The search box keeps its width unless the buttons need the room.
    const int searchRight = std::min(static_cast<int>(layout.list.left) + px(kSearchWidth),
                                     static_cast<int>(layout.buttons[0].left) - px(kMargin));
    layout.search = RECT{layout.list.left, px(kSearchTop), std::max(searchRight, static_cast<int>(layout.list.left)),
                         px(kSearchTop) + px(kSearchHeight)};
    return layout;
}

void CPhoneBookDlg::Layout() {
    HWND window = GetWindow();
    if (!window) return;
    RECT client{};
    GetClientRect(window, &client);
    const MainLayout layout = ComputeLayout(client.right, client.bottom, m_dpi);
    auto place = [window](int control, const RECT& r) {
        SetWindowPos(GetDlgItem(window, control), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(IDC_SEARCH_BOX, layout.search);
    place(IDC_PHONEBOOK_LIST, layout.list);
    for (int i = 0; i < kToolButtonCount; ++i) place(kToolButtons[i], layout.buttons[i]);
    if (m_list) {
        m_laidOut = SIZE{client.right, client.bottom};
        int row = m_list->GetNextSelected(0);
        if (row < 0) row = 0;
        m_list->FitColumnsToClient();
        m_list->EnsureVisible(row, false);
    }
    InvalidateRect(window, nullptr, TRUE);
}

const BitmapButtonUIControl& CPhoneBookDlg::GetToolButton(int index) const {
    const BitmapButtonUIControl* buttons[kToolButtonCount] = {&m_propertiesButton, &m_newEntryButton, &m_newGroupButton,
                                                              &m_deleteButton};
    return *buttons[std::clamp(index, 0, kToolButtonCount - 1)];
}

void CPhoneBookDlg::OnDpiChanged(UINT dpi, const RECT* suggested) {
    if (dpi == 0) return;
    m_dpi = dpi;
    // The suggested rectangle keeps the window where it was on the
    // monitor it left, at the size it had there in the new DPI's pixels.
    if (suggested)
        SetWindowPos(GetWindow(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The size may be unchanged while the DPI is not.
    Layout();
}

void CPhoneBookDlg::HandleListNotify(const NMHDR* header, UINT message, WPARAM wParam) {
    if (!header || header->idFrom != IDC_PHONEBOOK_LIST || !m_list) return;
    // The buttons follow the number of selected rows. Counting them walks
    // every row, and a fill of the list sends thousands of notifications, so
    // the count is taken only for those that can change it.
    const auto* item = reinterpret_cast<const NMLISTVIEW*>(header);
    int selected = -1;
    switch (header->code) {
    case LVN_ITEMCHANGED:
        if (item->iItem < 0 || ((item->uChanged & LVIF_STATE) && ((item->uOldState ^ item->uNewState) & LVIS_SELECTED)))
            selected = m_list->GetSelectedCount();
        break;
    case LVN_DELETEITEM:
        // Sent while the row still exists.
        if (ListView_GetItemState(header->hwndFrom, item->iItem, LVIS_SELECTED))
            selected = m_list->GetSelectedCount() - 1;
        break;
    case LVN_DELETEALLITEMS: selected = 0; break;
    default: break;
    }
    // During a refill the buttons wait for its end (RefillList).
    if (selected >= 0 && !m_refilling) UpdateSelectionButtons(selected);
    m_list->HandleNotify(message, wParam, header);
}

void CPhoneBookDlg::SubjectChanged(int32_t subjectId) {
    if (!m_list || subjectId != m_list->GetSubjectId()) return;
    if (m_list->WasDoubleClicked()) {
        if (m_list->GetNextSelected(0) >= 0) OnProperties();
    } else if (m_list->SelectionChanged()) {
        // A refill empties the selection and selects its first row; the
        // menu follows once, after it.
        if (!m_refilling) RebuildMenu();
    } else if (m_list->ColumnClicked()) {
        m_phonebook->SortActiveList(m_list->GetClickedColumn());
    }
}

void CPhoneBookDlg::OnCommand(WORD command, WORD code) {
    if (command == IDC_SEARCH_BOX) {
        if (code == EN_CHANGE && m_searchActive && m_phonebook) OnSearchChanged();
        return;
    }
    // Every other command acts on the list of the text typed so far.
    RunPendingSearch();
    switch (command) {
    case IDOK:
        // Enter, from the dialog manager: on a row it opens the row, as a
        // double click does.
        if (m_list && ::GetFocus() == GetDlgItem(GetWindow(), IDC_PHONEBOOK_LIST) && m_list->GetNextSelected(0) >= 0)
            PostMessageW(GetWindow(), WM_COMMAND, MAKEWPARAM(IDM_EDIT_PROPERTIES, 1), 0);
        break;
    case IDM_FILE_NEW: OnNew(); break;
    case IDM_FILE_EXPORT: OnExport(); break;
    case IDM_FILE_OPEN: OnOpen(); break;
    case IDM_FILE_SAVE_AS: OnSaveAs(); break;
    case IDM_FILE_IMPORT: OnImport(); break;
    case IDM_FILE_EXIT: OnExit(); break;
    case IDM_EDIT_PROPERTIES:
    case IDC_BTN_PROPERTIES: OnProperties(); break;
    case IDM_EDIT_DELETE:
    case IDC_BTN_DELETE: OnDelete(); break;
    case IDM_EDIT_NEW_ENTRY:
    case IDC_BTN_NEW_ENTRY: OnNewEntry(); break;
    case IDM_EDIT_NEW_GROUP:
    case IDC_BTN_NEW_GROUP: OnNewGroup(); break;
    case IDM_EDIT_FIND_DUPLICATES: OnFindDuplicates(); break;
    case IDM_HELP_CONTENTS: OnHelp(); break;
    case IDM_HELP_ABOUT: OnAbout(); break;
    default: break;
    }
}

void CPhoneBookDlg::OnSearchChanged() {
    m_searchPending = true;
    if (IsTypingAhead()) {
        SetTimer(GetWindow(), kSearchTimer, USER_TIMER_MINIMUM, nullptr);
        return;
    }
    RunPendingSearch();
}

void CPhoneBookDlg::RunPendingSearch() {
    if (!m_searchPending) return;
    m_searchPending = false;
    KillTimer(GetWindow(), kSearchTimer);
    if (!m_phonebook) return;
    CNvString text;
    text.GetWindowTextW(GetDlgItem(GetWindow(), IDC_SEARCH_BOX));
    m_phonebook->SetSearchText(text);
    RefillList();
}

void CPhoneBookDlg::RefillList() {
    m_refilling = true;
    m_phonebook->Refresh(true);
    m_refilling = false;
    UpdateSelectionButtons(m_list ? m_list->GetSelectedCount() : 0);
    RebuildMenu();
}

void CPhoneBookDlg::OnDropFiles(HDROP drop) {
    static const auto queryFile = SystemFunction<decltype(&DragQueryFileW)>(L"shell32.dll", "DragQueryFileW");
    static const auto finish = SystemFunction<decltype(&DragFinish)>(L"shell32.dll", "DragFinish");
    if (!queryFile || !finish) return;
    if (queryFile(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT length = queryFile(drop, 0, nullptr, 0);
        std::vector<wchar_t> name(length + 1);
        queryFile(drop, 0, name.data(), length + 1);
        OpenPhonebook(CNvString(name.data()));
    }
    finish(drop);
}

void CPhoneBookDlg::OnClose() {
    // The model goes first: it still refers to the list it was lent.
    m_phonebook.reset();
    m_list.reset();
    SaveWindowSize();
    if (g_helpOpened == 1) CloseAllHelp();
    PostMessageW(::GetWindow(GetWindow(), GW_OWNER), WM_CLOSE, 0, 0);
    EndDialog(GetWindow(), IDOK);
}

void CPhoneBookDlg::EnableControl(int control, bool enable) {
    // Every notification of the list passes here, thousands for one fill of
    // the list; asking first spares the system call that changes nothing.
    HWND window = GetDlgItem(GetWindow(), control);
    if ((IsWindowEnabled(window) != FALSE) != enable) EnableWindow(window, enable ? TRUE : FALSE);
}

CNvString CPhoneBookDlg::RegistryKeyPath() const {
    return CNvString(L"Software\\Norvo\\") + Text(IDS_APP_TITLE);
}

void CPhoneBookDlg::RestoreWindowSize() {
    DWORD width = 0, height = 0;
    if (!ReadWindowSize(RegistryKeyPath().GetLpcwstr(), &width, &height)) return;
    ClampToMinimumWindowSize(&width, &height);
    SetWindowPos(GetWindow(), nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPhoneBookDlg::SaveWindowSize() {
    // The restored size: a minimised or maximised window's rectangle is not
    // the size the user gave it, and the next start opens at that size.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(GetWindow(), &placement)) return;
    const RECT& rect = placement.rcNormalPosition;
    WriteWindowSize(RegistryKeyPath().GetLpcwstr(), static_cast<DWORD>(rect.right - rect.left),
                    static_cast<DWORD>(rect.bottom - rect.top));
}
