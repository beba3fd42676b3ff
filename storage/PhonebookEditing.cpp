// The operations of PhonebookDB that change a book: adding, changing,
// renaming and removing records, groups and their members, deleting after a
// question, and the book limit.
#include <cstdlib>

#include "storage/EntryTexts.h"
#include "storage/PhonebookDB.h"
#include "storage/core/EngineRecords.h"
#include "resources/resource.h"
#include "util/Beep.h"
#include "util/DialogBase.h"
#include "util/TextResourceLoader.h"
#include "util/WaitCursor.h"

namespace {

// Candidates the generated group name is tried with before giving up: an
// engine that keeps refusing names must not hold the program forever.
const int kGeneratedNameTries = 1000;

CNvString Text(unsigned id) {
    return TextResourceLoader::LoadStringW(id);
}

// The random group names differ from run to run; seeded once per process so
// that two groups made within one tick do not start from the same number.
void SeedGroupNames() {
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    srand(GetTickCount());
}

CNvString WithoutBrackets(const CNvString& name) {
    return FromU16(entryrules::StoredGroupName(ToU16(name)));
}

}  // namespace

// --- messages ---------------------------------------------------------------------

void PhonebookDB::ShowDuplicateMessage(bool group, const CNvString& name, const CNvString& fax) {
    CNvString caption = Text(group ? IDS_GROUP_EXISTS_CAPTION
                                   : (IsUnicode() ? IDS_ENTRY_EXISTS_CAPTION : IDS_ENTRY_EXISTS_CAPTION_OLD));
    CNvString text;
    if (group)
        text.Format(Text(IDS_GROUP_EXISTS), name.GetLpcwstr());
    else
        text.Format(Text(IDS_ENTRY_EXISTS), name.GetLpcwstr(), fax.GetLpcwstr());
    if (ShowMessage(caption, text, Text(IDS_CLOSE)) == -1)
        MessageBoxW(MessageOwner(m_owner), text, caption, MB_OK | MB_ICONWARNING);
}

void PhonebookDB::ShowDuplicateBox(bool group, const CNvString& name, const CNvString& fax) {
    CNvString text;
    if (group)
        text.Format(Text(IDS_GROUP_EXISTS), name.GetLpcwstr());
    else
        text.Format(Text(IDS_ENTRY_EXISTS), name.GetLpcwstr(), fax.GetLpcwstr());
    SoundBeep(MB_ICONWARNING);
    MessageBoxW(MessageOwner(m_owner), text, Text(group ? IDS_GROUP_EXISTS_CAPTION : IDS_ENTRY_EXISTS_CAPTION),
                MB_OK | MB_ICONWARNING);
}

void PhonebookDB::ShowFullMessage(bool boxWhenNoDialog) {
    CNvString caption = Text(IDS_BOOK_FULL_CAPTION);
    CNvString text;
    text.Format(Text(IDS_BOOK_FULL), static_cast<unsigned>(entryrules::kMaxRecords));
    if (ShowMessage(caption, text, Text(IDS_CLOSE)) == -1 && boxWhenNoDialog)
        MessageBoxW(MessageOwner(m_owner), text, caption, MB_OK | MB_ICONWARNING);
}

// --- adding and changing --------------------------------------------------------------

int PhonebookDB::AddEntry(PBE* entry, bool showMessages) {
    return AddWith(entry, showMessages);
}

int PhonebookDB::AddEntry(WPBE* entry, bool showMessages) {
    return AddWith(entry, showMessages);
}

template <class Entry>
int PhonebookDB::AddWith(Entry* entry, bool showMessages) {
    if (!Serves(entry)) return -1;
    const int status = m_book.AddEntry(entry);
    if (!showMessages) return status;
    if (status == PB_STATUS_NAME_EXISTS) {
        const entryrules::Values values = ValuesOf(*entry);
        ShowDuplicateMessage(entry->kind == PB_KIND_GROUP, FromU16(values[entryrules::kName]),
                             FromU16(values[entryrules::kFax]));
    } else if (status == PB_STATUS_FULL) {
        ShowFullMessage(IsUnicode());
    } else {
        ReportFailure(status);
    }
    return status;
}

int PhonebookDB::ModifyEntry(int id, PBE* entry) {
    return ModifyWith(id, entry);
}

int PhonebookDB::ModifyEntry(int id, WPBE* entry) {
    return ModifyWith(id, entry);
}

template <class Entry>
int PhonebookDB::ModifyWith(int id, Entry* entry) {
    if (!Serves(entry)) return -1;
    const int status = m_book.ModifyEntry(id, entry);
    if (status == PB_STATUS_NAME_EXISTS) {
        const entryrules::Values values = ValuesOf(*entry);
        ShowDuplicateBox(entry->kind == PB_KIND_GROUP, FromU16(values[entryrules::kName]),
                         FromU16(values[entryrules::kFax]));
    } else {
        ReportFailure(status);
    }
    return status;
}

