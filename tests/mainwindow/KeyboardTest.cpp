// The main window as a keyboard user meets it: access keys of every menu in
// every language pack.
#include "Harness.h"

#include "resources/resource.h"
#include "util/TextResourceLoader.h"

#include <gtest/gtest.h>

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
    if (code == HC_ACTION && message->message == WM_INITMENUPOPUP)
        PostMessageW(message->hwnd, WM_KEYDOWN, 'X', 1);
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

}  // namespace
