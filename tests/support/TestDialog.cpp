/*
 * Creates a dialog from a template and passes its list notifications to the list objects routed by
 * control number, noting deletions on the way. The object's pointer arrives with WM_INITDIALOG and
 * is kept in the window's user data, so earlier messages are ignored. A list must be routed before
 * the notifications it is to handle.
 */
#include "TestDialog.h"

#include "TestSupport.h"

#include "controls/ListViewUIControl.h"

#include <commctrl.h>

TestDialog::TestDialog(int templateId) {
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    m_hwnd = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr, &TestDialog::Proc,
                                reinterpret_cast<LPARAM>(this));
    nvtest::PumpMessages();
}

// Lists still notify through Proc while the window is destroyed, so routed list objects must
// outlive this one.
TestDialog::~TestDialog() {
    if (m_hwnd) DestroyWindow(m_hwnd);
    nvtest::PumpMessages();
}

void TestDialog::Route(ListViewUIControl& list) {
    m_lists[list.GetControlId()] = &list;
}

INT_PTR CALLBACK TestDialog::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
        return TRUE;
    }
    auto* self = reinterpret_cast<TestDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Recorded before the lookup, so unrouted lists are covered too.
        if (header->code == static_cast<UINT>(LVN_DELETEITEM))
            self->deletedRows.push_back({header->idFrom, reinterpret_cast<NMLISTVIEW*>(header)->iItem});
        if (header->code == static_cast<UINT>(LVN_DELETEALLITEMS)) self->emptiedLists.push_back(header->idFrom);
        auto found = self->m_lists.find(header->idFrom);
        if (found != self->m_lists.end())
            self->m_lastNotifyResult = found->second->HandleNotify(message, wParam, header);
    }
    return FALSE;
}
