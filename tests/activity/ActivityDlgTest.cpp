#include "app/CActivityDlg.h"

#include "TestSupport.h"
#include "app/AppState.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <vector>

namespace {

using nvtest::WindowText;

// The dialog once it is set up and on the screen.
HWND WaitForDialog(const CActivityDlg& activity) {
    for (int i = 0; i < 500; ++i) {
        HWND dialog = activity.GetDialogWindow();
        if (dialog && IsWindowVisible(dialog)) return dialog;
        Sleep(10);
    }
    return nullptr;
}

int BarPosition(HWND dialog) {
    return static_cast<int>(SendMessageW(GetDlgItem(dialog, IDC_ACTIVITY_PROGRESS), PBM_GETPOS, 0, 0));
}

// A timer that never fires on its own: the test sends the ticks.
constexpr uint32_t kManualTimer = 1000000;

TEST(CActivityDlg, BarOnlyWithoutAMessageAndAMessageLineWithOne) {
    CActivityDlg activity(nullptr, 0);
    activity.Start(L"Converting", L"", 0, 200);
    HWND dialog = WaitForDialog(activity);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), L"Converting");
    EXPECT_EQ(GetDlgItem(dialog, IDC_ACTIVITY_MESSAGE), nullptr);
    EXPECT_NE(GetDlgItem(dialog, IDC_ACTIVITY_PROGRESS), nullptr);
    EXPECT_FALSE(GetWindowLongW(dialog, GWL_STYLE) & WS_SYSMENU);  // no close box
    RECT barOnly{};
    GetWindowRect(dialog, &barOnly);

    activity.Start(L"Working", L"Please wait", 0, 200);
    EXPECT_FALSE(IsWindow(dialog));  // Start ended the first dialog
    dialog = WaitForDialog(activity);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), L"Working");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_ACTIVITY_MESSAGE)), L"Please wait");
    RECT withMessage{};
    GetWindowRect(dialog, &withMessage);
    EXPECT_GT(withMessage.bottom - withMessage.top, barOnly.bottom - barOnly.top);
    activity.Stop();
    EXPECT_FALSE(IsWindow(dialog));
}

// The positions the dialog's thread sets on its bar, in order.
std::vector<WPARAM> g_positionsSet;
LRESULT CALLBACK RecordBarPositions(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == PBM_SETPOS) g_positionsSet.push_back(call->wParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(CActivityDlg, BarGrowsInWideningStepsAndStartsOverAfterTheEnd) {
    CActivityDlg activity(nullptr, 0);
    activity.Start(L"Converting", L"", kManualTimer, 200);
    HWND dialog = WaitForDialog(activity);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(BarPosition(dialog), 0);

    std::vector<int> positions;
    for (int tick = 1; tick <= 20; ++tick) {
        SendMessageW(dialog, WM_TIMER, 7, 0);
        positions.push_back(BarPosition(dialog));
    }
    const std::vector<int> expected = {1,  3,  6,  10,  15,  21,  28,  36,  45,  55,
                                       66, 78, 91, 105, 120, 136, 153, 171, 190, 200};
    EXPECT_EQ(positions, expected);

    // The twenty-first tick finds the bar full: it shows the end, then 0.
    g_positionsSet.clear();
    HHOOK hook =
        SetWindowsHookExW(WH_CALLWNDPROC, &RecordBarPositions, nullptr, GetWindowThreadProcessId(dialog, nullptr));
    ASSERT_NE(hook, nullptr);
    SendMessageW(dialog, WM_TIMER, 7, 0);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(g_positionsSet, (std::vector<WPARAM>{199, 0}));
    EXPECT_EQ(BarPosition(dialog), 0);
    SendMessageW(dialog, WM_TIMER, 7, 0);
    EXPECT_EQ(BarPosition(dialog), 1);
    activity.Stop();
}

TEST(CActivityDlg, NoTimerLeavesTheBarAtZero) {
    CActivityDlg activity(nullptr, 0);
    activity.Start(L"Converting", L"", 0, 200);
    HWND dialog = WaitForDialog(activity);
    ASSERT_NE(dialog, nullptr);
    Sleep(400);
    EXPECT_EQ(BarPosition(dialog), 0);
    activity.Stop();

    // With a real timer the bar moves on its own.
    activity.Start(L"Converting", L"", 20, 200);
    dialog = WaitForDialog(activity);
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < 100 && BarPosition(dialog) == 0; ++i) Sleep(10);
    EXPECT_GT(BarPosition(dialog), 0);
}

TEST(CActivityDlg, CentredOverItsOwnerOrSizedLikeItAndNotMovable) {
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 100, 80, 600, 400, nullptr, nullptr,
                                 nullptr, nullptr);
    {
        CActivityDlg activity(owner, 0);
        activity.Start(L"Converting", L"", 0, 200);
        HWND dialog = WaitForDialog(activity);
        ASSERT_NE(dialog, nullptr);
        RECT rect{};
        GetWindowRect(dialog, &rect);
        EXPECT_EQ(rect.left, 100 + (600 - (rect.right - rect.left)) / 2);
        EXPECT_EQ(rect.top, 80 + (400 - (rect.bottom - rect.top)) / 2);

        SetWindowPos(dialog, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT after{};
        GetWindowRect(dialog, &after);
        EXPECT_EQ(after.left, rect.left);
        EXPECT_EQ(after.top, rect.top);
        // The wait cursor shows over the whole dialog.
        EXPECT_TRUE(SendMessageW(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(dialog), HTCLIENT));
    }
    {
        CActivityDlg activity(owner, 1);
        activity.Start(L"Converting", L"", 0, 200);
        HWND dialog = WaitForDialog(activity);
        ASSERT_NE(dialog, nullptr);
        RECT rect{};
        GetWindowRect(dialog, &rect);
        EXPECT_EQ(rect.left, 100);
        EXPECT_EQ(rect.right - rect.left, 600);
        EXPECT_EQ(rect.bottom - rect.top, 400);
    }
    DestroyWindow(owner);
}

