/*
 * Tests how a subclass object takes over a control's window procedure and gives it back. The
 * fixture makes a child control whose own procedure is OwnProc; a ping reaches the subclass
 * handler first and then, unless the handler skips it or throws, OwnProc. OwnProc answers a ping
 * with 42 and the recording handler with 7, so the returned number tells whose result won. What
 * OwnProc saw travels through the global g_own, which SetUp resets before each test.
 */
#include "controls/WindowSubclasser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr UINT kPing = WM_APP + 1;
constexpr LRESULT kOwnResult = 42;
constexpr LRESULT kHandlerResult = 7;

// What the control's own procedure saw, and the subclass state it found
// while handling WM_DESTROY.
struct OwnLog {
    std::vector<UINT> messages;
    bool destroySeen = false;
    // These two start as true, the failing value, so a test cannot pass on them when WM_DESTROY
    // never reached OwnProc.
    bool propertyAtDestroy = true;
    bool callerDataAtDestroy = true;
    LONG_PTR procAtDestroy = 0;
};
// Global because a window procedure gets no pointer to the test.
OwnLog g_own;

LRESULT CALLBACK OwnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPing) {
        g_own.messages.push_back(message);
        return kOwnResult;
    }
    if (message == WM_DESTROY) {
        g_own.destroySeen = true;
        g_own.propertyAtDestroy = GetPropW(hwnd, WindowSubclasser::PreviousProcProperty()) != nullptr;
        g_own.callerDataAtDestroy = GetPropW(hwnd, WindowSubclasser::CallerDataProperty()) != nullptr;
        // Read while WM_DESTROY is being handled, since after the window is gone neither its
        // properties nor its procedure can be queried.
        g_own.procAtDestroy = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Records pings and answers them with 7. A test sets keepNext or skipNext beforehand; the next
// ping copies them into the base class's flags and clears them, so the ping after that sets both
// base flags back to false.
class RecordingSubclasser : public WindowSubclasser {
public:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kPing) {
            seen.push_back(message);
            // The number of pings OwnProc had handled when this handler ran: 0 on the first ping
            // proves that the handler came first.
            ownCallsBefore.push_back(g_own.messages.size());
            m_keepHandlerResult = keepNext;
            m_skipPreviousProc = skipNext;
            keepNext = skipNext = false;
            return kHandlerResult;
        }
        return WindowSubclasser::HandleMessage(hwnd, message, wParam, lParam);
    }
    std::vector<UINT> seen;
    std::vector<size_t> ownCallsBefore;
    bool keepNext = false;
    bool skipNext = false;
};

// Throws on the first ping only; later pings take the base class's normal path, which shows
// whether the subclass survives the exception.
class ThrowingSubclasser : public WindowSubclasser {
public:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kPing && throwNext) {
            throwNext = false;
            throw std::runtime_error("from a subclass handler");
        }
        return WindowSubclasser::HandleMessage(hwnd, message, wParam, lParam);
    }
    bool throwNext = true;
};

class Subclassing : public ::testing::Test {
protected:
    void SetUp() override {
        g_own = OwnLog();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = OwnProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"NvSubclassTestControl";
        RegisterClassW(&wc);  // fails harmlessly when already registered
        // Stands in for the dialog: destroying it also destroys the control, as happens to the
        // controls of a real dialog.
        parent =
            CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        control = CreateWindowExW(0, L"NvSubclassTestControl", L"", WS_CHILD, 0, 0, 50, 20, parent,
                                  reinterpret_cast<HMENU>(1001), nullptr, nullptr);
        ASSERT_TRUE(control);
        // The baseline for "restored", so it has to be read before a test subclasses the control.
        ownProc = GetWindowLongPtrW(control, GWLP_WNDPROC);
    }
    // Runs after the test body, so subclass objects local to a test are already gone when the
    // parent dies here. Tests that destroy the parent themselves leave nothing to do.
    void TearDown() override {
        if (IsWindow(parent)) DestroyWindow(parent);
    }
    // True when either property is left, so EXPECT_FALSE on it demands that both were removed.
    bool HasProperties() const {
        return GetPropW(control, WindowSubclasser::PreviousProcProperty()) ||
               GetPropW(control, WindowSubclasser::CallerDataProperty());
    }

    HWND parent = nullptr;
    HWND control = nullptr;
    LONG_PTR ownProc = 0;
};

}  // namespace

TEST_F(Subclassing, PropertyNames) {
    EXPECT_STREQ(L"NvoWndSubclassProp", WindowSubclasser::PreviousProcProperty());
    EXPECT_STREQ(L"NvoWndSubclassPropCallerData", WindowSubclasser::CallerDataProperty());
}

