// The phone book model on the main list of the tests' two-list dialog,
// attached as the main window attaches it: what the model and import/export
// tests start from.
#pragma once

#include <memory>

#include "TestDialog.h"
#include "controls/ListViewUIControl.h"
#include "model/CPhonebook.h"

namespace nvtest {

class ModelHost {
public:
    // The dialog up and its main list attached, its notifications routed to
    // the list object.
    ModelHost();
    // A new model on the main list, the old one gone first; false when the
    // dialog or its list is missing.
    bool MakeModel();

    TestDialog dialog;
    ListViewUIControl mainList;
    std::unique_ptr<CPhonebook> model;

private:
    bool m_attached = false;
};

}  // namespace nvtest