// Durations are left to measurements: on a loaded machine any bound fails.
// A Stop with nothing running returns (the watchdog would catch a hang) and
// leaves the object idle.
TEST(CActivityDlg, StopTwiceAndStopWithoutStartAreHarmless) {
    CActivityDlg idle(nullptr, 0);
    idle.Stop();
    EXPECT_EQ(idle.GetDialogWindow(), nullptr);

    CActivityDlg activity(nullptr, 0);
    activity.Start(L"Converting", L"", 100, 200);
    HWND dialog = WaitForDialog(activity);
    ASSERT_NE(dialog, nullptr);
    activity.Stop();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(activity.GetDialogWindow(), nullptr);
    activity.Stop();
    EXPECT_EQ(activity.GetDialogWindow(), nullptr);

    // The object starts again after both.
    activity.Start(L"Converting", L"", 100, 200);
    dialog = WaitForDialog(activity);
    EXPECT_NE(dialog, nullptr);
    activity.Stop();
    EXPECT_FALSE(IsWindow(dialog));
}

TEST(CActivityDlg, FiftyCyclesLeakNoHandlesAndNeverHang) {
    DWORD handlesBefore = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
    for (int i = 0; i < 50; ++i) {
        CActivityDlg activity(nullptr, 0);
        activity.Start(L"Converting", i % 2 ? L"Message" : L"", 100, 200);
        // Every other cycle stops before the dialog can have come up.
        if (i % 2) WaitForDialog(activity);
        activity.Stop();
        EXPECT_EQ(activity.GetDialogWindow(), nullptr);
    }
    DWORD handlesAfter = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
    EXPECT_LE(handlesAfter, handlesBefore + 2);
}

TEST(CActivityDlg, DialogThatCannotBeMadeEndsItsThreadAndStopReturns) {
    const HINSTANCE program = g_hInstance;
    g_hInstance = GetModuleHandleW(L"kernel32.dll");  // holds no such templates
    CActivityDlg activity(nullptr, 0);
    activity.Start(L"Converting", L"", 100, 200);
    activity.Stop();
    EXPECT_EQ(activity.GetDialogWindow(), nullptr);
    g_hInstance = program;
}

// Holds the creation of the busy dialog on its own thread, so that it comes
// up only after Stop stopped waiting for it, and records the late dialog.
DWORD g_testThread = 0;
std::atomic<HWND> g_lateDialog{nullptr};
LRESULT CALLBACK DelayDialogs(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && GetCurrentThreadId() != g_testThread) {
        auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
        if (create->lpcs->lpszClass == MAKEINTRESOURCEW(0x8002)) {  // dialog class #32770
            Sleep(900);
            g_lateDialog = reinterpret_cast<HWND>(wParam);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(CActivityDlg, DialogComingUpAfterStopGaveUpClosesItselfAndStopDoesNotHang) {
    g_testThread = GetCurrentThreadId();
    g_lateDialog = nullptr;
    HHOOK hook = SetWindowsHookExW(WH_CBT, &DelayDialogs, GetModuleHandleW(nullptr), 0);
    ASSERT_NE(hook, nullptr);
    CActivityDlg activity(nullptr, 0);
    activity.Start(L"Converting", L"", 100, 200);
    activity.Stop();
    UnhookWindowsHookEx(hook);
    // Stop returned only after the late dialog came up (it waited for the
    // dialog's thread), and that dialog closed itself.
    HWND late = g_lateDialog;
    EXPECT_NE(late, nullptr);
    EXPECT_FALSE(IsWindow(late));
    EXPECT_EQ(activity.GetDialogWindow(), nullptr);
}

TEST(CActivityDlg, HebrewUsesTheMirroredTemplates) {
    nvtest::ScopedLanguage hebrew(L"HEB");
    CActivityDlg activity(nullptr, 0);
    for (const wchar_t* message : {L"", L"Message"}) {
        activity.Start(L"Converting", message, 0, 200);
        HWND dialog = WaitForDialog(activity);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
        EXPECT_EQ(GetDlgItem(dialog, IDC_ACTIVITY_MESSAGE) != nullptr, *message != 0);
    }
}

// The caption of a right-to-left dialog is painted up to its frame: the
// last column by the frame is not left dark.
TEST(CActivityDlg, TheMirroredCaptionReachesTheFrame) {
    nvtest::ScopedLanguage hebrew(L"HEB");
    CActivityDlg activity(nullptr, 0);
    activity.Start(L"Converting", L"", 0, 200);
    HWND dialog = WaitForDialog(activity);
    ASSERT_NE(dialog, nullptr);
    RedrawWindow(dialog, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    TITLEBARINFO title = {sizeof(title)};
    ASSERT_TRUE(GetTitleBarInfo(dialog, &title));
    RECT window;
    GetWindowRect(dialog, &window);
    HDC dc = GetWindowDC(dialog);
    SetLayout(dc, 0);  // screen order: the frame on the right is the right one
    const int inner = title.rcTitleBar.right - window.left - 1;
    int dark = 0;
    for (int y = title.rcTitleBar.top - window.top; y < title.rcTitleBar.bottom - window.top; ++y) {
        const COLORREF edge = GetPixel(dc, inner, y), next = GetPixel(dc, inner - 1, y);
        if (edge != next && edge == RGB(0, 0, 0)) ++dark;
    }
    ReleaseDC(dialog, dc);
    activity.Stop();
    EXPECT_EQ(0, dark) << "rows of the caption end in a dark pixel at x " << inner;
}

}  // namespace
