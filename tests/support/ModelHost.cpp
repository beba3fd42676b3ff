/*
 * Sets up a dialog with its main list and puts a fresh phone book model on it whenever a test
 * asks.
 */
#include "ModelHost.h"

#include "listview_test_resources.h"

namespace nvtest {

ModelHost::ModelHost() : dialog(IDD_LIST_TEST), mainList(IDC_LIST_MAIN) {
    m_attached = dialog.hwnd() && mainList.Attach(dialog.hwnd());
    if (m_attached) dialog.Route(mainList);
}

bool ModelHost::MakeModel() {
    // Destroyed before the new model attaches to the same list.
    model.reset();
    if (!m_attached) return false;
    model = std::make_unique<CPhonebook>(dialog.hwnd());
    model->AttachMainList(&mainList, CPhonebook::kFullLayout);
    return true;
}

}  // namespace nvtest