int PhonebookDB::ForEachEntry(const std::function<bool(const storagecore::BookRecord&)>& each) {
    if (!IsEngineReady() || !m_book.IsOpen()) return 0;
    return m_book.Find(false, each);
}

int PhonebookDB::ModifyValues(int id, const entryrules::Values& values) {
    if (!IsEngineReady() || !m_book.IsOpen()) return -1;
    if (m_book.InBatch()) return m_book.BatchModify(id, values);
    storagecore::BookRecord record;
    record.values = values;
    return m_book.Modify(id, record);
}

namespace {

// Writes a name into a buffer of the open book, the rest as it was.
template <class Entry>
void PutName(const storagecore::BookService& book, Entry* entry, const CNvString& name) {
    storagecore::BookRecord record = book.RecordOf(*entry);
    record.values[entryrules::kName] = ToU16(name);
    book.PutValues(record.values, entry);
}

}  // namespace

bool PhonebookDB::RenameGroup(const CNvString& name) {
    if (name.IsEmpty() || !IsEngineReady()) return true;
    return WithCurrentRecord([&](auto* group) {
        // The group to rename is the one in the current entry buffer.
        if (!Serves(group)) return false;
        CNvString bare = WithoutBrackets(name);
        PutName(m_book, group, bare);
        const int status = m_book.ModifyEntry(group->id, group);
        // Only a stored name is a renamed group; the book keeps the old name
        // after any failure.
        if (status == PB_STATUS_OK) return true;
        if (status != PB_STATUS_NAME_EXISTS) {
            ReportFailure(status);
            return false;
        }
        CNvString text;
        text.Format(Text(IDS_GROUP_EXISTS), bare.GetLpcwstr());
        SoundBeep(MB_ICONWARNING);
        MessageBoxW(MessageOwner(m_owner), text, Text(IDS_GROUP_EXISTS_CAPTION), MB_OK | MB_ICONWARNING);
        return false;
    });
}

int PhonebookDB::RemoveEntry(int id) {
    if (!IsEngineReady() || !m_book.IsOpen()) return -1;
    return m_book.Remove(id);
}

// --- groups -------------------------------------------------------------------------

bool PhonebookDB::CreateGroup(const CNvString& name, uint16_t* newId, bool showMessages) {
    if (newId) *newId = 0;
    EnsureCurrentEntry();
    return WithCurrentRecord([&](auto* group) { return CreateGroupWith(group, name, newId, showMessages); });
}

template <class Entry>
bool PhonebookDB::CreateGroupWith(Entry* group, const CNvString& name, uint16_t* newId, bool showMessages) {
    // "[Team]" and "Te[am]" both make the group "Team": brackets mark groups
    // in the lists and cannot be part of a name.
    CNvString bare = WithoutBrackets(name);
    if (!bare.IsEmpty()) {
        ClearEntry(group);
        group->kind = PB_KIND_GROUP;
        PutName(m_book, group, bare);
        if (AddWith(group, showMessages) != PB_STATUS_OK) return false;
        if (newId) *newId = group->id;
        return true;
    }

    // No name: "<base><random number>", another number while the name is taken.
    SeedGroupNames();
    CNvString base = Text(IDS_TIP_NEW_GROUP);
    for (int attempt = 0; attempt < kGeneratedNameTries; ++attempt) {
        CNvString candidate;
        candidate.Format(L"%s%u", base.GetLpcwstr(), static_cast<unsigned>(rand()));
        ClearEntry(group);
        group->kind = PB_KIND_GROUP;
        PutName(m_book, group, candidate);
        // A taken candidate is not the user's mistake: it is not told, and
        // only it leads to another try. Any other failure would fail every
        // try alike (each waiting for a busy book), so it ends the loop.
        int status = AddWith(group, false);
        if (status == PB_STATUS_OK) {
            if (newId) *newId = group->id;
            return true;
        }
        if (status == PB_STATUS_NAME_EXISTS) continue;
        if (status == PB_STATUS_FULL && showMessages)
            ShowFullMessage(IsUnicode());
        else if (showMessages)
            ReportFailure(status);
        return false;
    }
    return false;
}

// --- batches ------------------------------------------------------------------------

int PhonebookDB::BeginBatch() {
    if (InBatch() || !IsOpen() || !IsEngineReady()) return -1;
    const int status = m_book.BeginBatch();
    return status == storagecore::kNoEngine ? -1 : status;
}

int PhonebookDB::CommitBatch() {
    if (!InBatch()) return -1;
    return m_book.CommitBatch();
}

void PhonebookDB::EndBatch() {
    m_book.EndBatch();
}

// AddToGroup and RemoveFromGroup: one engine call on the open book. A batch
// takes additions; a removal would be a change of its own outside it, and
// is refused while the batch is open.
bool PhonebookDB::AddToGroup(int groupId, int memberId) {
    if (!IsOpen() || !IsEngineReady()) return false;
    const int status = m_book.AddToGroup(groupId, memberId);
    ReportFailure(status);
    return status == PB_STATUS_OK;
}

