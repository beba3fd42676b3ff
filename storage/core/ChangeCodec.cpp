/*
 * Turns a BookChange into the bytes kept as a history record and back again. Writer appends fields
 * to a buffer and Reader takes them in the same order, so a change to one must be mirrored in the
 * other. Encoding ends with a CRC-32C of the bytes before it, and both decoders verify it before
 * ReadHeader parses anything. EncodeReverse reads one stored form while writing another, copying
 * spans where it can, and falls back to a plain Encode when the two disagree. StampSerial and
 * SameButSerial rely on the fixed offsets at the start and parse nothing.
 */
#include "storage/core/ChangeCodec.h"

#include <cstring>

#include "engine/core/Crc32c.h"

namespace storagecore {
namespace {

constexpr uint8_t kMagic[4] = {'N', 'V', 'C', 'H'};
// Magic 4, six single bytes, serial 4, reverts 4 and time 8 make 26, the part whose offsets do not
// depend on the content. With the checksum, 30 bytes is the least size that is looked at further.
constexpr size_t kFixedHeader = 26;
constexpr size_t kChecksumBytes = 4;
constexpr uint8_t kFlagUndoable = 1;
constexpr uint8_t kRecordBefore = 1, kRecordAfter = 2, kRecordGroup = 4;
// The top bit of the mask byte, so the text bits below it can number seven at most.
constexpr uint8_t kMaskMembers = 0x80;
// Far above the engine's 59 units and a Windows user name's 256, so nothing
// real is refused, and small enough that a damaged length cannot ask for
// much memory.
constexpr uint32_t kLongestText = 1024;
constexpr uint32_t kMostRecords = 2 * kBookRecordLimit;

class Writer {
public:
    explicit Writer(size_t expected) { m_out.reserve(expected); }
    void Byte(uint8_t b) { m_out.push_back(b); }
    // Low byte first whatever the machine's own order, as Reader::Fixed expects: 0x0102 in two
    // bytes is 02 01.
    void Fixed(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The high bit marks each byte but the last: 300 becomes AC 02. Zero still takes one byte,
    // which EncodeReverse counts on when it cuts off an empty record count.
    void Varint(uint64_t v) {
        while (v >= 0x80) {
            Byte(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        Byte(static_cast<uint8_t>(v));
    }
    // A change of a thousand records holds some seven thousand texts: each
    // is written in one step, not a byte at a time.
    void Text(const std::u16string& t) {
        // One unit of 0x100 or more makes the entire text wide. "abc" gives the length varint 7 (3
        // * 2 + 1) and three bytes; an empty text counts as narrow and is the single byte 1.
        bool narrow = true;
        for (char16_t c : t) narrow = narrow && c < 0x100;
        Varint((uint64_t{t.size()} << 1) | (narrow ? 1 : 0));
        const size_t at = m_out.size();
        m_out.resize(at + t.size() * (narrow ? 1 : 2));
        uint8_t* out = m_out.data() + at;
        if (narrow) {
            for (char16_t c : t) *out++ = static_cast<uint8_t>(c);
        } else {
            for (char16_t c : t) {
                *out++ = static_cast<uint8_t>(c);
                *out++ = static_cast<uint8_t>(c >> 8);
            }
        }
    }
    void Members(const std::vector<uint16_t>& members) {
        Varint(members.size());
        int32_t previous = 0;
        for (uint16_t m : members) {
            // Signed, since ids need not ascend. Ids 5, 9, 3 have the differences 5, 4, -6, stored
            // as 10, 8, 11: the sign moves to the lowest bit, so small steps either way stay one
            // byte.
            const int32_t d = int32_t{m} - previous;
            Varint((static_cast<uint32_t>(d) << 1) ^ static_cast<uint32_t>(d < 0 ? -1 : 0));
            previous = m;
        }
    }
    // The order of kImageTexts is part of the stored form: reordering that table would make stored
    // changes read back with their texts exchanged.
    void Image(const RecordImage& r) {
        for (ImageTextMember text : kImageTexts) Text(r.*text);
        if (r.isGroup) Members(r.members);
    }
    void Record(uint16_t id, const std::optional<RecordImage>& before, const std::optional<RecordImage>& after) {
        // At least one side must be present. The single group flag serves both sides and is taken
        // from before when there is one.
        const RecordImage& any = before ? *before : *after;
        Fixed(id, 2);
        Byte((before ? kRecordBefore : 0) | (after ? kRecordAfter : 0) | (any.isGroup ? kRecordGroup : 0));
        if (before) Image(*before);
        if (!after) return;
        if (!before) {
            Image(*after);
            return;
        }
        // An altered record usually differs in a field or two.
        uint8_t mask = 0;
        // If texts 0 and 3 differ the mask is 0x09 and those two follow in that order; with no
        // difference the mask is 0 and nothing follows it.
        for (unsigned i = 0; i < kImageTextCount; ++i)
            if ((*before).*kImageTexts[i] != (*after).*kImageTexts[i]) mask |= 1u << i;
        if (after->isGroup && before->members != after->members) mask |= kMaskMembers;
        Byte(mask);
        for (unsigned i = 0; i < kImageTextCount; ++i)
            if (mask & (1u << i)) Text((*after).*kImageTexts[i]);
        if (mask & kMaskMembers) Members(after->members);
    }
    std::vector<uint8_t>& Out() { return m_out; }

private:
    std::vector<uint8_t> m_out;
};

// Reads forward through bytes whose checksum has been verified, but whose
// lengths may still be nonsense (a bug, or a forged checksum): every read is
// bounded and the first failure sticks.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_p == m_end; }
    uint8_t Byte() {
        // Reading past the end gives 0 and records the failure, so a caller may read several
        // fields and test Ok once afterwards.
        if (m_p == m_end) return Fail(), 0;
        return *m_p++;
    }
    uint64_t Fixed(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t{Byte()} << (8 * i);
        return v;
    }
    uint64_t Varint() {
        uint64_t v = 0;
        // Shifts 0 to 63 in steps of 7 allow ten bytes, enough for 64 bits. A tenth byte still
        // marked as continued fails, which bounds the loop.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = Byte();
            v |= uint64_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) return v;
        }
        Fail();
        return 0;
    }
    uint32_t Count(uint32_t most) {
        const uint64_t v = Varint();
        // Compared in 64 bits before narrowing; otherwise 2^32 + 1 would pass as 1.
        if (v > most) return Fail(), 0;
        return static_cast<uint32_t>(v);
    }
    void Text(std::u16string* t) {
        const uint64_t v = Varint();
        const uint64_t length = v >> 1;
        const int width = (v & 1) ? 1 : 2;
        // Both tests come before the resize, so a length cannot ask for more memory than the limit
        // or the bytes left justify, and the loops below can read without further checks.
        if (length > kLongestText || length * width > static_cast<uint64_t>(m_end - m_p)) return Fail();
        t->resize(length);
        if (width == 1) {
            for (char16_t& c : *t) c = *m_p++;
        } else {
            for (char16_t& c : *t) {
                c = static_cast<char16_t>(m_p[0] | m_p[1] << 8);
                m_p += 2;
            }
        }
    }
    void Members(std::vector<uint16_t>* members) {
        const uint32_t count = Count(kGroupMemberLimit);
        // Each id takes at least one byte, so a count beyond the bytes left cannot be true and is
        // refused before the vector is sized for it.
        if (count > static_cast<size_t>(m_end - m_p)) return Fail();
        members->resize(count);
        int64_t previous = 0;
        for (uint16_t& m : *members) {
            const uint64_t z = Varint();
            // No difference of two ids needs more; a larger one would overflow.
            if (z > 2 * 0xFFFFu + 1) return Fail();
            // Undoes the zigzag: 11 is 5 with all bits flipped, -6, and 8 is 4. The sum is checked
            // before it is narrowed, as an id outside 16 bits would wrap round to a different one.
            const int64_t id = previous + static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1));
            if (id < 0 || id > 0xFFFF) return Fail();
            m = static_cast<uint16_t>(id);
            previous = id;
        }
    }
    // isGroup must be set before the call, because the image itself does not say whether members
    // follow.
    void Image(RecordImage* r) {
        for (ImageTextMember text : kImageTexts) Text(&(r->*text));
        if (r->isGroup) Members(&r->members);
    }
    // Passing over an image without making it, bounded as reading it is.
    void SkipImage(bool group) {
        for (unsigned i = 0; i < kImageTextCount; ++i) SkipText();
        if (group) SkipMembers();
    }
    void SkipText() {
        const uint64_t v = Varint();
        const uint64_t bytes = (v >> 1) * ((v & 1) ? 1 : 2);
        if ((v >> 1) > kLongestText || bytes > static_cast<uint64_t>(m_end - m_p)) return Fail();
        m_p += bytes;
    }
    void SkipMembers() {
        const uint32_t count = Count(kGroupMemberLimit);
        // Varints differ in length, so the ids must be stepped over one by one; their values are
        // not checked here.
        for (uint32_t i = 0; i < count && m_ok; ++i) Varint();
    }
    // Points into the caller's buffer. EncodeReverse takes it before and after a record to copy
    // the bytes between.
    const uint8_t* Position() const { return m_p; }

private:
    // Moving to the end makes every later Byte fail too, so nothing is read after a bad field. It
    // also makes AtEnd true, so AtEnd means a complete read only together with Ok.
    void Fail() {
        m_ok = false;
        m_p = m_end;
    }
    const uint8_t* m_p;
    const uint8_t* m_end;
    bool m_ok = true;
};

