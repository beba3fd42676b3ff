// PhonebookDB: the book's duplicates, read for the entry dialog's question
// and the Find duplicates dialog, and their merge.
#include "resources/resource.h"
#include "storage/PhonebookDB.h"
#include "storage/UserDialingLocation.h"
#include "util/TextResourceLoader.h"
#include "util/WaitCursor.h"

const entryrules::DialingLocation& PhonebookDB::GetDialingLocation() {
    if (!m_dialingLocation) m_dialingLocation = ReadUserDialingLocation().location;
    return *m_dialingLocation;
}

bool PhonebookDB::ReadContents(storagecore::BookContents* contents) {
    if (!IsOpen()) return false;
    const int status = storagecore::ReadBookContents(m_book, contents);
    if (status == 0) return true;
    if (!ReportFailure(status)) ReportFailure(PB_STATUS_READ_FAULT);
    return false;
}

std::optional<entryrules::BookEntry> PhonebookDB::FindSameContact(const entryrules::Values& values,
                                                                  std::optional<int32_t> except) {
    if (!IsOpen()) return std::nullopt;
    // A book that cannot be read now is told by the save that follows, once.
    int status = 0;
    return storagecore::FindOtherSameContact(m_book, values, except, GetDialingLocation(), &status);
}

bool PhonebookDB::ApplyMerge(const entryrules::MergePlan& plan) {
    if (!IsOpen()) return false;
    int status = 0;
    {
        WaitCursor wait;
        status = storagecore::ApplyMerge(m_book, plan);
    }
    if (status == 0) return true;
    if (ReportFailure(status)) return false;
    // A record of the merge gone, or the merged values taken by another
    // entry meanwhile: the book is as it was.
    CNvString message;
    message.Format(TextResourceLoader::LoadStringW(IDS_MERGE_NOT_MADE), m_fileName.GetLpcwstr());
    ShowMessage(TextResourceLoader::LoadStringW(IDS_BOOK_PROBLEM_CAPTION), message,
                TextResourceLoader::LoadStringW(IDS_CLOSE));
    return false;
}
