// Copying a book of the old format into a new book of the current format
// beside it, with its entries, groups and memberships.
#include <io.h>

#include <algorithm>
#include <map>

#include "storage/PhonebookDB.h"
#include "storage/PhonebookModes.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

namespace {

// The old book is read to its end, not only as far as one search goes: the
// new book must hold everything the old one held. Ids are 16 bits, so no
// book can hold more records than this; the bound only stops an engine that
// never reports the end.
const size_t kMaxConvertedRecords = 0x10000;

CNvString Text(unsigned id) {
    return TextResourceLoader::LoadStringW(id);
}

}  // namespace

CNvString PhonebookDB::CurrentFormatPath(const CNvString& oldPath) {
    int dot = oldPath.ReverseFind(L'.');
    int separator = std::max(oldPath.ReverseFind(L'\\'), oldPath.ReverseFind(L'/'));
    // A dot in a folder's name is not the file's extension.
    if (dot > separator) return oldPath.Left(dot + 1) + L"xpb";
    return oldPath + L".xpb";
}

bool PhonebookDB::ConvertToCurrentFormat() {
    if (m_fileName.IsEmpty()) return false;
    const CNvString oldPath = m_fileName;

    // Only a writable book of the old format qualifies.
    bool qualifies = Open(oldPath, false) && !IsReadOnly() && !IsUnicode();
    Close();
    if (!qualifies) return false;

    const CNvString newPath = CurrentFormatPath(oldPath);
    // An old-format book that already carries the new extension would be
    // deleted as the "existing target" below.
    if (newPath.CompareNoCase(oldPath) == 0) return false;
    m_fileName = newPath;

    _wfinddata_t found;
    intptr_t search = _wfindfirst(newPath.GetLpcwstr(), &found);
    if (search != -1) {
        _findclose(search);
        CNvString caption = Text(IDS_CONVERT_CAPTION);
        if (found.attrib & _A_RDONLY) {
            MessageBoxW(nullptr, Text(IDS_TARGET_READONLY), caption, MB_OK);
            return false;
        }
        if (MessageBoxW(nullptr, Text(IDS_TARGET_EXISTS), caption, MB_OKCANCEL) != IDOK) return false;
        if (!DeleteFileW(newPath)) return false;
    }

    bool converted = false;
    bool created = false;
    {
        PhonebookDB source;
        source.Initialize(m_owner, false);
        if (source.Open(oldPath, true)) {
            EntryList records;
            source.SetSearchText(CNvString());
            // A read that stopped early is no end of the book: the copy would
            // hold part of it and the conversion would never be offered again.
            const int read = source.FindAll(records, true, kMaxConvertedRecords);
            created = true;
            if (read != PB_STATUS_OK)
                source.ReportFailure(read);
            else if (Create(newPath, true))
                converted = CarryOver(source, records);
            source.Close();
        }
    }
    Close();
    // No half-made copy is left beside the old book; nothing stood at this
    // path before (an existing file was deleted above with the user's OK).
    if (created && !converted) DeleteFileW(newPath);
    return converted;
}

// The whole new book is one change, written with one durable write: a
// conversion cut off by a crash or a full disk leaves no half-made copy
// that could pass for the whole book. Entries go first, so that every
// member exists when its group is made; members follow their entries to
// the new ids.
bool PhonebookDB::CarryOver(PhonebookDB& source, const EntryList& records) {
    const int begun = BeginBatch();
    if (begun != PB_STATUS_OK) {
        ReportFailure(begun);
        return false;
    }
    const bool added = CarryOverInBatch(source, records);
    const int committed = added ? CommitBatch() : PB_STATUS_OK;
    EndBatch();
    if (committed != PB_STATUS_OK) ReportFailure(committed);
    return added && committed == PB_STATUS_OK;
}

bool PhonebookDB::CarryOverInBatch(PhonebookDB& source, const EntryList& records) {
    std::map<int, uint16_t> newIds;  // old entry id -> new
    WPBEPtr record = MakeWideEntry();
    for (const PhonebookEntryPtr& entry : records) {
        if (!entry || entry->IsGroup()) continue;
        ClearWPBE(record.get());
        EntryToRecord(*entry, record.get());
        if (AddEntry(record.get(), false) != PB_STATUS_OK) return false;
        newIds[entry->id] = record->id;
    }
    for (const PhonebookEntryPtr& entry : records) {
        if (!entry || !entry->IsGroup()) continue;
        if (!source.LoadEntryById(entry->id)) return false;
        EntryList members;
        source.FindGroupMembers(members);
        // The name as the old book stores it: the bracketed list form is cut
        // to the name field and would shorten long names.
        uint16_t groupId = 0;
        if (!CreateGroup(source.GetCurrentEntryName(), &groupId, false)) return false;
        for (const PhonebookEntryPtr& member : members) {
            auto found = member ? newIds.find(member->id) : newIds.end();
            if (found == newIds.end() || !AddToGroup(groupId, found->second)) return false;
        }
    }
    return true;
}
