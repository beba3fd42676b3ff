// The main window as a keyboard user meets it: Tab through its controls,
// Delete and Enter in the list, access keys of every menu in every language
// pack.
#include "Harness.h"

#include "app/AppState.h"
#include "app/CPhoneBookDlg.h"
#include "app/Startup.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

namespace {

std::wstring PackPath(const wchar_t* language) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder = exe;
    folder = folder.substr(0, folder.rfind(L'\\') + 1);
    return TextResourceLoader::BuildTextDllFilePath(folder.c_str(), language).str();
}

// Loads another language pack for one test and puts the program's back.
struct ScopedPack {
    explicit ScopedPack(const wchar_t* language) {
        TextResourceLoader::Initialize(CNvString(PackPath(language).c_str()), false);
    }
    ~ScopedPack() { TextResourceLoader::Initialize(TextResourceLoader::GetProgramTextDllFilePath(), false); }
};

// The access key of a menu text: the character after a single "&" ("&&"
// is a literal ampersand), upper-cased as the menu compares it; 0 for none.
wchar_t AccessKey(const std::wstring& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        return static_cast<wchar_t>(std::towupper(text[i + 1]));
    }
    return 0;
}

std::wstring ItemText(HMENU menu, int position) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
    return text;
}

// Every text item of the menu has an access key no other item shares.
void ExpectUniqueAccessKeys(HMENU menu, const std::string& where) {
    std::vector<std::wstring> seen;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR) continue;
        const std::wstring text = ItemText(menu, i);
        const wchar_t key = AccessKey(text);
        SCOPED_TRACE(where + ", item " + std::to_string(i));
        EXPECT_NE(0, key) << "no access key";
        for (const std::wstring& other : seen)
            EXPECT_NE(AccessKey(other), key) << "key " << static_cast<int>(key) << " shared by two items";
        seen.push_back(text);
    }
}

// The system menu is left out: Wine adds its own "&About Wine" item there.
TEST(MenuAccessKeys, AreUniqueInEveryMenuOfEveryPack) {
    for (const wchar_t* language : {L"ENU", L"HEB"}) {
        const std::string pack = CNvString(language).GetAsMultiByte().data();
        ScopedPack scoped(language);
        ASSERT_EQ(language, LoadText(IDS_LANGUAGE_LAYOUT));
        MainWindow w({});
        HMENU bar = GetMenu(w.hwnd());
        ASSERT_EQ(3, GetMenuItemCount(bar));
        ExpectUniqueAccessKeys(bar, pack + " menu bar");
        for (int i = 0; i < GetMenuItemCount(bar); ++i)
            ExpectUniqueAccessKeys(GetSubMenu(bar, i), pack + " pop-up " + std::to_string(i));
    }
}

// Types X once a pop-up menu has opened, as a user reads the menu first.
LRESULT CALLBACK TypeXIntoOpenedMenu(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_INITMENUPOPUP) PostMessageW(message->hwnd, WM_KEYDOWN, 'X', 1);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A menu still open after its key closes, so the test fails instead of
// hanging: where two items share a key the menu only moves its highlight.
void CALLBACK EndOpenMenu(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    EndMenu();
}

// Alt+F opens the File menu and X picks Exit, the same keys as in every
// Windows program.
TEST(MenuAccessKeys, AltFThenXExits) {
    MainWindow w({});
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, TypeXIntoOpenedMenu, nullptr, GetCurrentThreadId());
    const UINT_PTR timer = SetTimer(nullptr, 0, 3000, EndOpenMenu);
    // What Alt+F becomes once the system has read it.
    SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_KEYMENU, L'f');
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(hook);
    PumpMessages();
    EXPECT_TRUE(w.ownerClosed());
}

// Keys go through the program's own message step, as the loop feeds them.
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        book = folder.File(L"book.xpb");
        MakeBook(book, true, {{L"Alice Smith", L"1"}, {L"Bob Jones", L"2"}, {L"Carol White", L"3"}});
        accelerators = LoadAcceleratorsW(g_hInstance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    }
    void TearDown() override { g_hMainDialog = nullptr; }

    void Press(UINT key, bool shift = false) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        MSG msg = {GetFocus(), WM_KEYDOWN, key, 1};
        ProcessMessage(msg, accelerators);
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
        PumpMessages();
    }

    TempFolder folder;
    std::wstring book;
    HACCEL accelerators = nullptr;
};

