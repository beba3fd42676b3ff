// The keyboard alone, on the real windows: F1 opens the topic of every
// dialog that has one, Shift+F10 and the context-menu key open the Edit
// menu over the main list, and the access keys of every window stay unique
// in every pack (the walk of AccessibilityTest reads them).
#include "Harness.h"
#include "HelpRecorder.h"
#include "Scenes.h"

#include "app/CPhoneBookDlg.h"
#include "resources/resource.h"
#include "util/Help.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The control that has the keys in `window`, else its first that takes them.
HWND KeyControl(HWND window) {
    HWND focus = GetFocus();
    if (focus && GetParent(focus) == window) return focus;
    return GetNextDlgTabItem(window, nullptr, FALSE);
}

void PressF1(HWND control) {
    SendMessageW(control, WM_KEYDOWN, VK_F1, 0x003B0001);
    SendMessageW(control, WM_KEYUP, VK_F1, 0xC03B0001);
}

class F1Help : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override { g_helpFilePath = L"C:\\help\\phonebook.chm"; }
    void TearDown() override { g_helpFilePath.Empty(); }
};

TEST_P(F1Help, OpensTheTopicOfEveryDialogThatHasOne) {
    constexpr UINT kHelpContextCommand = 0x000F;  // HH_HELP_CONTEXT
    HelpRecorder help;
    // In the order the scenes open them (the export before the import), for
    // each template and its twin.
    const std::vector<DWORD> transfer = {kHelpExport, kHelpImport, kHelpImport};
    std::map<UINT, std::vector<DWORD>> expected = {
        {IDD_ENTRY, {kHelpExistingEntry}},
        {IDD_ENTRY_RTL, {kHelpExistingEntry}},
        {IDD_GROUP, {kHelpExistingGroup}},
        {IDD_GROUP_RTL, {kHelpExistingGroup}},
        {IDD_ADD_MEMBERS, {kHelpAddMembers}},
        {IDD_ADD_MEMBERS_RTL, {kHelpAddMembers}},
        {IDD_IMPORT_EXPORT, transfer},
        {IDD_IMPORT_EXPORT_RTL, transfer},
        {IDD_CONVERT_PHONEBOOK, {kHelpConversion}},
        {IDD_CONVERT_PHONEBOOK_RTL, {kHelpConversion}},
    };
    int opened = 0;
    VisitEveryWindow(GetParam(), [&](HWND window, UINT templateId) {
        // The main window's F1 is its accelerator (MainWindowTest).
        if (templateId == IDD_MAIN_WINDOW || templateId == IDD_MAIN_WINDOW_RTL) return;
        SCOPED_TRACE("template " + std::to_string(templateId));
        const size_t before = HelpRecorder::Calls().size();
        HWND control = KeyControl(window);
        if (!control) return;  // the busy dialog takes no keys
        PressF1(control);
        std::vector<DWORD>& topics = expected[templateId];
        if (topics.empty()) {
            EXPECT_EQ(before, HelpRecorder::Calls().size()) << "a window without help asked for some";
            return;
        }
        ASSERT_EQ(before + 1, HelpRecorder::Calls().size()) << "F1 asked for no topic, or twice";
        EXPECT_EQ(topics.front(), HelpRecorder::Calls().back().data);
        EXPECT_EQ(kHelpContextCommand, HelpRecorder::Calls().back().command);
        topics.erase(topics.begin());
        ++opened;
    });
    EXPECT_EQ(7, opened) << "dialogs with help that F1 opened";
}

INSTANTIATE_TEST_SUITE_P(BothPacks, F1Help, ::testing::Values(L"ENU", L"HEB"));

// What the menu showed when it came up, read inside its own loop and then
// ended, as Esc would.
struct ShownMenu {
    std::vector<UINT> commands;
    std::vector<bool> enabled;
    bool seen = false;
};
ShownMenu g_shown;

void CALLBACK ReadMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup)) return;
    KillTimer(nullptr, timer);
    constexpr UINT kGetMenu = 0x01E1;  // MN_GETHMENU
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, kGetMenu, 0, 0));
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        g_shown.commands.push_back(GetMenuItemID(menu, i));
        g_shown.enabled.push_back(!(GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED));
    }
    g_shown.seen = true;
    EndMenu();
}

class ContextMenuKeys : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(ContextMenuKeys, OpenTheEditMenuOverTheList) {
    nvtest::ScopedLanguage pack(GetParam());
    TempFolder folder;
    const std::wstring book = folder.File(L"book.xpb");
    MakeBook(book, true, {{L"Ann Lee", L"555 1234"}, {L"Bob Hart", L"555 9876"}});
    DialogAnswerer answerer;
    MainWindow w({book});
    w.SelectRows({1});
    HWND list = w.item(IDC_PHONEBOOK_LIST);
    SetFocus(list);

    const struct {
        const char* name;
        UINT message;
        WPARAM key;
        bool shift;
    } presses[] = {
        {"context-menu key", WM_KEYDOWN, VK_APPS, false},
        {"Shift+F10", WM_SYSKEYDOWN, VK_F10, true},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        g_shown = ShownMenu();
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = press.shift ? 0x80 : 0;
        SetKeyboardState(keys);
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, ReadMenu);
        SendMessageW(list, press.message, press.key, 0x00010001);
        KillTimer(nullptr, timer);
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
        ASSERT_TRUE(g_shown.seen) << "no menu came up";
        EXPECT_EQ((std::vector<UINT>{IDM_EDIT_PROPERTIES, IDM_EDIT_DELETE, IDM_EDIT_NEW_ENTRY, IDM_EDIT_NEW_GROUP}),
                  g_shown.commands);
        EXPECT_EQ((std::vector<bool>{true, true, true, true}), g_shown.enabled);
    }
    EXPECT_TRUE(answerer.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(BothPacks, ContextMenuKeys, ::testing::Values(L"ENU", L"HEB"));

}  // namespace

namespace {

// A keyboard user who Tabs into the main list sees where the keys act: a
// row has the focus mark, also before anything was selected.
TEST(KeyboardFocus, TheMainListShowsAFocusedRowWhenItGetsTheKeys) {
    TempFolder folder;
    const std::wstring book = folder.File(L"book.xpb");
    MakeBook(book, true, {{L"Ann Lee", L"555 1234"}, {L"Bob Hart", L"555 9876"}});
    DialogAnswerer answerer;
    MainWindow w({book});
    HWND list = w.item(IDC_PHONEBOOK_LIST);
    ASSERT_EQ(2, ListView_GetItemCount(list));
    ASSERT_EQ(0u, ListView_GetSelectedCount(list));
    SetFocus(w.item(IDC_SEARCH_BOX));
    SetFocus(list);
    nvtest::PumpMessages();
    EXPECT_GE(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 0) << "no row shows the focus";
    EXPECT_EQ(0u, ListView_GetSelectedCount(list)) << "the focus alone selects nothing";
    // Down then moves from that row, as from any focused row.
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(1, ListView_GetNextItem(list, -1, LVNI_FOCUSED));
}

}  // namespace
