// The phone book model on the main list of the tests' two-list dialog,
// attached as the main window attaches it: what the model and import/export
// tests start from.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

// Stores the texts (name, fax number, organisation, phone number, e-mail
// address, mailbox; missing ones empty) through the model's database as
// given, past the entry rules: what an older program, another editor or a
// file may have left in a book. An empty fax number makes a group. Returns
// the engine's status.
int StoreAsIs(CPhonebook& book, const std::vector<std::wstring>& texts);

}  // namespace nvtest
