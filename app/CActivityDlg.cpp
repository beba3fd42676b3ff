#include "app/CActivityDlg.h"

#include "app/AppState.h"
#include "util/Accessibility.h"
#include "resources/resource.h"

#include <commctrl.h>
#include <process.h>

namespace {
constexpr UINT_PTR kStepTimer = 7;
// How long Stop waits for the dialog to come up before it leaves the
// closing to the dialog itself.
constexpr DWORD kShownWait = 500;
}  // namespace

CActivityDlg::CActivityDlg(HWND owner, int placementMode)
    : DialogBase(IDD_ACTIVITY, IDD_ACTIVITY_RTL),
      m_stepCounter(0),
      m_lastPosition(0),
      m_busyCursor(static_cast<HCURSOR>(LoadImageW(nullptr, IDC_WAIT, IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE))),
      m_shownEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_dialog(nullptr),
      m_timerInterval(0),
      m_range(0),
      m_owner(owner),
      m_placementMode(placementMode),
      m_initialised(false),
      m_stopRequested(false) {}

CActivityDlg::~CActivityDlg() {
    Stop();
}

void CActivityDlg::Start(const CNvString& title, const CNvString& message, uint32_t timerInterval, uint32_t range) {
    Stop();
    m_title = title;
    m_message = message;
    m_timerInterval = timerInterval;
    m_range = range;
    m_stepCounter = 0;
    m_lastPosition = 0;
    m_initialised = false;
    m_stopRequested = false;
    if (!m_shownEvent) return;
    // A dialog of an earlier run may have signalled after its Stop gave up
    // waiting; that signal must not count for this run.
    ResetEvent(m_shownEvent.get());
    unsigned(__stdcall * procedure)(void*) = m_message.IsEmpty() ? &ThreadWithoutMessage : &ThreadWithMessage;
    m_thread.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, procedure, this, 0, nullptr)));
}

void CActivityDlg::Stop() {
    if (!m_shownEvent || !m_thread) return;
    m_stopRequested = true;
    // The thread ending counts as well as the event: a dialog that could not
    // be made ends its thread without ever signalling.
    HANDLE waitFor[2] = {m_shownEvent.get(), m_thread.get()};
    if (WaitForMultipleObjects(2, waitFor, FALSE, kShownWait) == WAIT_OBJECT_0)
        SendMessageW(m_dialog.load(), WM_CLOSE, 0, 0);
    if (m_owner) SetForegroundWindow(m_owner);
    WaitForSingleObject(m_thread.get(), INFINITE);
    m_thread.reset();
    m_dialog = nullptr;
}

unsigned __stdcall CActivityDlg::ThreadWithMessage(void* self) {
    return static_cast<CActivityDlg*>(self)->RunDialog(IDD_ACTIVITY_MESSAGE, IDD_ACTIVITY_MESSAGE_RTL);
}

unsigned __stdcall CActivityDlg::ThreadWithoutMessage(void* self) {
    return static_cast<CActivityDlg*>(self)->RunDialog(IDD_ACTIVITY, IDD_ACTIVITY_RTL);
}

unsigned CActivityDlg::RunDialog(UINT templateId, UINT mirroredTemplateId) {
    SetTemplates(templateId, mirroredTemplateId);
    DoModal(nullptr);
    return 0;
}

INT_PTR CActivityDlg::OnInitDialog() {
    HWND dialog = GetWindow();
    m_dialog = dialog;

    RECT size{};
    RECT owner{};
    HWND reference = m_owner ? m_owner : GetDesktopWindow();
    GetWindowRect(reference, &owner);
    if (m_placementMode == 1)
        size = owner;
    else
        GetWindowRect(dialog, &size);
    const int width = size.right - size.left;
    const int height = size.bottom - size.top;
    const int ownerWidth = owner.right - owner.left;
    const int ownerHeight = owner.bottom - owner.top;
    int left = owner.left;
    int top = owner.top;
    if (width < ownerWidth) left += (ownerWidth - width) / 2;
    if (height < ownerHeight) top += (ownerHeight - height) / 2;
    MoveWindow(dialog, left, top, width, height, TRUE);

    HWND bar = GetDlgItem(dialog, IDC_ACTIVITY_PROGRESS);
    // The bar says what is going on, also where no message line stands above it.
    SetAccessibleName(bar, m_title.GetLpcwstr());
    SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(m_range));
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    if (m_timerInterval != 0) SetTimer(dialog, kStepTimer, m_timerInterval, nullptr);

    SendMessageW(dialog, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_title.GetLpcwstr()));
    if (!m_message.IsEmpty()) SetDlgItemTextW(dialog, IDC_ACTIVITY_MESSAGE, m_message);

    SetEvent(m_shownEvent.get());
    m_initialised = true;
    // Stop gave up waiting before the dialog was up: nobody else will close it.
    if (m_stopRequested) PostMessageW(dialog, WM_CLOSE, 0, 0);
    return FALSE;  // the dialog takes no focus
}

void CActivityDlg::OnTimer(HWND dialog) {
    uint32_t step = 1;
    if (m_timerInterval != 0) step = ++m_stepCounter;
    HWND bar = GetDlgItem(dialog, IDC_ACTIVITY_PROGRESS);
    m_lastPosition = static_cast<uint32_t>(SendMessageW(bar, PBM_DELTAPOS, step, 0));
    if (m_lastPosition >= m_range) {
        // Show the full bar for a moment before starting over.
        SendMessageW(bar, PBM_SETPOS, m_range - 1, 0);
        Sleep(100);
        SendMessageW(bar, PBM_SETPOS, 0, 0);
        m_stepCounter = 0;
    }
}

INT_PTR CActivityDlg::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    HWND dialog = GetWindow();
    switch (message) {
    case WM_TIMER: OnTimer(dialog); return 0;
    case WM_SETCURSOR:
        SetCursor(m_busyCursor);
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_WINDOWPOSCHANGING:
        if (m_initialised) reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOMOVE;
        return 0;
    case WM_CLOSE:
        if (m_timerInterval != 0) KillTimer(dialog, kStepTimer);
        EndDialog(dialog, 0);
        return TRUE;
    default: return 0;
    }
}
