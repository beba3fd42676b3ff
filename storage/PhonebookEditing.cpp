// The operations of PhonebookDB that change a book: adding, changing,
// renaming and removing records, groups and their members, deleting after a
// question, and the book limit.
#include <cstdlib>

#include "storage/EntryTexts.h"
#include "storage/PhonebookDB.h"
#include "storage/PhonebookModes.h"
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
    CNvString caption =
        Text(group ? IDS_GROUP_EXISTS_CAPTION : (m_unicode ? IDS_ENTRY_EXISTS_CAPTION : IDS_ENTRY_EXISTS_CAPTION_OLD));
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
    text.Format(Text(IDS_BOOK_FULL), static_cast<unsigned>(PB_MAX_RECORDS));
    if (ShowMessage(caption, text, Text(IDS_CLOSE)) == -1 && boxWhenNoDialog)
        MessageBoxW(MessageOwner(m_owner), text, caption, MB_OK | MB_ICONWARNING);
}

// --- adding and changing --------------------------------------------------------------

namespace {

// The set of mode M serves the current mode, has a book open and can take
// this buffer.
template <class M>
bool CanServe(PhonebookDB& db, const typename M::Entry* entry, const typename M::Header& header) {
    return entry && header.hFile != -1 && db.IsEngineReady() && db.IsUnicode() == M::kUnicode &&
           (M::kUnicode ? db.IsWideSetAvailable() : db.IsNarrowSetAvailable()) &&
           FieldCapacity(entry) >= header.userFieldCount;
}

}  // namespace

int PhonebookDB::AddEntry(PBE* entry, bool showMessages) {
    return AddWith<NarrowMode>(entry, showMessages);
}

int PhonebookDB::AddEntry(WPBE* entry, bool showMessages) {
    return AddWith<WideMode>(entry, showMessages);
}

template <class M>
int PhonebookDB::AddWith(typename M::Entry* entry, bool showMessages) {
    typename M::Header& header = M::HeaderOf(*this);
    if (!CanServe<M>(*this, entry, header)) return -1;
    int status = 0;
    if (m_batch)
        M::BatchAdd(*m_batchFunctions, &header, m_batch, entry, &status);
    else
        M::FunctionsOf(*this)->AddEntry(&header, entry, &status);
    if (showMessages && status == PB_STATUS_NAME_EXISTS)
        ShowDuplicateMessage(entry->kind == PB_KIND_GROUP, TextOf(entry->name, PB_NAME_UNITS),
                             TextOf(entry->fax, PB_FAX_UNITS));
    else if (showMessages && status == PB_STATUS_FULL)
        ShowFullMessage(M::kUnicode);
    else if (showMessages)
        ReportFailure(status);
    return status;
}

int PhonebookDB::ModifyEntry(int id, PBE* entry) {
    return ModifyWith<NarrowMode>(id, entry);
}

int PhonebookDB::ModifyEntry(int id, WPBE* entry) {
    return ModifyWith<WideMode>(id, entry);
}

template <class M>
int PhonebookDB::ModifyWith(int id, typename M::Entry* entry) {
    typename M::Header& header = M::HeaderOf(*this);
    if (!CanServe<M>(*this, entry, header)) return -1;
    int status = 0;
    M::FunctionsOf(*this)->ModifyEntry(&header, id, entry, &status);
    if (status == PB_STATUS_NAME_EXISTS)
        ShowDuplicateBox(entry->kind == PB_KIND_GROUP, TextOf(entry->name, PB_NAME_UNITS),
                         TextOf(entry->fax, PB_FAX_UNITS));
    else
        ReportFailure(status);
    return status;
}

bool PhonebookDB::RenameGroup(const CNvString& name) {
    if (name.IsEmpty() || !IsEngineReady()) return true;
    return m_unicode ? RenameWith<WideMode>(name) : RenameWith<NarrowMode>(name);
}

template <class M>
bool PhonebookDB::RenameWith(const CNvString& name) {
    typename M::Entry* group = M::CurrentOf(*this).get();
    typename M::Header& header = M::HeaderOf(*this);
    // The group to rename is the one in the current entry buffer.
    if (!CanServe<M>(*this, group, header)) return false;
    CNvString bare = WithoutBrackets(name);
    PutText(group->name, PB_NAME_UNITS, bare);
    int status = 0;
    M::FunctionsOf(*this)->ModifyEntry(&header, group->id, group, &status);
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
}

