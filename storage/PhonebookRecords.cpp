// Conversions between the engine's records and PhonebookEntry.
#include <climits>
#include <cwctype>

#include "storage/EntryTexts.h"
#include "storage/PhonebookDB.h"
#include "storage/PhonebookModes.h"
#include "util/FixedBlockSizeMemoryPool.h"

PhonebookEntryPtr MakePhonebookEntry() {
    return std::allocate_shared<PhonebookEntry>(PoolAllocator<PhonebookEntry>());
}

namespace {

int32_t ParseMailbox(const CNvString& text) {
    return entryrules::MailboxNumber(ToU16(text));
}

CNvString MailboxText(int32_t mailbox) {
    return FromU16(entryrules::MailboxOfNumber(mailbox));
}

template <class Record>
void Append(const Record& record, bool alternateTypeCodes, EntryList& list) {
    PhonebookEntryPtr entry = MakePhonebookEntry();
    entry->id = static_cast<int16_t>(record.id);
    CNvString name = TextOf(record.name, PB_NAME_UNITS);
    if (record.kind == PB_KIND_ENTRY) {
        PutText(entry->name, PBENTRY_NAME_UNITS, name);
        PutText(entry->fax, PBENTRY_FAX_UNITS, TextOf(record.fax, PB_FAX_UNITS));
        PutText(entry->organisation, PBENTRY_ORGANISATION_UNITS,
                TextOf(record.fields[PB_FIELD_ORGANISATION], PB_FIELD_UNITS));
        PutText(entry->phone, PBENTRY_PHONE_UNITS, TextOf(record.fields[PB_FIELD_PHONE], PB_FIELD_UNITS));
        PutText(entry->email, PBENTRY_EMAIL_UNITS, TextOf(record.fields[PB_FIELD_EMAIL], PB_FIELD_UNITS));
        entry->mailbox = ParseMailbox(TextOf(record.fields[PB_FIELD_MAILBOX], PB_FIELD_UNITS));
        entry->typeCode = alternateTypeCodes ? PB_TYPE_ENTRY_ALT : PB_TYPE_ENTRY;
    } else {
        PutText(entry->name, PBENTRY_NAME_UNITS, GroupListName(name));
        entry->typeCode = alternateTypeCodes ? PB_TYPE_GROUP_ALT : PB_TYPE_GROUP;
    }
    list.push_back(std::move(entry));
}

// A group's name as the engine stores it: without the brackets of its list
// form.
CNvString StoredName(const PhonebookEntry& entry) {
    CNvString name = TextOf(entry.name, PBENTRY_NAME_UNITS);
    return entry.IsGroup() ? BareGroupName(name) : name;
}

template <class Record>
void Fill(const PhonebookEntry& entry, Record* record, const CNvString& mailbox) {
    record->id = static_cast<uint16_t>(entry.id & 0xFFFF);
    record->kind = entry.IsGroup() ? PB_KIND_GROUP : PB_KIND_ENTRY;
    PutText(record->name, PB_NAME_UNITS, StoredName(entry));
    PutText(record->fax, PB_FAX_UNITS, TextOf(entry.fax, PBENTRY_FAX_UNITS));
    PutText(record->fields[PB_FIELD_ORGANISATION], PB_FIELD_UNITS,
            TextOf(entry.organisation, PBENTRY_ORGANISATION_UNITS));
    PutText(record->fields[PB_FIELD_PHONE], PB_FAX_UNITS, TextOf(entry.phone, PBENTRY_PHONE_UNITS));
    PutText(record->fields[PB_FIELD_EMAIL], PB_FIELD_UNITS, TextOf(entry.email, PBENTRY_EMAIL_UNITS));
    PutText(record->fields[PB_FIELD_MAILBOX], PB_FIELD_UNITS, mailbox);
}

}  // namespace

void PhonebookDB::AppendEntry(const PBE& entry, EntryList& list) const {
    Append(entry, m_alternateTypeCodes != 0, list);
}

void PhonebookDB::AppendEntry(const WPBE& entry, EntryList& list) const {
    Append(entry, m_alternateTypeCodes != 0, list);
}

void PhonebookDB::EntryToRecord(const PhonebookEntry& entry, PBE* record) {
    Fill(entry, record, RightAlignedMailbox(MailboxText(entry.mailbox)));
}

void PhonebookDB::EntryToRecord(const PhonebookEntry& entry, WPBE* record) {
    Fill(entry, record, MailboxText(entry.mailbox));
}

EntryTexts TextsOfEntry(const PhonebookEntry& entry) {
    EntryTexts texts;
    texts.id = entry.id;
    texts.isGroup = entry.IsGroup();
    texts[kColumnName] = TextOf(entry.name, PBENTRY_NAME_UNITS);
    if (texts.isGroup) return texts;
    texts[kColumnFax] = TextOf(entry.fax, PBENTRY_FAX_UNITS);
    texts[kColumnOrganisation] = TextOf(entry.organisation, PBENTRY_ORGANISATION_UNITS);
    texts[kColumnPhone] = TextOf(entry.phone, PBENTRY_PHONE_UNITS);
    texts[kColumnEmail] = TextOf(entry.email, PBENTRY_EMAIL_UNITS);
    texts[kColumnMailbox] = MailboxText(entry.mailbox);
    return texts;
}
