/*
 * Ties a phone book model to the list of a live test dialog and can write records straight into
 * that model's database. The list is attached once, in the constructor; each model is built on it
 * afterwards.
 */
#include "ModelHost.h"

#include "listview_test_resources.h"
#include "storage/EntryTexts.h"
#include "storage/PhonebookDB.h"

namespace nvtest {

ModelHost::ModelHost() : dialog(IDD_LIST_TEST), mainList(IDC_LIST_MAIN) {
    m_attached = dialog.hwnd() && mainList.Attach(dialog.hwnd());
    if (m_attached) dialog.Route(mainList);
}

bool ModelHost::MakeModel() {
    // Destroyed first, so two models never share the list; after a failure model stays null.
    model.reset();
    if (!m_attached) return false;
    model = std::make_unique<CPhonebook>(dialog.hwnd());
    model->AttachMainList(&mainList, CPhonebook::kFullLayout);
    return true;
}

int StoreAsIs(CPhonebook& book, const std::vector<std::wstring>& texts) {
    EntryTexts entry;
    // Texts beyond the last column are ignored.
    for (int column = 0; column < kEntryColumnCount && column < static_cast<int>(texts.size()); ++column)
        entry[column] = CNvString(texts[static_cast<size_t>(column)].c_str());
    PhonebookDB& db = book.GetDatabase();
    return db.WithRecord([&](auto* record) {
        record->kind = entry[kColumnFax].IsEmpty() ? PB_KIND_GROUP : PB_KIND_ENTRY;
        PutTexts(record, entry);
        return db.AddEntry(record, false);
    });
}

}  // namespace nvtest
