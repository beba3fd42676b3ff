/*
 * Moves an entry's texts between EntryTexts and the engine's narrow and wide records. A column
 * number selects the buffer, through BufferOf, for reading and writing alike, so both directions
 * agree on where each text lives. Reading bounds the text by the buffer's size, while writing uses
 * the tighter limits of the format. The old format's mailbox alignment is added on writing and is
 * not taken off again on reading.
 */
#include "storage/EntryTexts.h"

#include <cstring>
#include <type_traits>

#include "storage/EngineRecords.h"
#include "storage/PhonebookModes.h"

namespace {

// Where each text lives in a record: -1 for the name and fax number, which
// have fields of their own, otherwise the user field.
const int kUserField[kEntryColumnCount] = {
    -1, -1, PB_FIELD_ORGANISATION, PB_FIELD_PHONE, PB_FIELD_EMAIL, PB_FIELD_MAILBOX};

// Buffer sizes, terminator included. The current format keeps a phone
// number as long as a fax number and a mailbox of four digits; the old one
// takes whatever its 60-byte fields hold.
const size_t kWideUnits[kEntryColumnCount] = {PB_NAME_UNITS, PB_FAX_UNITS,   PB_FIELD_UNITS,
                                              PB_FAX_UNITS,  PB_FIELD_UNITS, 5};
const size_t kNarrowBytes[kEntryColumnCount] = {PB_NAME_UNITS,  PB_FAX_UNITS,   PB_FIELD_UNITS,
                                                PB_FIELD_UNITS, PB_FIELD_UNITS, PB_FIELD_UNITS};

template <class Record>
using CharOf = typename std::remove_reference<decltype(std::declval<Record>().name[0])>::type;

// The buffer of one text in the record, and its size in characters; null
// for a user field the record was made without.
template <class Record>
CharOf<Record>* BufferOf(Record& record, int column, size_t* size) {
    *size = column == kColumnName ? PB_NAME_UNITS : column == kColumnFax ? PB_FAX_UNITS : PB_FIELD_UNITS;
    if (column == kColumnName) return record.name;
    if (column == kColumnFax) return record.fax;
    return record.fields ? record.fields[kUserField[column]] : nullptr;
}

// A missing buffer reads as an empty text. The const_cast only lets BufferOf serve both uses;
// nothing is written here.
template <class Record>
CNvString StoredText(const Record& record, int column) {
    size_t size = 0;
    const auto* buffer = BufferOf(const_cast<Record&>(record), column, &size);
    return buffer ? TextOf(buffer, size) : CNvString();
}

template <class Record>
EntryTexts TextsOf(const Record& record, bool bracketGroupName) {
    EntryTexts texts;
    // An id of 0xFFFF becomes -1 here.
    texts.id = static_cast<int16_t>(record.id);
    if (record.kind != PB_KIND_ENTRY) {
        texts.isGroup = true;
        // For a group only the name is read; the other texts stay empty.
        CNvString name = StoredText(record, kColumnName);
        texts[kColumnName] = bracketGroupName ? GroupListName(name) : name;
        return texts;
    }
    for (int column = 0; column < kEntryColumnCount; ++column) texts[column] = StoredText(record, column);
    return texts;
}

// The comparison ends at the first terminator, so leftover bytes behind it do not count. Two
// missing buffers are equal, one missing buffer is a difference.
bool SameBytes(const char* a, const char* b, size_t size) {
    if (!a || !b) return a == b;
    return strncmp(a, b, size) == 0;
}

}  // namespace

CNvString GroupListName(const CNvString& bareName) {
    return CNvString::Formatted(L"[%s]", bareName.GetLpcwstr());
}

bool IsGroupListName(const CNvString& text) {
    const int length = text.GetLength();
    // The length test keeps a lone "[" from passing and guards the index for an empty text; "[]"
    // does pass.
    return length >= 2 && text[0] == L'[' && text[length - 1] == L']';
}

CNvString BareGroupName(const CNvString& text) {
    const int open = text.Find(L'[');
    if (open < 0) return text;
    const int close = text.Find(L']', open + 1);
    // For "[Sales]" open is 0 and close is 6, so five characters from position 1 are taken:
    // "Sales". For "[Sales" the rest from position 1 is taken.
    return close < 0 ? text.Mid(open + 1) : text.Mid(open + 1, close - open - 1);
}

CNvString RightAlignedMailbox(const CNvString& mailbox) {
    // The width is a minimum: "7" becomes two spaces and "7", while "1234" keeps its four digits.
    return mailbox.IsEmpty() ? mailbox : CNvString::Formatted(L"%3s", mailbox.GetLpcwstr());
}

EntryTexts TextsOfRecord(const PBE& record, bool bracketGroupName) {
    return TextsOf(record, bracketGroupName);
}
EntryTexts TextsOfRecord(const WPBE& record, bool bracketGroupName) {
    return TextsOf(record, bracketGroupName);
}

void PutTexts(PBE* record, const EntryTexts& texts) {
    for (int column = 0; column < kEntryColumnCount; ++column) {
        size_t size = 0;
        if (char* buffer = BufferOf(*record, column, &size)) {
            const CNvString& text = texts[column];
            // The limit comes from the format's table, not from the size BufferOf reports, which
            // is the same for both formats.
            PutText(buffer, kNarrowBytes[column], column == kColumnMailbox ? RightAlignedMailbox(text) : text);
        }
    }
}

void PutTexts(WPBE* record, const EntryTexts& texts) {
    for (int column = 0; column < kEntryColumnCount; ++column) {
        size_t size = 0;
        if (wchar_t* buffer = BufferOf(*record, column, &size)) PutText(buffer, kWideUnits[column], texts[column]);
    }
}

bool RecordHoldsTexts(const PBE& stored, const EntryTexts& texts) {
    // The texts go through a scratch record first, so that they get the same cutting, conversion
    // and alignment as the stored ones. A typed mailbox "7" is compared with its padding and
    // matches a stored one.
    PBEPtr given(NewPBE(PB_USER_FIELDS));
    PutTexts(given.get(), texts);
    for (int column = 0; column < kEntryColumnCount; ++column) {
        size_t size = 0;
        const char* a = BufferOf(const_cast<PBE&>(stored), column, &size);
        const char* b = BufferOf(*given, column, &size);
        if (!SameBytes(a, b, size)) return false;
    }
    return true;
}

bool RecordHoldsTexts(const WPBE& stored, const EntryTexts& texts) {
    for (int column = 0; column < kEntryColumnCount; ++column) {
        // Both sides are wide text here, so no scratch record is needed. A missing field buffer
        // matches an empty text.
        if (StoredText(stored, column) != texts[column]) return false;
    }
    return true;
}