// Commands the window was sent or posted, in order.
std::vector<UINT> g_commands;
HWND g_watched = nullptr;
LRESULT CALLBACK RecordPostedCommands(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->hwnd == g_watched && msg->message == WM_COMMAND)
        g_commands.push_back(LOWORD(msg->wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(KeyboardTest, TabGoesFromTheSearchBoxToTheListAndTheButtonsAndBack) {
    MainWindow w({book});
    g_hMainDialog = w.hwnd();
    w.SelectRows({0});  // so every tool button is enabled
    const std::vector<int> order = {IDC_SEARCH_BOX,    IDC_PHONEBOOK_LIST, IDC_BTN_PROPERTIES, IDC_BTN_NEW_ENTRY,
                                    IDC_BTN_NEW_GROUP, IDC_BTN_DELETE,     IDC_SEARCH_BOX};
    SetFocus(w.item(IDC_SEARCH_BOX));
    for (size_t i = 1; i < order.size(); ++i) {
        Press(VK_TAB);
        EXPECT_EQ(w.item(order[i]), GetFocus()) << "Tab " << i << " should reach control " << order[i];
    }
    for (size_t i = order.size() - 1; i > 0; --i) {
        Press(VK_TAB, true);
        EXPECT_EQ(w.item(order[i - 1]), GetFocus()) << "Shift+Tab back to control " << order[i - 1];
    }
}

TEST_F(KeyboardTest, DeleteInTheListAsksThenDeletesTheSelection) {
    MainWindow w({book});
    g_hMainDialog = w.hwnd();
    w.SelectRows({0, 2});
    SetFocus(w.item(IDC_PHONEBOOK_LIST));
    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::Press(IDCANCEL));
    Press(VK_DELETE);
    ASSERT_EQ(1u, answers.shown().size());
    EXPECT_EQ(3u, w.Rows().size());
    answers.Queue(DialogAnswerer::Press(IDOK));
    w.SelectRows({0, 2});
    SetFocus(w.item(IDC_PHONEBOOK_LIST));
    Press(VK_DELETE);
    ASSERT_EQ(2u, answers.shown().size());
    EXPECT_EQ((std::vector<std::wstring>{L"Bob Jones"}), w.Rows());
    EXPECT_EQ((std::vector<std::wstring>{L"Bob Jones"}), NamesInBook(book));
    // Delete in the search box is the box's own key.
    SetFocus(w.item(IDC_SEARCH_BOX));
    w.SelectRows({0});
    Press(VK_DELETE);
    EXPECT_EQ(2u, answers.shown().size());
}

TEST_F(KeyboardTest, EnterOnARowRunsProperties) {
    MainWindow w({book});
    g_hMainDialog = w.hwnd();
    g_watched = w.hwnd();
    g_commands.clear();
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, RecordPostedCommands, nullptr, GetCurrentThreadId());
    // Enter in the search box or on a list without a selection opens nothing.
    SetFocus(w.item(IDC_SEARCH_BOX));
    Press(VK_RETURN);
    SetFocus(w.item(IDC_PHONEBOOK_LIST));
    Press(VK_RETURN);
    EXPECT_EQ(0, std::count(g_commands.begin(), g_commands.end(), IDM_EDIT_PROPERTIES));
    // On a selected row Enter opens the row's properties dialog; it is
    // cancelled here.
    DialogAnswerer answers;
    answers.Queue(DialogAnswerer::Press(IDCANCEL));
    w.SelectRows({1});
    Press(VK_RETURN);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(1, std::count(g_commands.begin(), g_commands.end(), IDM_EDIT_PROPERTIES));
    EXPECT_EQ(1u, answers.shown().size());
}

// What the user met once the loop had started: which window was active and
// in front, which control had the keys, how the caption was drawn.
struct StartState {
    HWND active = nullptr;
    HWND foreground = nullptr;
    HWND focus = nullptr;
    // The caption's colour is that of an active caption.
    bool captionActive = false;
};
StartState g_start;

