// A modeless test dialog from the tests' own template, whose procedure hands
// every WM_NOTIFY of a list to that list's ListViewUIControl, as the
// program's windows do.
#pragma once

#include <windows.h>

#include <map>
#include <utility>
#include <vector>

class ListViewUIControl;

class TestDialog {
public:
    explicit TestDialog(int templateId);
    ~TestDialog();

    HWND hwnd() const { return m_hwnd; }
    HWND item(int id) const { return GetDlgItem(m_hwnd, id); }
    // Routes the control's notifications to the list object.
    void Route(ListViewUIControl& list);
    // Result of the last HandleNotify call the dialog made.
    bool lastNotifyResult() const { return m_lastNotifyResult; }
    // Rows the lists reported deleted (LVN_DELETEITEM), in order, with the
    // control number.
    std::vector<std::pair<UINT_PTR, int>> deletedRows;
    // Control numbers of the lists that reported being emptied
    // (LVN_DELETEALLITEMS), in order.
    std::vector<UINT_PTR> emptiedLists;

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
    std::map<UINT_PTR, ListViewUIControl*> m_lists;
    bool m_lastNotifyResult = false;
};