// On Ok the reader stands at the record count. On any other status *h may be partly filled, so
// callers read into a header of their own and discard it.
DecodeStatus ReadHeader(Reader& in, ChangeHeader* h) {
    uint8_t magic[4];
    for (uint8_t& b : magic) b = in.Byte();
    if (!in.Ok() || std::memcmp(magic, kMagic, 4) != 0) return DecodeStatus::Damaged;
    const uint8_t version = in.Byte();
    // Tested before the fields behind it, which a later version may lay out differently; only the
    // magic and this byte are taken as common to all versions.
    if (version > kChangeFormatVersion) return DecodeStatus::NewerVersion;
    if (version != kChangeFormatVersion) return DecodeStatus::Damaged;
    const uint8_t flags = in.Byte();
    const uint8_t kind = in.Byte(), action = in.Byte(), program = in.Byte(), zero = in.Byte();
    // Checked as plain numbers before the casts below, so that the enums receive only values in
    // range.
    if ((flags & ~kFlagUndoable) || kind < 1 || kind > kLastChangeKind || action > 2 || program < 1 || program > 2 ||
        zero != 0)
        return DecodeStatus::Damaged;
    h->undoable = flags & kFlagUndoable;
    h->kind = static_cast<ChangeKind>(kind);
    h->action = static_cast<ChangeAction>(action);
    h->program = static_cast<ChangeProgram>(program);
    h->serial = static_cast<uint32_t>(in.Fixed(4));
    h->reverts = static_cast<uint32_t>(in.Fixed(4));
    h->time = static_cast<int64_t>(in.Fixed(8));
    in.Text(&h->user);
    h->summary.count = in.Count(UINT32_MAX);
    h->summary.groups = in.Count(UINT32_MAX);
    h->summary.records = in.Count(UINT32_MAX);
    in.Text(&h->summary.name);
    // A Do must have reverts 0 and any other action a nonzero one. Testing Ok once here covers all
    // the reads since the magic, as a failure sticks.
    if (!in.Ok() || (h->action == ChangeAction::Do) != (h->reverts == 0)) return DecodeStatus::Damaged;
    return DecodeStatus::Ok;
}