TEST_F(Subclassing, HandlerSeesMessageFirstAndOwnResultIsReturned) {
    RecordingSubclasser sub;
    ASSERT_TRUE(sub.SubclassWindow(control));
    EXPECT_EQ(control, sub.GetSubclassedWindow());
    EXPECT_EQ(ownProc, reinterpret_cast<LONG_PTR>(sub.GetPreviousProc()));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&WindowSubclasser::SubclassWndProc), GetWindowLongPtrW(control, GWLP_WNDPROC));
    EXPECT_EQ(reinterpret_cast<HANDLE>(ownProc), GetPropW(control, WindowSubclasser::PreviousProcProperty()));
    // Converted to the base pointer first because the property is compared as an untyped handle,
    // and a derived object's address need not equal that of its base part.
    EXPECT_EQ(static_cast<HANDLE>(static_cast<WindowSubclasser*>(&sub)),
              GetPropW(control, WindowSubclasser::CallerDataProperty()));

    // The handler returned 7, yet the sender gets 42: without the keep flag the own procedure's
    // result wins.
    EXPECT_EQ(kOwnResult, SendMessageW(control, kPing, 0, 0));
    ASSERT_EQ(1u, sub.seen.size());
    EXPECT_EQ(0u, sub.ownCallsBefore[0]);  // the handler ran before the own procedure
    EXPECT_EQ(1u, g_own.messages.size());
}

TEST_F(Subclassing, KeepAndSkipFlagsLastOneMessage) {
    RecordingSubclasser sub;
    ASSERT_TRUE(sub.SubclassWindow(control));

    // Keep changes only the result: the first ping gives 7 although OwnProc ran, the second gives
    // 42 again, and OwnProc has then counted 2 pings.
    sub.keepNext = true;
    EXPECT_EQ(kHandlerResult, SendMessageW(control, kPing, 0, 0));
    EXPECT_EQ(1u, g_own.messages.size());  // the own procedure still ran
    EXPECT_EQ(kOwnResult, SendMessageW(control, kPing, 0, 0));

    // Skip leaves OwnProc out, so the handler's 7 is the only result and the count stays at 2; the
    // following ping raises it to 3.
    sub.skipNext = true;
    EXPECT_EQ(kHandlerResult, SendMessageW(control, kPing, 0, 0));
    EXPECT_EQ(2u, g_own.messages.size());  // skipped this time
    EXPECT_EQ(kOwnResult, SendMessageW(control, kPing, 0, 0));
    EXPECT_EQ(3u, g_own.messages.size());
}

TEST_F(Subclassing, ControlDestroyedWithItsDialogIsRestoredBeforeItsOwnDestroy) {
    RecordingSubclasser sub;
    ASSERT_TRUE(sub.SubclassWindow(control));
    // DestroyWindow sends WM_DESTROY to the child before it returns, so g_own can be checked right
    // away.
    DestroyWindow(parent);

    ASSERT_TRUE(g_own.destroySeen);
    EXPECT_FALSE(g_own.propertyAtDestroy);
    EXPECT_FALSE(g_own.callerDataAtDestroy);
    EXPECT_EQ(ownProc, g_own.procAtDestroy);
    EXPECT_EQ(nullptr, sub.GetSubclassedWindow());
    EXPECT_EQ(nullptr, sub.GetPreviousProc());
    sub.UnsubclassWindow();  // on a dead window: only clears, touches nothing
    EXPECT_EQ(nullptr, sub.GetSubclassedWindow());
}

TEST_F(Subclassing, ObjectDestroyedFirstHandsTheControlBack) {
    auto* sub = new RecordingSubclasser;
    ASSERT_TRUE(sub->SubclassWindow(control));
    // The control is still alive here, so the destructor has to put back the procedure and remove
    // the properties itself.
    delete sub;

    EXPECT_EQ(ownProc, GetWindowLongPtrW(control, GWLP_WNDPROC));
    EXPECT_FALSE(HasProperties());
    EXPECT_EQ(kOwnResult, SendMessageW(control, kPing, 0, 0));
    EXPECT_EQ(1u, g_own.messages.size());
}

TEST_F(Subclassing, SecondSubclassOfTheSameWindowIsRefused) {
    RecordingSubclasser first;
    RecordingSubclasser second;
    ASSERT_TRUE(first.SubclassWindow(control));
    EXPECT_FALSE(second.SubclassWindow(control));
    // Subclassing again with the same object re-links it rather than
    // saving its own procedure as the previous one.
    ASSERT_TRUE(first.SubclassWindow(control));
    EXPECT_EQ(ownProc, reinterpret_cast<LONG_PTR>(first.GetPreviousProc()));
    EXPECT_EQ(kOwnResult, SendMessageW(control, kPing, 0, 0));
    // One ping, seen once: linking the same object a second time did not stack a second call of
    // its handler.
    EXPECT_EQ(1u, first.seen.size());
    EXPECT_TRUE(second.seen.empty());
}

namespace {

TEST_F(Subclassing, AnExceptionInTheHandlerComesBackAsAHandledMessage) {
    ThrowingSubclasser sub;
    ASSERT_TRUE(sub.SubclassWindow(control));
    // Answered by the subclass with 0; the control's own procedure is spared
    // a message whose handling failed half-way.
    EXPECT_EQ(0, SendMessageW(control, kPing, 0, 0));
    EXPECT_TRUE(g_own.messages.empty());
    // The window goes on working, and is handed back whole when it dies.
    EXPECT_EQ(kOwnResult, SendMessageW(control, kPing, 0, 0));
    EXPECT_EQ(1u, g_own.messages.size());
    // The subclass object is still alive here, so this covers the hand-back during WM_DESTROY,
    // after an earlier exception.
    DestroyWindow(parent);
    EXPECT_TRUE(g_own.destroySeen);
    EXPECT_EQ(ownProc, g_own.procAtDestroy);
}

}  // namespace
