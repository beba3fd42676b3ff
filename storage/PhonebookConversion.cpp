// Copying a book of the old format into a new book of the current format
// beside it, with its entries, groups and memberships.
#include <io.h>

#include <vector>

#include "storage/PhonebookDB.h"
#include "storage/EngineLibrary.h"
#include "storage/core/BookConversion.h"
#include "resources/resource.h"
#include "util/TextResourceLoader.h"

namespace {

CNvString Text(unsigned id) {
    return TextResourceLoader::LoadStringW(id);
}

}  // namespace

CNvString PhonebookDB::CurrentFormatPath(const CNvString& oldPath) {
    const std::u16string path = storagecore::CurrentFormatPath(
        std::u16string_view(reinterpret_cast<const char16_t*>(oldPath.GetLpcwstr()), oldPath.GetLength()));
    return CNvString(reinterpret_cast<const wchar_t*>(path.data()), static_cast<int>(path.size()));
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
            const int read = source.FindAll(records, true, storagecore::kMaxConvertedRecords);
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
    // What the copy needs of each old record, read before anything is
    // added: a group's members and its name as the old book stores it (the
    // bracketed list form is cut to the name field and would shorten long
    // names).
    std::vector<storagecore::ConversionItem> items;
    std::vector<const PhonebookEntry*> entries;
    std::vector<CNvString> groupNames;
    for (const PhonebookEntryPtr& entry : records) {
        if (!entry) continue;
        storagecore::ConversionItem item;
        item.oldId = entry->id;
        item.isGroup = entry->IsGroup();
        CNvString name;
        if (item.isGroup) {
            if (!source.LoadEntryById(entry->id)) return false;
            EntryList members;
            source.FindGroupMembers(members);
            for (const PhonebookEntryPtr& member : members) item.members.push_back(member ? member->id : -1);
            name = source.GetCurrentEntryName();
        }
        items.push_back(std::move(item));
        entries.push_back(entry.get());
        groupNames.push_back(name);
    }

    class Target : public storagecore::ConversionTarget {
    public:
        Target(PhonebookDB& db, const std::vector<const PhonebookEntry*>& entries, const std::vector<CNvString>& names)
            : m_db(db), m_entries(entries), m_names(names), m_record(db.MakeWideEntry()) {}
        bool AddRecord(size_t index, int* newId) override {
            if (m_entries[index]->IsGroup()) {
                uint16_t id = 0;
                if (!m_db.CreateGroup(m_names[index], &id, false)) return false;
                *newId = id;
                return true;
            }
            ClearWPBE(m_record.get());
            m_db.EntryToRecord(*m_entries[index], m_record.get());
            if (m_db.AddEntry(m_record.get(), false) != PB_STATUS_OK) return false;
            *newId = m_record->id;
            return true;
        }
        bool AddMember(int groupId, int memberId) override { return m_db.AddToGroup(groupId, memberId); }

    private:
        PhonebookDB& m_db;
        const std::vector<const PhonebookEntry*>& m_entries;
        const std::vector<CNvString>& m_names;
        WPBEPtr m_record;
    } target(*this, entries, groupNames);
    return storagecore::CarryOverRecords(items, target);
}
