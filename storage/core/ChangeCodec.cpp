#include "storage/core/ChangeCodec.h"

#include <cstring>

#include "engine/core/Crc32c.h"

namespace storagecore {
namespace {

constexpr uint8_t kMagic[4] = {'N', 'V', 'C', 'H'};
constexpr size_t kFixedHeader = 26;
constexpr size_t kChecksumBytes = 4;
constexpr uint8_t kFlagUndoable = 1;
constexpr uint8_t kRecordBefore = 1, kRecordAfter = 2, kRecordGroup = 4;
constexpr uint8_t kMaskMembers = 0x80;
// Far above the engine's 59 units and a Windows user name's 256, so nothing
// real is refused, and small enough that a damaged length cannot ask for
// much memory.
constexpr uint32_t kLongestText = 1024;
constexpr uint32_t kMostRecords = 2 * kBookRecordLimit;

class Writer {
public:
    void Byte(uint8_t b) { m_out.push_back(b); }
    void Fixed(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Varint(uint64_t v) {
        while (v >= 0x80) {
            Byte(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        Byte(static_cast<uint8_t>(v));
    }
    void Text(const std::u16string& t) {
        bool narrow = true;
        for (char16_t c : t) narrow = narrow && c < 0x100;
        Varint((uint64_t{t.size()} << 1) | (narrow ? 1 : 0));
        for (char16_t c : t) Fixed(c, narrow ? 1 : 2);
    }
    void Members(const std::vector<uint16_t>& members) {
        Varint(members.size());
        int32_t previous = 0;
        for (uint16_t m : members) {
            const int32_t d = int32_t{m} - previous;
            Varint((static_cast<uint32_t>(d) << 1) ^ static_cast<uint32_t>(d < 0 ? -1 : 0));
            previous = m;
        }
    }
    void Image(const RecordImage& r) {
        for (ImageTextMember text : kImageTexts) Text(r.*text);
        if (r.isGroup) Members(r.members);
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
        if (v > most) return Fail(), 0;
        return static_cast<uint32_t>(v);
    }
    void Text(std::u16string* t) {
        const uint64_t v = Varint();
        const uint64_t length = v >> 1;
        const int width = (v & 1) ? 1 : 2;
        if (length > kLongestText || length * width > static_cast<uint64_t>(m_end - m_p)) return Fail();
        t->resize(length);
        for (char16_t& c : *t) c = static_cast<char16_t>(Fixed(width));
    }
    void Members(std::vector<uint16_t>* members) {
        const uint32_t count = Count(kGroupMemberLimit);
        if (count > static_cast<size_t>(m_end - m_p)) return Fail();
        members->resize(count);
        int64_t previous = 0;
        for (uint16_t& m : *members) {
            const uint64_t z = Varint();
            // No difference of two ids needs more; a larger one would overflow.
            if (z > 2 * 0xFFFFu + 1) return Fail();
            const int64_t id = previous + static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1));
            if (id < 0 || id > 0xFFFF) return Fail();
            m = static_cast<uint16_t>(id);
            previous = id;
        }
    }
    void Image(RecordImage* r) {
        for (ImageTextMember text : kImageTexts) Text(&(r->*text));
        if (r->isGroup) Members(&r->members);
    }

private:
    void Fail() {
        m_ok = false;
        m_p = m_end;
    }
    const uint8_t* m_p;
    const uint8_t* m_end;
    bool m_ok = true;
};

DecodeStatus ReadHeader(Reader& in, ChangeHeader* h) {
    uint8_t magic[4];
    for (uint8_t& b : magic) b = in.Byte();
    if (!in.Ok() || std::memcmp(magic, kMagic, 4) != 0) return DecodeStatus::Damaged;
    const uint8_t version = in.Byte();
    if (version > kChangeFormatVersion) return DecodeStatus::NewerVersion;
    if (version != kChangeFormatVersion) return DecodeStatus::Damaged;
    const uint8_t flags = in.Byte();
    const uint8_t kind = in.Byte(), action = in.Byte(), program = in.Byte(), zero = in.Byte();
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
    if (!in.Ok() || (h->action == ChangeAction::Do) != (h->reverts == 0)) return DecodeStatus::Damaged;
    return DecodeStatus::Ok;
}

bool ChecksumHolds(const uint8_t* data, size_t size) {
    if (size < kFixedHeader + kChecksumBytes) return false;
    const size_t body = size - kChecksumBytes;
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) stored |= uint32_t{data[body + i]} << (8 * i);
    return pbcore::Crc32c(data, body) == stored;
}

}  // namespace

std::vector<uint8_t> EncodeChange(const BookChange& change) {
    Writer out;
    const ChangeHeader& h = change.header;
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
    out.Varint(change.records.size());
    for (const RecordChange& rc : change.records) {
        const RecordImage& any = rc.before ? *rc.before : *rc.after;
        out.Fixed(rc.Id(), 2);
        out.Byte((rc.before ? kRecordBefore : 0) | (rc.after ? kRecordAfter : 0) | (any.isGroup ? kRecordGroup : 0));
        if (rc.before) out.Image(*rc.before);
        if (!rc.after) continue;
        if (!rc.before) {
            out.Image(*rc.after);
            continue;
        }
        // An altered record usually differs in a field or two.
        uint8_t mask = 0;
        for (unsigned i = 0; i < kImageTextCount; ++i)
            if (rc.before.value().*kImageTexts[i] != rc.after.value().*kImageTexts[i]) mask |= 1u << i;
        if (rc.after->isGroup && rc.before->members != rc.after->members) mask |= kMaskMembers;
        out.Byte(mask);
        for (unsigned i = 0; i < kImageTextCount; ++i)
            if (mask & (1u << i)) out.Text(rc.after.value().*kImageTexts[i]);
        if (mask & kMaskMembers) out.Members(rc.after->members);
    }
    const uint32_t crc = pbcore::Crc32c(out.Out().data(), out.Out().size());
    out.Fixed(crc, 4);
    return std::move(out.Out());
}

bool StampSerial(std::vector<uint8_t>* bytes, uint32_t serial) {
    if (bytes->size() < kFixedHeader + kChecksumBytes) return false;
    uint8_t* p = bytes->data();
    for (int i = 0; i < 4; ++i) p[kSerialOffset + i] = static_cast<uint8_t>(serial >> (8 * i));
    const size_t body = bytes->size() - kChecksumBytes;
    const uint32_t crc = pbcore::Crc32c(p, body);
    for (int i = 0; i < 4; ++i) p[body + i] = static_cast<uint8_t>(crc >> (8 * i));
    return true;
}

DecodeStatus DecodeChangeHeader(const uint8_t* data, size_t size, ChangeHeader* header) {
    *header = ChangeHeader();
    if (!data || !ChecksumHolds(data, size)) return DecodeStatus::Damaged;
    Reader in(data, size - kChecksumBytes);
    ChangeHeader h;
    const DecodeStatus status = ReadHeader(in, &h);
    if (status == DecodeStatus::Ok) *header = std::move(h);
    return status;
}

DecodeStatus DecodeChange(const uint8_t* data, size_t size, BookChange* change) {
    *change = BookChange();
    if (!data || !ChecksumHolds(data, size)) return DecodeStatus::Damaged;
    Reader in(data, size - kChecksumBytes);
    BookChange c;
    const DecodeStatus status = ReadHeader(in, &c.header);
    if (status != DecodeStatus::Ok) return status;
    const uint32_t count = in.Count(kMostRecords);
    // Each record takes at least its id, its flags and seven text lengths.
    if (count > size / 10) return DecodeStatus::Damaged;
    c.records.resize(count);
    for (RecordChange& rc : c.records) {
        const uint16_t id = static_cast<uint16_t>(in.Fixed(2));
        const uint8_t flags = in.Byte();
        if ((flags & ~(kRecordBefore | kRecordAfter | kRecordGroup)) || !(flags & (kRecordBefore | kRecordAfter)))
            return DecodeStatus::Damaged;
        RecordImage image;
        image.id = id;
        image.isGroup = flags & kRecordGroup;
        if (flags & kRecordBefore) {
            rc.before = image;
            in.Image(&*rc.before);
        }
        if (flags & kRecordAfter) {
            if (!rc.before) {
                rc.after = image;
                in.Image(&*rc.after);
            } else {
                rc.after = rc.before;
                const uint8_t mask = in.Byte();
                if ((mask & kMaskMembers) && !image.isGroup) return DecodeStatus::Damaged;
                for (unsigned i = 0; i < kImageTextCount; ++i)
                    if (mask & (1u << i)) in.Text(&(rc.after.value().*kImageTexts[i]));
                if (mask & kMaskMembers) in.Members(&rc.after->members);
            }
        }
        if (!in.Ok()) return DecodeStatus::Damaged;
    }
    if (!in.Ok() || !in.AtEnd() || !IsWellFormed(c)) return DecodeStatus::Damaged;
    *change = std::move(c);
    return DecodeStatus::Ok;
}

}  // namespace storagecore
