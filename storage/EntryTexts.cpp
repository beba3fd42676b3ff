/*
 * Turns engine records into the six display texts and back. Reading goes through
 * entryrules::ReadRecord into a common BookRecord, which FromRecord copies out; writing and
 * comparing go through Values, which hands the texts to the rules as UTF-16. The PBE overloads
 * also pass SystemEngineAccess for the ANSI conversions, which needs no loaded engine.
 */
#include "storage/EntryTexts.h"

#include "storage/EngineLibrary.h"
#include "storage/core/EntryRecord.h"

namespace {

// The id is narrowed to 16 signed bits, so 40000 becomes -25536 and 65535 becomes -1; compare it
// with ids extended the same way. With bracketGroupName set, a group "Sales" reads "[Sales]"; an
// entry's name is left alone.
EntryTexts FromRecord(const storagecore::BookRecord& record, bool bracketGroupName) {
    EntryTexts texts;
    texts.id = static_cast<int16_t>(record.id);
    texts.isGroup = record.isGroup;
    for (int column = 0; column < kEntryColumnCount; ++column) texts[column] = FromU16(record.values[column]);
    if (texts.isGroup && bracketGroupName) texts[kColumnName] = GroupListName(texts[kColumnName]);
    return texts;
}

}  // namespace

// One index serves both arrays because the EntryColumn values are defined from the entryrules
// field numbers.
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
    return FromRecord(entryrules::ReadRecord(record, SystemEngineAccess()), bracketGroupName);
}

EntryTexts TextsOfRecord(const WPBE& record, bool bracketGroupName) {
    return FromRecord(entryrules::ReadRecord(record), bracketGroupName);
}

void PutTexts(PBE* record, const EntryTexts& texts) {
    entryrules::PutValues(record, texts.Values(), SystemEngineAccess());
}

void PutTexts(WPBE* record, const EntryTexts& texts) {
    entryrules::PutValues(record, texts.Values());
}

bool RecordHoldsTexts(const PBE& stored, const EntryTexts& texts) {
    return entryrules::RecordHolds(stored, texts.Values(), SystemEngineAccess());
}

bool RecordHoldsTexts(const WPBE& stored, const EntryTexts& texts) {
    return entryrules::RecordHolds(stored, texts.Values());
}
