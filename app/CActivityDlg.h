#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "CNvString.h"
#include "util/DialogBase.h"
#include "util/Handles.h"

// A small busy dialog with an animated progress bar, run on a thread of its
// own while the caller's thread does long work without pumping messages.
// The bar does not measure the work: it fills in growing steps and starts
// over, so the user sees that the program is alive.
//
// Use: construct, Start, do the work, Stop, destroy.
class CActivityDlg : private DialogBase {
public:
    // placementMode 1: the dialog takes the size of the owner's window.
    CActivityDlg(HWND owner, int placementMode);
    ~CActivityDlg() override;

    // Stops a running dialog, then shows a new one without waiting for it
    // to appear. An empty message selects the dialog without a message line;
    // timerInterval 0 leaves the bar still.
    void Start(const CNvString& title, const CNvString& message, uint32_t timerInterval, uint32_t range);
    // Ends the dialog and waits for its thread. Never hangs, also when the
    // dialog comes up late; returns at once when nothing runs.
    void Stop();

    // The dialog while it is up, else null.
    HWND GetDialogWindow() const { return m_dialog.load(); }

private:
    static unsigned __stdcall ThreadWithMessage(void* self);
    static unsigned __stdcall ThreadWithoutMessage(void* self);
    unsigned RunDialog(UINT templateId, UINT mirroredTemplateId);
    // Messages of the dialog, on the dialog's thread.
    INT_PTR OnInitDialog() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(HWND dialog);

    CNvString m_title;
    CNvString m_message;
    uint32_t m_stepCounter;
    uint32_t m_lastPosition;
    UniqueHandle m_thread;
    HCURSOR m_busyCursor;
    UniqueHandle m_shownEvent;
    // The dialog for the caller's thread, which may ask while the dialog's
    // thread makes or ends it.
    std::atomic<HWND> m_dialog;
    uint32_t m_timerInterval;
    uint32_t m_range;
    HWND m_owner;
    int m_placementMode;
    bool m_initialised;
    // Set by Stop before it waits, so a dialog that comes up after Stop gave
    // up waiting for it closes itself.
    std::atomic<bool> m_stopRequested;
};
