// Conversions between the engine's records and PhonebookEntry.
#include "storage/EntryTexts.h"
#include "storage/PhonebookDB.h"
#include "storage/core/EntryRecord.h"
#include "util/FixedBlockSizeMemoryPool.h"

// allocate_shared places the record and its reference counts in a single pool allocation, and the
// member initialisers leave the texts empty, the mailbox 0 and the type PB_TYPE_ENTRY.
PhonebookEntryPtr MakePhonebookEntry() {
    return std::allocate_shared<PhonebookEntry>(PoolAllocator<PhonebookEntry>());
}

namespace {

CNvString MailboxText(int32_t mailbox) {
    return FromU16(entryrules::MailboxOfNumber(mailbox));
}

std::u16string ValueOf(const wchar_t* units, size_t capacity) {
    return entryrules::TextOfUnits(units, capacity);
}

// The six values the book stores for the record: a group's name without the
// brackets of its list form, the mailbox as its number reads.
entryrules::Values ValuesOfEntry(const PhonebookEntry& entry) {
    entryrules::Values values;
    const std::u16string name = ValueOf(entry.name, PBENTRY_NAME_UNITS);
    values[entryrules::kName] = entry.IsGroup() ? std::u16string(entryrules::BareGroupName(name)) : name;
    values[entryrules::kFax] = ValueOf(entry.fax, PBENTRY_FAX_UNITS);
    values[entryrules::kOrganisation] = ValueOf(entry.organisation, PBENTRY_ORGANISATION_UNITS);
    values[entryrules::kPhone] = ValueOf(entry.phone, PBENTRY_PHONE_UNITS);
    values[entryrules::kEmail] = ValueOf(entry.email, PBENTRY_EMAIL_UNITS);
    values[entryrules::kMailbox] = entryrules::MailboxOfNumber(entry.mailbox);
    return values;
}

// Serves both record layouts, since each names id and kind alike. The texts are left to PutValues,
// which both callers run next.
template <class Record>
void Fill(const PhonebookEntry& entry, Record* record) {
    // The list keeps ids sign-extended, so the mask gives back the engine's 16 bits: -2 becomes
    // 0xFFFE, that is 65534.
    record->id = static_cast<uint16_t>(entry.id & 0xFFFF);
    record->kind = entry.IsGroup() ? PB_KIND_GROUP : PB_KIND_ENTRY;
}

}  // namespace

// Both AppendEntry overloads end here, so either record layout gives the same list entry. A group
// takes only its name and type; its other texts stay empty and its mailbox 0, as
// MakePhonebookEntry made them.
void PhonebookDB::AppendRecord(const storagecore::BookRecord& record, EntryList& list) const {
    PhonebookEntryPtr entry = MakePhonebookEntry();
    // The reverse of the mask in Fill: 65534 reads as -2, while ids up to 32767 stay as they are.
    entry->id = static_cast<int16_t>(record.id);
    const entryrules::Values& values = record.values;
    if (!record.isGroup) {
        entryrules::PutUnits(entry->name, PBENTRY_NAME_UNITS, values[entryrules::kName]);
        entryrules::PutUnits(entry->fax, PBENTRY_FAX_UNITS, values[entryrules::kFax]);
        entryrules::PutUnits(entry->organisation, PBENTRY_ORGANISATION_UNITS, values[entryrules::kOrganisation]);
        entryrules::PutUnits(entry->phone, PBENTRY_PHONE_UNITS, values[entryrules::kPhone]);
        entryrules::PutUnits(entry->email, PBENTRY_EMAIL_UNITS, values[entryrules::kEmail]);
        entry->mailbox = entryrules::MailboxNumber(values[entryrules::kMailbox]);
        entry->typeCode = m_alternateTypeCodes ? PB_TYPE_ENTRY_ALT : PB_TYPE_ENTRY;
    } else {
        // The list form of the name is made only here; ValuesOfEntry goes back to the bare name
        // before a group is stored.
        entryrules::PutUnits(entry->name, PBENTRY_NAME_UNITS, entryrules::GroupListName(values[entryrules::kName]));
        entry->typeCode = m_alternateTypeCodes ? PB_TYPE_GROUP_ALT : PB_TYPE_GROUP;
    }
    list.push_back(std::move(entry));
}

void PhonebookDB::AppendEntry(const PBE& entry, EntryList& list) const {
    AppendRecord(m_book.RecordOf(entry), list);
}

void PhonebookDB::AppendEntry(const WPBE& entry, EntryList& list) const {
    AppendRecord(m_book.RecordOf(entry), list);
}

// The narrow record holds char texts, so PutValues is given the engine access here; the wide
// overload does without it.
void PhonebookDB::EntryToRecord(const PhonebookEntry& entry, PBE* record) {
    Fill(entry, record);
    entryrules::PutValues(record, ValuesOfEntry(entry), SystemEngineAccess());
}

void PhonebookDB::EntryToRecord(const PhonebookEntry& entry, WPBE* record) {
    Fill(entry, record);
    entryrules::PutValues(record, ValuesOfEntry(entry));
}

// Unlike ValuesOfEntry, this keeps a group's name in its brackets. A group returns with the name
// column alone filled in.
EntryTexts TextsOfEntry(const PhonebookEntry& entry) {
    EntryTexts texts;
    texts.id = entry.id;
    texts.isGroup = entry.IsGroup();
    texts[kColumnName] = FromU16(ValueOf(entry.name, PBENTRY_NAME_UNITS));
    if (texts.isGroup) return texts;
    texts[kColumnFax] = FromU16(ValueOf(entry.fax, PBENTRY_FAX_UNITS));
    texts[kColumnOrganisation] = FromU16(ValueOf(entry.organisation, PBENTRY_ORGANISATION_UNITS));
    texts[kColumnPhone] = FromU16(ValueOf(entry.phone, PBENTRY_PHONE_UNITS));
    texts[kColumnEmail] = FromU16(ValueOf(entry.email, PBENTRY_EMAIL_UNITS));
    texts[kColumnMailbox] = MailboxText(entry.mailbox);
    return texts;
}
