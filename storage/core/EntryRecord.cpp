/*
 * Moves values between the engine's records and the program's UTF-16 text. One lookup finds the
 * buffer and size of a value, and reading, writing and comparing all go through it, so the formats
 * differ mainly in how text is converted: wide units are copied, narrow text passes through the
 * code page functions of the engine access. To compare with a narrow record, the given values are
 * first written into a scratch record, which puts them through the same cut and encoding as a real
 * write.
 */
#include "storage/core/EntryRecord.h"

#include <algorithm>
#include <cstring>

#include "storage/core/EngineRecords.h"

namespace entryrules {

namespace {

// Where each value lives in a record: -1 for the name and fax number, which
// have fields of their own, otherwise the user field.
const int kUserField[kFieldCount] = {-1, -1, PB_FIELD_ORGANISATION, PB_FIELD_PHONE, PB_FIELD_EMAIL, PB_FIELD_MAILBOX};

// Wide buffers are read as char16_t but cleared and copied in sizes of PbWChar, so the two must be
// equally large.
static_assert(sizeof(PbWChar) == sizeof(char16_t), "UTF-16 units expected");

// The buffer of one value and its size in units (bytes in the old format);
// null for a user field the record was made without.
template <class Record, class Char>
Char* BufferOf(const Record& record, int field, std::size_t* size) {
    *size = field == kName ? PB_NAME_UNITS : field == kFax ? PB_FAX_UNITS : PB_FIELD_UNITS;
    // Readers and writers share this lookup, so const is dropped here; the readers take the
    // pointer as const again.
    if (field == kName) return const_cast<Char*>(record.name);
    if (field == kFax) return const_cast<Char*>(record.fax);
    // The name and fax number have returned by now, so the -1 entries of kUserField never become
    // an index.
    return record.fields ? record.fields[kUserField[field]] : nullptr;
}

// The record's id, kind, values (text read by textOf) and members.
template <class Record, class Char, class TextOf>
storagecore::BookRecord Read(const Record& record, TextOf textOf) {
    storagecore::BookRecord out;
    out.id = record.id;
    out.isGroup = record.kind != PB_KIND_ENTRY;
    const int fields = out.isGroup ? 1 : kFieldCount;
    for (int field = 0; field < fields; ++field) {
        std::size_t size = 0;
        if (const Char* buffer = BufferOf<Record, Char>(record, field, &size)) out.values[field] = textOf(buffer, size);
    }
    // The count comes from the record, so it is capped at PB_MAX_MEMBERS, the size of the member
    // buffer; a larger count would read past its end.
    if (out.isGroup && record.members)
        out.members.assign(record.members, record.members + std::min<unsigned>(record.memberCount, PB_MAX_MEMBERS));
    return out;
}

// Bytes of the code page, cut on a whole character to what the buffer and
// the field keep.
void PutBytes(char* buffer, std::size_t size, std::size_t maxBytes, std::u16string_view text,
              const storagecore::EngineAccess& texts) {
    // The smaller of two limits holds: what the field keeps, and what the buffer takes beside its
    // terminator. The memset below then clears what an earlier, longer text left behind.
    const std::string bytes = texts.toAnsi(text, std::min(maxBytes, size - 1));
    std::memset(buffer, 0, size);
    std::memcpy(buffer, bytes.data(), std::min(bytes.size(), size - 1));
}

}  // namespace

std::u16string TextOfUnits(const PbWChar* units, std::size_t capacity) {
    const char16_t* text = reinterpret_cast<const char16_t*>(units);
    std::size_t length = 0;
    while (length < capacity && text[length] != 0) ++length;
    return std::u16string(text, length);
}

void PutUnits(PbWChar* buffer, std::size_t capacity, std::u16string_view text) {
    // For a capacity of 0 the subtraction below would wrap round to a huge limit.
    if (capacity == 0) return;
    // One unit is kept for the terminator: a capacity of 5 takes four units, or three when the
    // fourth would open a surrogate pair. The text must not lie in the buffer itself, which is
    // cleared before the copy.
    const std::u16string_view kept = CutToLimit(text, capacity - 1);
    std::memset(buffer, 0, capacity * sizeof(PbWChar));
    if (!kept.empty()) std::memcpy(buffer, kept.data(), kept.size() * sizeof(PbWChar));
}

storagecore::BookRecord ReadRecord(const WPBE& record) {
    return Read<WPBE, PbWChar>(record,
                               [](const PbWChar* buffer, std::size_t size) { return TextOfUnits(buffer, size); });
}

storagecore::BookRecord ReadRecord(const PBE& record, const storagecore::EngineAccess& texts) {
    return Read<PBE, char>(record, [&](const char* buffer, std::size_t size) {
        // A buffer filled to its last byte has no terminator; strnlen then stops at size and the
        // whole buffer is read.
        return texts.fromAnsi(std::string_view(buffer, strnlen(buffer, size)));
    });
}

void PutValues(WPBE* record, const Values& values) {
    for (int field = 0; field < kFieldCount; ++field) {
        std::size_t size = 0;
        // The limit comes from the field as well as the buffer, plus one unit for the terminator.
        // A mailbox gets 4 + 1 units, so "12345" is written as "1234".
        if (PbWChar* buffer = BufferOf<WPBE, PbWChar>(*record, field, &size))
            PutUnits(buffer, std::min(size, kStoredUnits[field] + 1), values[field]);
    }
}

void PutValues(PBE* record, const Values& values, const storagecore::EngineAccess& texts) {
    const Values narrow = NarrowValues(values);
    for (int field = 0; field < kFieldCount; ++field) {
        std::size_t size = 0;
        if (char* buffer = BufferOf<PBE, char>(*record, field, &size))
            PutBytes(buffer, size, kNarrowStoredBytes[field], narrow[field], texts);
    }
}

bool RecordHolds(const WPBE& record, const Values& values) {
    for (int field = 0; field < kFieldCount; ++field) {
        std::size_t size = 0;
        const PbWChar* buffer = BufferOf<WPBE, PbWChar>(record, field, &size);
        // A field the record was made without counts as empty, so it matches an empty value and no
        // other.
        const std::u16string stored = buffer ? TextOfUnits(buffer, size) : std::u16string();
        if (stored != values[field]) return false;
    }
    return true;
}

bool RecordHolds(const PBE& record, const Values& values, const storagecore::EngineAccess& texts) {
    // The scratch record has all the program's user fields, so only the record under test can lack
    // a buffer. The smart pointer frees it on each return.
    PBEPtr given(NewPBE(PB_USER_FIELDS));
    PutValues(given.get(), values, texts);
    for (int field = 0; field < kFieldCount; ++field) {
        std::size_t size = 0;
        const char* a = BufferOf<PBE, char>(record, field, &size);
        const char* b = BufferOf<PBE, char>(*given, field, &size);
        // The comparison ends at the first NUL, so bytes left behind the terminator in the book's
        // record make no difference.
        if (!a || std::strncmp(a, b, size) != 0) return false;
    }
    return true;
}

std::u16string RightAlignedMailbox(std::u16string_view mailbox) {
    std::u16string aligned;
    if (mailbox.empty()) return aligned;
    // "7" becomes two spaces and "7"; a text of three or more units gets no padding.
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
