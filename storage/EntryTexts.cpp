#include "storage/EntryTexts.h"

#include <cstring>

#include "storage/EngineRecords.h"
#include "storage/PhonebookModes.h"
#include "storage/core/EntryRecord.h"

namespace {

// Where each text lives in an old-format record: -1 for the name and fax
// number, which have fields of their own, otherwise the user field.
const int kUserField[kEntryColumnCount] = {
    -1, -1, PB_FIELD_ORGANISATION, PB_FIELD_PHONE, PB_FIELD_EMAIL, PB_FIELD_MAILBOX};

// The buffer of one text in the record, and its size in bytes; null for a
// user field the record was made without.
char* BufferOf(const PBE& record, int column, size_t* size) {
    *size = column == kColumnName ? PB_NAME_UNITS : column == kColumnFax ? PB_FAX_UNITS : PB_FIELD_UNITS;
    if (column == kColumnName) return const_cast<char*>(record.name);
    if (column == kColumnFax) return const_cast<char*>(record.fax);
    return record.fields ? record.fields[kUserField[column]] : nullptr;
}

bool SameBytes(const char* a, const char* b, size_t size) {
    if (!a || !b) return a == b;
    return strncmp(a, b, size) == 0;
}

EntryTexts FromRecordTexts(const entryrules::RecordTexts& record, bool bracketGroupName) {
    EntryTexts texts;
    texts.id = record.id;
    texts.isGroup = record.isGroup;
    for (int column = 0; column < kEntryColumnCount; ++column) texts[column] = FromU16(record.values[column]);
    if (texts.isGroup && bracketGroupName) texts[kColumnName] = GroupListName(texts[kColumnName]);
    return texts;
}

}  // namespace

entryrules::Values EntryTexts::Values() const {
    entryrules::Values values;
    for (int column = 0; column < kEntryColumnCount; ++column) values[column] = ToU16(texts[column]);
    return values;
}

CNvString GroupListName(const CNvString& bareName) {
    return FromU16(entryrules::GroupListName(ToU16(bareName)));
}

bool IsGroupListName(const CNvString& text) {
    return entryrules::IsGroupListName(ToU16(text));
}

CNvString BareGroupName(const CNvString& text) {
    return FromU16(entryrules::BareGroupName(ToU16(text)));
}

CNvString RightAlignedMailbox(const CNvString& mailbox) {
    return FromU16(entryrules::RightAlignedMailbox(ToU16(mailbox)));
}

EntryTexts TextsOfRecord(const PBE& record, bool bracketGroupName) {
    entryrules::RecordTexts texts;
    texts.id = static_cast<int16_t>(record.id);
    texts.isGroup = record.kind != PB_KIND_ENTRY;
    const int columns = texts.isGroup ? 1 : kEntryColumnCount;
    for (int column = 0; column < columns; ++column) {
        size_t size = 0;
        if (const char* buffer = BufferOf(record, column, &size)) texts.values[column] = ToU16(TextOf(buffer, size));
    }
    return FromRecordTexts(texts, bracketGroupName);
}

EntryTexts TextsOfRecord(const WPBE& record, bool bracketGroupName) {
    return FromRecordTexts(entryrules::TextsOfRecord(record), bracketGroupName);
}

void PutTexts(PBE* record, const EntryTexts& texts) {
    const entryrules::Values values = entryrules::NarrowValues(texts.Values());
    for (int column = 0; column < kEntryColumnCount; ++column) {
        size_t size = 0;
        if (char* buffer = BufferOf(*record, column, &size))
            PutText(buffer, entryrules::kNarrowStoredBytes[column] + 1, FromU16(values[column]));
    }
}

void PutTexts(WPBE* record, const EntryTexts& texts) {
    entryrules::PutValues(record, texts.Values());
}

bool RecordHoldsTexts(const PBE& stored, const EntryTexts& texts) {
    PBEPtr given(NewPBE(PB_USER_FIELDS));
    PutTexts(given.get(), texts);
    for (int column = 0; column < kEntryColumnCount; ++column) {
        size_t size = 0;
        const char* a = BufferOf(stored, column, &size);
        const char* b = BufferOf(*given, column, &size);
        if (!SameBytes(a, b, size)) return false;
    }
    return true;
}

bool RecordHoldsTexts(const WPBE& stored, const EntryTexts& texts) {
    return entryrules::RecordHolds(stored, texts.Values());
}