bool ChecksumHolds(const uint8_t* data, size_t size) {
    // Also keeps the subtraction below from wrapping round on a very short input.
    if (size < kFixedHeader + kChecksumBytes) return false;
    const size_t body = size - kChecksumBytes;
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) stored |= uint32_t{data[body + i]} << (8 * i);
    return pbcore::Crc32c(data, body) == stored;
}

}  // namespace

namespace {

// What a record of a change takes at least: its id, its flags, a mask and
// seven text lengths, and a few bytes of text.
constexpr size_t kTypicalRecordBytes = 64;

// A change, or with swapped its reverse: every record's sides exchanged
// (the records' rules hold both ways round).
std::vector<uint8_t> Encode(const ChangeHeader& h, const std::vector<RecordChange>& records, bool swapped) {
    // Only a reservation: a change with longer texts makes the buffer grow.
    Writer out(kFixedHeader + 64 + records.size() * kTypicalRecordBytes);
    for (uint8_t b : kMagic) out.Byte(b);
    out.Byte(kChangeFormatVersion);
    out.Byte(h.undoable ? kFlagUndoable : 0);
    out.Byte(static_cast<uint8_t>(h.kind));
    out.Byte(static_cast<uint8_t>(h.action));
    out.Byte(static_cast<uint8_t>(h.program));
    out.Byte(0);
    out.Fixed(h.serial, 4);
    out.Fixed(h.reverts, 4);
    out.Fixed(static_cast<uint64_t>(h.time), 8);
    out.Text(h.user);
    out.Varint(h.summary.count);
    out.Varint(h.summary.groups);
    out.Varint(h.summary.records);
    out.Text(h.summary.name);
    out.Varint(records.size());
    for (const RecordChange& rc : records) {
        if (swapped)
            out.Record(rc.Id(), rc.after, rc.before);
        else
            out.Record(rc.Id(), rc.before, rc.after);
    }
    // Computed before Fixed appends it, so it covers everything but itself.
    const uint32_t crc = pbcore::Crc32c(out.Out().data(), out.Out().size());
    out.Fixed(crc, 4);
    // Out gives a reference, so without the move the whole buffer would be copied.
    return std::move(out.Out());
}

}  // namespace

