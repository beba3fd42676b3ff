#include "storage/core/EntryRecord.h"

#include <algorithm>
#include <cstring>

namespace entryrules {

namespace {

// Where each value lives in a record: -1 for the name and fax number, which
// have fields of their own, otherwise the user field.
const int kUserField[kFieldCount] = {-1, -1, PB_FIELD_ORGANISATION, PB_FIELD_PHONE, PB_FIELD_EMAIL, PB_FIELD_MAILBOX};

static_assert(sizeof(PbWChar) == sizeof(char16_t), "UTF-16 units expected");

// The buffer of one value and its size in units; null for a user field the
// record was made without.
PbWChar* BufferOf(const WPBE& record, int field, std::size_t* size) {
    *size = field == kName ? PB_NAME_UNITS : field == kFax ? PB_FAX_UNITS : PB_FIELD_UNITS;
    if (field == kName) return const_cast<PbWChar*>(record.name);
    if (field == kFax) return const_cast<PbWChar*>(record.fax);
    return record.fields ? record.fields[kUserField[field]] : nullptr;
}

}  // namespace

std::u16string TextOfUnits(const PbWChar* units, std::size_t capacity) {
    const char16_t* text = reinterpret_cast<const char16_t*>(units);
    std::size_t length = 0;
    while (length < capacity && text[length] != 0) ++length;
    return std::u16string(text, length);
}

void PutUnits(PbWChar* buffer, std::size_t capacity, std::u16string_view text) {
    if (capacity == 0) return;
    const std::u16string_view kept = CutToLimit(text, capacity - 1);
    std::memset(buffer, 0, capacity * sizeof(PbWChar));
    if (!kept.empty()) std::memcpy(buffer, kept.data(), kept.size() * sizeof(PbWChar));
}

RecordTexts TextsOfRecord(const WPBE& record) {
    RecordTexts texts;
    texts.id = static_cast<int16_t>(record.id);
    texts.isGroup = record.kind != PB_KIND_ENTRY;
    const int fields = texts.isGroup ? 1 : kFieldCount;
    for (int field = 0; field < fields; ++field) {
        std::size_t size = 0;
        if (const PbWChar* buffer = BufferOf(record, field, &size)) texts.values[field] = TextOfUnits(buffer, size);
    }
    return texts;
}

void PutValues(WPBE* record, const Values& values) {
    for (int field = 0; field < kFieldCount; ++field) {
        std::size_t size = 0;
        if (PbWChar* buffer = BufferOf(*record, field, &size))
            PutUnits(buffer, std::min(size, kStoredUnits[field] + 1), values[field]);
    }
}

bool RecordHolds(const WPBE& record, const Values& values) {
    for (int field = 0; field < kFieldCount; ++field) {
        std::size_t size = 0;
        const PbWChar* buffer = BufferOf(record, field, &size);
        const std::u16string stored = buffer ? TextOfUnits(buffer, size) : std::u16string();
        if (stored != values[field]) return false;
    }
    return true;
}

std::u16string RightAlignedMailbox(std::u16string_view mailbox) {
    std::u16string aligned;
    if (mailbox.empty()) return aligned;
    if (mailbox.size() < 3) aligned.assign(3 - mailbox.size(), u' ');
    aligned += mailbox;
    return aligned;
}

Values NarrowValues(const Values& values) {
    Values narrow = values;
    narrow[kMailbox] = RightAlignedMailbox(values[kMailbox]);
    return narrow;
}

}  // namespace entryrules