// The caption as the user sees it, painted afresh: near its top edge,
// right of the title and left of the buttons, is it closer to the colours
// of an active caption or of an inactive one?
bool CaptionLooksActive(HWND main) {
    RedrawWindow(main, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    TITLEBARINFO title = {sizeof(title)};
    GetTitleBarInfo(main, &title);
    RECT window;
    GetWindowRect(main, &window);
    HDC dc = GetWindowDC(main);
    const COLORREF pixel =
        GetPixel(dc, (title.rcTitleBar.right - window.left) * 3 / 4, title.rcTitleBar.top - window.top + 2);
    ReleaseDC(main, dc);
    auto distance = [pixel](int colourIndex) {
        const COLORREF c = GetSysColor(colourIndex);
        return abs(GetRValue(c) - GetRValue(pixel)) + abs(GetGValue(c) - GetGValue(pixel)) +
               abs(GetBValue(c) - GetBValue(pixel));
    };
    return std::min(distance(COLOR_ACTIVECAPTION), distance(COLOR_GRADIENTACTIVECAPTION)) <
           std::min(distance(COLOR_INACTIVECAPTION), distance(COLOR_GRADIENTINACTIVECAPTION));
}

void CALLBACK ProbeAndClose(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    g_start.active = GetActiveWindow();
    g_start.foreground = GetForegroundWindow();
    g_start.focus = GetFocus();
    HWND main = g_hMainDialog;
    g_start.captionActive = CaptionLooksActive(main);
    PostMessageW(main, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK QuitOnClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The program starts behind the program that started it (here the desktop
// stands in): that one is in front while the window is shown.
LRESULT CALLBACK StartBehindAnotherProgram(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_SHOWWINDOW && message->wParam && g_hMainDialog &&
        message->hwnd == g_hMainDialog)
        SetForegroundWindow(GetDesktopWindow());
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Started as WinMain starts it (an invisible owner, the window shown, the
// loop running) by another program, the window comes to the front active,
// its caption lit, and the user can type a search at once.
TEST_F(KeyboardTest, AtStartTheWindowIsInFrontActiveWithTheKeysInTheSearchBox) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = QuitOnClose;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"StartOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, L"StartOwner", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ShowWindow(owner, SW_HIDE);
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, StartBehindAnotherProgram, nullptr, GetCurrentThreadId());
    g_start = StartState();
    CPhoneBookDlg dlg;
    dlg.SetStartupOptions(CNvString(book.c_str()), false, false);
    SetTimer(nullptr, 0, 300, ProbeAndClose);
    EXPECT_EQ(0, RunMainWindow([&] { return dlg.Create(owner); }, accelerators));
    UnhookWindowsHookEx(hook);
    HWND main = dlg.GetWindow();
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(main, g_start.foreground);
    EXPECT_EQ(main, g_start.active);
    EXPECT_TRUE(g_start.captionActive) << "the caption is drawn inactive";
    EXPECT_EQ(GetDlgItem(main, IDC_SEARCH_BOX), g_start.focus);
    DestroyWindow(owner);
}

// Told to draw its caption inactive while it is the window in front (as
// Wine tells a program's active window that came to the front at start),
// the window still draws it active; behind another window it draws it
// inactive.
TEST_F(KeyboardTest, TheWindowInFrontKeepsItsCaptionLit) {
    MainWindow w({book});
    SetForegroundWindow(w.hwnd());
    PumpMessages();
    ASSERT_EQ(w.hwnd(), GetForegroundWindow());
    SendMessageW(w.hwnd(), WM_NCACTIVATE, FALSE, 0);
    EXPECT_TRUE(CaptionLooksActive(w.hwnd()));
    SetForegroundWindow(GetDesktopWindow());
    PumpMessages();
    ASSERT_NE(w.hwnd(), GetForegroundWindow());
    SendMessageW(w.hwnd(), WM_NCACTIVATE, FALSE, 0);
    EXPECT_FALSE(CaptionLooksActive(w.hwnd()));
}

}  // namespace