std::vector<uint8_t> EncodeChange(const BookChange& change) {
    return Encode(change.header, change.records, false);
}

std::vector<uint8_t> EncodeReverse(const ChangeHeader& header, const BookChange& change, const uint8_t* stored,
                                   size_t storedSize) {
    // Any mismatch, here or further down, leads to this same full encoding: the stored bytes save
    // work but are not required.
    if (!stored || !ChecksumHolds(stored, storedSize)) return Encode(header, change.records, true);
    // A record with one side is the same bytes the other way round, but for
    // its flags; an altered one is written afresh, its other side in full.
    Reader in(stored, storedSize - kChecksumBytes);
    // Read only to bring the reader to the record count; the header written is the caller's.
    ChangeHeader storedHeader;
    if (ReadHeader(in, &storedHeader) != DecodeStatus::Ok || in.Count(kMostRecords) != change.records.size())
        return Encode(header, change.records, true);
    // With no records this ends in a one-byte count of 0 and four checksum bytes. Those five are
    // dropped below, and the true count takes their place.
    std::vector<uint8_t> head = Encode(header, {}, true);
    Writer out(storedSize + head.size());
    // The header as Encode writes it, without its record count and checksum.
    out.Out().assign(head.begin(), head.end() - kChecksumBytes - 1);
    out.Varint(change.records.size());
    for (const RecordChange& rc : change.records) {
        // Remembered so that the record can be copied from its id onwards once its end is known.
        const uint8_t* start = in.Position();
        const uint16_t id = static_cast<uint16_t>(in.Fixed(2));
        const uint8_t flags = in.Byte();
        const bool group = flags & kRecordGroup;
        const bool both = (flags & kRecordBefore) && (flags & kRecordAfter);
        const bool matches = in.Ok() && id == rc.Id() && bool(flags & kRecordBefore) == rc.before.has_value() &&
                             bool(flags & kRecordAfter) == rc.after.has_value() &&
                             group == (rc.before ? rc.before->isGroup : rc.after->isGroup);
        if (!matches) return Encode(header, change.records, true);
        // Stored are the before image in full and only the differences of the after image, while
        // the reverse needs the after image in full. The stored bytes are therefore just passed
        // over, and Record writes from the change.
        if (both) {
            in.SkipImage(group);
            const uint8_t mask = in.Byte();
            for (unsigned i = 0; i < kImageTextCount; ++i)
                if (mask & (1u << i)) in.SkipText();
            if (mask & kMaskMembers) in.SkipMembers();
            if (!in.Ok()) return Encode(header, change.records, true);
            out.Record(rc.Id(), rc.after, rc.before);
            continue;
        }
        in.SkipImage(group);
        if (!in.Ok()) return Encode(header, change.records, true);
        std::vector<uint8_t>& bytes = out.Out();
        const size_t at = bytes.size();
        bytes.insert(bytes.end(), start, in.Position());
        // The flags follow the two id bytes. Before and after change places and the group bit
        // stays: 5 (before, group) becomes 6 (after, group).
        bytes[at + 2] = static_cast<uint8_t>((flags & kRecordGroup) | (flags & kRecordBefore ? kRecordAfter : 0) |
                                             (flags & kRecordAfter ? kRecordBefore : 0));
    }
    // Bytes left after the last record mean the stored form is not the one this change describes.
    if (!in.AtEnd()) return Encode(header, change.records, true);
    const uint32_t crc = pbcore::Crc32c(out.Out().data(), out.Out().size());
    out.Fixed(crc, 4);
    return std::move(out.Out());
}