int PhonebookDB::RemoveEntry(int id) {
    int status = 0;
    if (m_unicode) {
        if (!IsEngineReady() || !m_wideAvailable || m_wideHeader.hFile == -1) return -1;
        m_wideFunctions->RemoveEntry(&m_wideHeader, id, &status);
    } else {
        if (!IsEngineReady() || !m_narrowAvailable || m_narrowHeader.hFile == -1) return -1;
        m_narrowFunctions->RemoveEntry(&m_narrowHeader, id, &status);
    }
    return status;
}

// --- groups -------------------------------------------------------------------------

bool PhonebookDB::CreateGroup(const CNvString& name, uint16_t* newId, bool showMessages) {
    return m_unicode ? CreateGroupWith<WideMode>(name, newId, showMessages)
                     : CreateGroupWith<NarrowMode>(name, newId, showMessages);
}

template <class M>
bool PhonebookDB::CreateGroupWith(const CNvString& name, uint16_t* newId, bool showMessages) {
    if (newId) *newId = 0;
    EnsureCurrentEntry<M>();
    typename M::Entry* group = M::CurrentOf(*this).get();
    // "[Team]" and "Te[am]" both make the group "Team": brackets mark groups
    // in the lists and cannot be part of a name.
    CNvString bare = WithoutBrackets(name);
    if (!bare.IsEmpty()) {
        M::ClearEntry(group);
        group->kind = PB_KIND_GROUP;
        PutText(group->name, PB_NAME_UNITS, bare);
        if (AddWith<M>(group, showMessages) != PB_STATUS_OK) return false;
        if (newId) *newId = group->id;
        return true;
    }

    // No name: "<base><random number>", another number while the name is taken.
    SeedGroupNames();
    CNvString base = Text(IDS_TIP_NEW_GROUP);
    for (int attempt = 0; attempt < kGeneratedNameTries; ++attempt) {
        CNvString candidate;
        candidate.Format(L"%s%u", base.GetLpcwstr(), static_cast<unsigned>(rand()));
        M::ClearEntry(group);
        group->kind = PB_KIND_GROUP;
        PutText(group->name, PB_NAME_UNITS, candidate);
        // A taken candidate is not the user's mistake: it is not told, and
        // only it leads to another try. Any other failure would fail every
        // try alike (each waiting for a busy book), so it ends the loop.
        int status = AddWith<M>(group, false);
        if (status == PB_STATUS_OK) {
            if (newId) *newId = group->id;
            return true;
        }
        if (status == PB_STATUS_NAME_EXISTS) continue;
        if (status == PB_STATUS_FULL && showMessages)
            ShowFullMessage(M::kUnicode);
        else if (showMessages)
            ReportFailure(status);
        return false;
    }
    return false;
}

// AddToGroup and RemoveFromGroup: one engine call on the open book.
template <class M>
bool PhonebookDB::MembershipWith(typename M::MembershipCall call, int groupId, int memberId) {
    typename M::Header& header = M::HeaderOf(*this);
    if (!IsOpen() || !IsEngineReady() || !M::IsAvailable(*this) || header.hFile == -1) return false;
    int status = -1;
    // A batch takes additions; a removal would be a change of its own
    // outside it, and is refused while the batch is open.
    if (m_batch && call == M::FunctionsOf(*this)->AddToGroup)
        m_batchFunctions->PbBatchAddToGroup(m_batch, groupId, memberId, &status);
    else if (!m_batch)
        call(&header, groupId, memberId, &status);
    ReportFailure(status);
    return status == PB_STATUS_OK;
}

// --- batches ------------------------------------------------------------------------

int PhonebookDB::BeginBatch() {
    if (m_batch || !IsOpen() || !IsEngineReady() || !m_batchFunctions) return -1;
    return m_unicode ? BeginBatchWith<WideMode>() : BeginBatchWith<NarrowMode>();
}

template <class M>
int PhonebookDB::BeginBatchWith() {
    if (!M::IsAvailable(*this)) return -1;
    int status = -1;
    PbBatch batch = nullptr;
    M::BeginBatch(*m_batchFunctions, &M::HeaderOf(*this), &batch, &status);
    if (status == PB_STATUS_OK) m_batch = batch;
    return status;
}

int PhonebookDB::CommitBatch() {
    if (!m_batch) return -1;
    int status = -1;
    if (m_unicode)
        WideMode::CommitBatch(*m_batchFunctions, &m_wideHeader, m_batch, &status);
    else
        NarrowMode::CommitBatch(*m_batchFunctions, &m_narrowHeader, m_batch, &status);
    return status;
}