bool PhonebookDB::RemoveFromGroup(int groupId, int memberId) {
    if (!IsOpen() || !IsEngineReady()) return false;
    const int status = m_book.RemoveFromGroup(groupId, memberId);
    ReportFailure(status);
    return status == PB_STATUS_OK;
}

bool PhonebookDB::AddMemberByName(int groupId, const CNvString& name, const CNvString& fax) {
    if (fax.IsEmpty() || name.IsEmpty() || !IsEngineReady()) return false;
    bool added = false;
    WithRecord([&](auto* member) {
        if (GetEntry(member, name, fax, -1) == PB_STATUS_OK && member->kind == PB_KIND_ENTRY)
            added = AddToGroup(groupId, member->id);
        return 0;
    });
    // The group's member list in the current buffer is read again either way.
    EnsureCurrentEntry();
    WithCurrentRecord([&](auto* group) {
        ClearEntry(group);
        return GetEntry(group, CNvString(), CNvString(), groupId);
    });
    return added;
}

bool PhonebookDB::AddMembers(const EntryList& list) {
    if (!HasCurrentEntry() || list.empty()) return false;
    int groupId = GetCurrentEntryId();
    bool added = false;
    for (const PhonebookEntryPtr& record : list) {
        if (!record) break;
        // Name and fax number as the book stores them (cut, and in the old
        // format converted), so that the lookup finds the stored entry.
        const entryrules::Values values = WithRecord([&](auto* buffer) {
            EntryToRecord(*record, buffer);
            return ValuesOf(*buffer);
        });
        added = AddMemberByName(groupId, FromU16(values[entryrules::kName]), FromU16(values[entryrules::kFax]));
        if (!added) break;
    }
    return added;
}

// --- deleting ---------------------------------------------------------------------------

void PhonebookDB::DeleteEntries(EntryList& records, DeletePairs& pairs) {
    if (IsEngineReady() && !records.empty())
        WithRecord([&](auto* entry) {
            DeleteWith(entry, records, pairs);
            return 0;
        });
    records.clear();
}

template <class Entry>
void PhonebookDB::DeleteWith(Entry* entry, EntryList& records, DeletePairs& pairs) {
    const size_t count = records.size();
    const UINT style = MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2;
    if (count > 1) {
        CNvString text;
        text.Format(Text(IDS_DELETE_MANY), static_cast<unsigned>(count));
        SoundBeep(MB_ICONWARNING);
        // Owned in either format: the owner stays disabled while the
        // question is up, so no second delete or close runs under this loop.
        if (MessageBoxW(MessageOwner(m_owner), text, Text(IDS_DELETE_MANY_CAPTION), style) != IDOK) return;
    }

    WaitCursor wait;
    // The whole delete is one change of the book's history, written with one
    // commit at the end.
    const bool asOne = count > 1 && BeginChange(storagecore::ChangeKind::Delete) == 0;
    for (size_t i = 0; i < count && i < pairs.size(); ++i) {
        const PhonebookEntryPtr& record = records[i];
        if (!record) continue;
        ClearEntry(entry);
        const EntryTexts texts = TextsOfEntry(*record);
        const CNvString& name = texts[kColumnName];
        const int found = GetEntry(entry, name, texts[kColumnFax], record->id);
        if (found == PB_STATUS_NOT_FOUND) continue;  // gone meanwhile: its row stays
        // A book that cannot be read or written now fails every record
        // alike: told once, and the rest keep their rows.
        if (found != PB_STATUS_OK) {
            ReportFailure(found);
            break;
        }
        if (count == 1) {
            CNvString text;
            if (entry->kind == PB_KIND_GROUP)
                text.Format(Text(IDS_DELETE_GROUP), BareGroupName(name).GetLpcwstr());
            else
                text.Format(Text(IDS_DELETE_ENTRY), name.GetLpcwstr(), texts[kColumnFax].GetLpcwstr());
            SoundBeep(MB_ICONWARNING);
            if (MessageBoxW(MessageOwner(m_owner), text, Text(IDS_DELETE_ONE_CAPTION), style) != IDOK) break;
        }
        const int removed = RemoveEntry(entry->id);
        if (removed == PB_STATUS_OK)
            pairs[i].second = true;
        else if (ReportFailure(removed))
            break;
    }
    if (!asOne) return;
    const int committed = CommitChange();
    EndChange();
    if (committed == PB_STATUS_OK) return;
    // Nothing was written: every row stays.
    for (auto& pair : pairs) pair.second = false;
    ReportFailure(committed);
}

bool PhonebookDB::CheckBookFull(size_t count, bool showMessage) {
    if (count != entryrules::kMaxRecords) return false;
    if (showMessage) {
        CNvString text;
        text.Format(Text(IDS_BOOK_FULL), static_cast<unsigned>(entryrules::kMaxRecords));
        ShowMessage(Text(IDS_BOOK_FULL_CAPTION), text, Text(IDS_CLOSE));
    }
    return true;
}