bool StampSerial(std::vector<uint8_t>* bytes, uint32_t serial) {
    if (bytes->size() < kFixedHeader + kChecksumBytes) return false;
    uint8_t* p = bytes->data();
    // The serial goes in first, because the checksum computed below covers it.
    for (int i = 0; i < 4; ++i) p[kSerialOffset + i] = static_cast<uint8_t>(serial >> (8 * i));
    const size_t body = bytes->size() - kChecksumBytes;
    const uint32_t crc = pbcore::Crc32c(p, body);
    for (int i = 0; i < 4; ++i) p[body + i] = static_cast<uint8_t>(crc >> (8 * i));
    return true;
}

bool SameButSerial(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.size() < kFixedHeader + kChecksumBytes) return false;
    // The checksum is left out because it depends on the serial. Of 200 bytes, 0 to 9 and 14 to
    // 195 are compared.
    const size_t body = a.size() - kChecksumBytes;
    return std::memcmp(a.data(), b.data(), kSerialOffset) == 0 &&
           std::memcmp(a.data() + kSerialOffset + 4, b.data() + kSerialOffset + 4, body - kSerialOffset - 4) == 0;
}

DecodeStatus DecodeChangeHeader(const uint8_t* data, size_t size, ChangeHeader* header) {
    *header = ChangeHeader();
    if (!data || !ChecksumHolds(data, size)) return DecodeStatus::Damaged;
    Reader in(data, size - kChecksumBytes);
    ChangeHeader h;
    // The records are not looked at, so Ok here does not promise that DecodeChange will succeed on
    // the same bytes.
    const DecodeStatus status = ReadHeader(in, &h);
    if (status == DecodeStatus::Ok) *header = std::move(h);
    return status;
}

DecodeStatus DecodeChange(const uint8_t* data, size_t size, BookChange* change) {
    *change = BookChange();
    if (!data || !ChecksumHolds(data, size)) return DecodeStatus::Damaged;
    Reader in(data, size - kChecksumBytes);
    // Filled aside and moved out only at the end, so each early return leaves *change empty.
    BookChange c;
    const DecodeStatus status = ReadHeader(in, &c.header);
    if (status != DecodeStatus::Ok) return status;
    const uint32_t count = in.Count(kMostRecords);
    // Each record takes at least its id, its flags and seven text lengths.
    if (count > size / 10) return DecodeStatus::Damaged;
    // Made as they are read: a thousand records are half a megabyte, which
    // need not be cleared first.
    c.records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        RecordChange& rc = c.records.emplace_back();
        const uint16_t id = static_cast<uint16_t>(in.Fixed(2));
        const uint8_t flags = in.Byte();
        if ((flags & ~(kRecordBefore | kRecordAfter | kRecordGroup)) || !(flags & (kRecordBefore | kRecordAfter)))
            return DecodeStatus::Damaged;
        // The id and the group flag stand outside the image, and Image needs isGroup before it
        // reads, so both are set first.
        auto start = [id, flags](std::optional<RecordImage>& side) -> RecordImage& {
            RecordImage& image = side.emplace();
            image.id = id;
            image.isGroup = flags & kRecordGroup;
            return image;
        };
        if (flags & kRecordBefore) in.Image(&start(rc.before));
        if (flags & kRecordAfter) {
            if (!rc.before) {
                in.Image(&start(rc.after));
            } else {
                // Starts as a copy of the before image, id and group included, and then takes what
                // the mask names: with 0x09 only texts 0 and 3 are read.
                rc.after = rc.before;
                const uint8_t mask = in.Byte();
                if ((mask & kMaskMembers) && !(flags & kRecordGroup)) return DecodeStatus::Damaged;
                for (unsigned i = 0; i < kImageTextCount; ++i)
                    if (mask & (1u << i)) in.Text(&(rc.after.value().*kImageTexts[i]));
                if (mask & kMaskMembers) in.Members(&rc.after->members);
            }
        }
        // Stops at the first failed record instead of adding empty ones up to count.
        if (!in.Ok()) return DecodeStatus::Damaged;
    }
    // Ok is tested again because a failed record count reads as 0 and skips the loop. AtEnd
    // refuses leftover bytes, and the change's own rules come last, as they need all records.
    if (!in.Ok() || !in.AtEnd() || !IsWellFormed(c)) return DecodeStatus::Damaged;
    *change = std::move(c);
    return DecodeStatus::Ok;
}

}  // namespace storagecore