void PhonebookDB::EndBatch() {
    if (!m_batch) return;
    if (m_batchFunctions) m_batchFunctions->PbEndBatch(m_batch);
    m_batch = nullptr;
}

bool PhonebookDB::AddToGroup(int groupId, int memberId) {
    if (m_unicode) return m_wideFunctions && MembershipWith<WideMode>(m_wideFunctions->AddToGroup, groupId, memberId);
    return m_narrowFunctions && MembershipWith<NarrowMode>(m_narrowFunctions->AddToGroup, groupId, memberId);
}

bool PhonebookDB::RemoveFromGroup(int groupId, int memberId) {
    if (m_unicode)
        return m_wideFunctions && MembershipWith<WideMode>(m_wideFunctions->RemoveFromGroup, groupId, memberId);
    return m_narrowFunctions && MembershipWith<NarrowMode>(m_narrowFunctions->RemoveFromGroup, groupId, memberId);
}

bool PhonebookDB::AddMemberByName(int groupId, const CNvString& name, const CNvString& fax) {
    if (fax.IsEmpty() || name.IsEmpty() || !IsEngineReady()) return false;
    return m_unicode ? AddMemberWith<WideMode>(groupId, name, fax) : AddMemberWith<NarrowMode>(groupId, name, fax);
}

template <class M>
bool PhonebookDB::AddMemberWith(int groupId, const CNvString& name, const CNvString& fax) {
    bool added = false;
    typename M::EntryPtr member = M::MakeEntry(*this);
    if (GetEntry(member.get(), name, fax, -1) == PB_STATUS_OK && member->kind == PB_KIND_ENTRY)
        added = AddToGroup(groupId, member->id);
    // The group's member list in the current buffer is read again either way.
    EnsureCurrentEntry<M>();
    M::ClearEntry(M::CurrentOf(*this).get());
    GetEntry(M::CurrentOf(*this).get(), CNvString(), CNvString(), groupId);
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
        CNvString name, fax;
        if (m_unicode) {
            WPBEPtr buffer = MakeWideEntry();
            EntryToRecord(*record, buffer.get());
            name = TextOf(buffer->name, PB_NAME_UNITS);
            fax = TextOf(buffer->fax, PB_FAX_UNITS);
        } else {
            PBEPtr buffer = MakeNarrowEntry();
            EntryToRecord(*record, buffer.get());
            name = TextOf(buffer->name, PB_NAME_UNITS);
            fax = TextOf(buffer->fax, PB_FAX_UNITS);
        }
        added = AddMemberByName(groupId, name, fax);
        if (!added) break;
    }
    return added;
}

// --- deleting ---------------------------------------------------------------------------

void PhonebookDB::DeleteEntries(EntryList& records, DeletePairs& pairs) {
    if (IsEngineReady() && !records.empty()) {
        if (m_unicode)
            DeleteWith<WideMode>(records, pairs);
        else
            DeleteWith<NarrowMode>(records, pairs);
    }
    records.clear();
}

template <class M>
void PhonebookDB::DeleteWith(EntryList& records, DeletePairs& pairs) {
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
    typename M::EntryPtr entry = M::MakeEntry(*this);
    for (size_t i = 0; i < count && i < pairs.size(); ++i) {
        const PhonebookEntryPtr& record = records[i];
        if (!record) continue;
        M::ClearEntry(entry.get());
        CNvString name = TextOf(record->name, PBENTRY_NAME_UNITS);
        const int found = GetEntry(entry.get(), name, TextOf(record->fax, PBENTRY_FAX_UNITS), record->id);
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
                text.Format(Text(IDS_DELETE_ENTRY), name.GetLpcwstr(),
                            TextOf(record->fax, PBENTRY_FAX_UNITS).GetLpcwstr());
            SoundBeep(MB_ICONWARNING);
            if (MessageBoxW(MessageOwner(m_owner), text, Text(IDS_DELETE_ONE_CAPTION), style) != IDOK) break;
        }
        const int removed = RemoveEntry(entry->id);
        if (removed == PB_STATUS_OK)
            pairs[i].second = true;
        else if (ReportFailure(removed))
            break;
    }
}

bool PhonebookDB::CheckBookFull(size_t count, bool showMessage) {
    if (count != PB_MAX_RECORDS) return false;
    if (showMessage) {
        CNvString text;
        text.Format(Text(IDS_BOOK_FULL), static_cast<unsigned>(PB_MAX_RECORDS));
        ShowMessage(Text(IDS_BOOK_FULL_CAPTION), text, Text(IDS_CLOSE));
    }
    return true;
}
