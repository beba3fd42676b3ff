#include "BookFormat.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>

#include "Crc32c.h"
#include "FileIo.h"

namespace pbcore {
namespace {

// The Put and Get helpers move one byte at a time, lowest first, so the format does not depend on
// the machine's byte order and p needs no alignment. 0x1234 is stored as 34 12.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void Append16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void Append32(std::string& s, uint32_t v) {
    Append16(s, static_cast<uint16_t>(v & 0xFFFF));
    Append16(s, static_cast<uint16_t>(v >> 16));
}

// Binds a checksum to the offset its bytes were written at: the same bytes
// copied elsewhere in the file do not verify there.
uint32_t PositionSeed(uint64_t position) {
    uint8_t b[8];
    Put64(b, position);
    return Crc32c(b, 8);
}

}  // namespace

uint32_t ChecksumAt(const void* data, size_t len, uint64_t position) {
    return Crc32c(data, len, PositionSeed(position));
}

namespace {

// Reads a frame's payload with every length checked against what is left.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
    bool Byte(uint8_t* v) {
        if (end_ - p_ < 1) return false;
        *v = *p_++;
        return true;
    }
    bool U16(uint16_t* v) {
        if (end_ - p_ < 2) return false;
        *v = Get16(p_);
        p_ += 2;
        return true;
    }
    bool Bytes(size_t n, const uint8_t** out) {
        // Compares n with what is left instead of forming p_ + n, which might lie beyond the
        // buffer.
        if (static_cast<size_t>(end_ - p_) < n) return false;
        *out = p_;
        p_ += n;
        return true;
    }
    bool AtEnd() const { return p_ == end_; }
    const uint8_t* Pos() const { return p_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

bool ReadText(Reader& r, Format format, const AnsiCodec& codec, unsigned limit, std::u16string* out) {
    uint8_t len;
    // The length byte counts UTF-16 units in a wide book and encoded bytes in a narrow one, and
    // the same limit applies to both.
    if (!r.Byte(&len) || len > limit) return false;
    const uint8_t* p;
    if (format == Format::Wide) {
        if (!r.Bytes(size_t(len) * 2, &p)) return false;
        size_t at = out->size();
        out->resize(at + len);
        // For an empty text `at` equals the string's size. operator[] then refers to the
        // terminator, so length 0 needs no special case.
        char16_t* dst = &(*out)[at];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(dst, p, size_t(len) * 2);
#else
        for (unsigned i = 0; i < len; ++i) dst[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
#endif
        // Despite its name this stays 1 while all units are nonzero and drops to 0 for good at the
        // first zero unit. For 'A', 0, 'B' it goes 1, 0, 0, and the text is refused.
        char16_t any0 = 1;
        for (unsigned i = 0; i < len; ++i) any0 = static_cast<char16_t>(any0 & (dst[i] != 0));
        return any0 != 0;
    }
    if (!r.Bytes(len, &p)) return false;
    if (std::memchr(p, 0, len) != nullptr) return false;
    out->append(codec.Decode(std::string_view(reinterpret_cast<const char*>(p), len)));
    return true;
}

// `all` holds the texts while they are read, reused from put to put.
bool ReadPut(Reader& r, Format format, const AnsiCodec& codec, Record* rec, std::u16string& all) {
    uint8_t kind;
    if (!r.U16(&rec->id) || !IsValidId(rec->id) || !r.Byte(&kind)) return false;
    if (kind != kKindEntry && kind != kKindGroup) return false;
    rec->kind = kind;
    // The texts go into the scratch buffer and then into the record with one
    // allocation.
    all.clear();
    // Offsets are kept while reading, because `all` may move its storage as it grows; the views
    // are made once it is complete. Texts of 3, 0 and 5 units give the ends 3, 3 and 8, so the
    // second view is empty.
    size_t ends[kTextFieldCount];
    for (unsigned f = 0; f < kTextFieldCount; ++f) {
        if (!ReadText(r, format, codec, kTextLimit[f], &all)) return false;
        ends[f] = all.size();
    }
    std::u16string_view views[kTextFieldCount];
    for (unsigned f = 0; f < kTextFieldCount; ++f) {
        size_t start = f == 0 ? 0 : ends[f - 1];
        views[f] = std::u16string_view(all).substr(start, ends[f] - start);
    }
    rec->SetTexts(views);
    uint16_t count;
    if (!r.U16(&count) || count > kMaxMembers) return false;
    // The count is stored for entries too, but must be 0 there. Whether each member exists is left
    // to CheckBookInvariants, since its entry may come later in the log.
    if (count != 0 && kind != kKindGroup) return false;
    rec->members.resize(count);
    for (auto& m : rec->members)
        if (!r.U16(&m) || !IsValidId(m)) return false;
    rec->Seal();
    return true;
}

// The fuzzing build skips checksum checks, so the fuzzer reaches the checks
// behind them; every other build enforces them.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kEnforceChecksums = false;
#else
constexpr bool kEnforceChecksums = true;
#endif

}  // namespace

void EncodeMeta(const Meta& m, uint8_t out[kMetaSize]) {
    std::memset(out, 0, kMetaSize);
    Put32(out, m.magic);
    Put16(out + 4, m.version);
    Put16(out + 6, kMetaSize);
    Put64(out + 8, m.generation);
    Put64(out + 16, m.logStart);
    Put64(out + 24, m.logEnd);
    Put32(out + 32, m.lastFrameCrc);
    Put32(out + 36, m.recordCount);
    if (m.version >= 2) Put16(out + 40, m.nextId);
    Put32(out + 60, Crc32c(out, 60));
}

bool DecodeMeta(const uint8_t* p, size_t len, Meta* m, bool* wrongVersion) {
    *wrongVersion = false;
    if (len < kMetaSize) return false;
    uint32_t magic = Get32(p);
    if (magic != kMagicWide && magic != kMagicNarrow) return false;
    if (kEnforceChecksums && Get32(p + 60) != Crc32c(p, 60)) return false;
    uint16_t version = Get16(p + 4);
    if (version < kFormatVersion1 || version > kFormatVersion || Get16(p + 6) != kMetaSize) {
        *wrongVersion = version > kFormatVersion;
        return false;
    }
    m->magic = magic;
    m->version = version;
    m->generation = Get64(p + 8);
    m->logStart = Get64(p + 16);
    m->logEnd = Get64(p + 24);
    m->lastFrameCrc = Get32(p + 32);
    m->recordCount = Get32(p + 36);
    m->nextId = version >= 2 ? Get16(p + 40) : 1;
    return m->logStart >= kDataStart && m->logEnd > m->logStart && m->logEnd - m->logStart <= kMaxLogBytes &&
           m->generation != 0 && m->recordCount <= kMaxRecords && (version < 2 || IsValidId(m->nextId));
}

int Book::IndexOf(uint16_t id) const {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]->id == id) return static_cast<int>(i);
    return -1;
}

void FrameWriter::Begin(uint8_t type, uint64_t generation, uint32_t prevCrc, uint16_t nextId, uint64_t position) {
    buf_.assign(kFrameHeaderSize, '\0');
    position_ = position;
    records_ = 0;
    crcs_.clear();
    uint8_t* h = reinterpret_cast<uint8_t*>(&buf_[0]);
    Put32(h, kFrameMagic);
    Put64(h + 8, generation);
    Put32(h + 16, prevCrc);
    h[20] = type;
    Put16(h + 22, nextId);
}

size_t FrameWriter::BeginRecord(uint8_t op) {
    size_t start = buf_.size();
    buf_.push_back(static_cast<char>(op));
    buf_.append(2, '\0');  // the body's length, known at its end
    return start;
}

void FrameWriter::EndRecord(size_t start) {
    uint8_t* r = reinterpret_cast<uint8_t*>(&buf_[start]);
    size_t body = buf_.size() - start - 3;
    Put16(r + 1, static_cast<uint16_t>(body));
    uint32_t crc = Crc32c(r, body + 3, PositionSeed(position_ + start));
    uint8_t t[4];
    Put32(t, crc);
    buf_.append(reinterpret_cast<char*>(t), 4);
    crcs_.push_back(crc);
    ++records_;
}

size_t FrameWriter::Put(const Record& r, uint8_t op) {
    size_t before = buf_.size();
    if (format_ == Format::Wide) {
        // The whole put in one step: a frame of a thousand records is a few
        // hundred kilobytes, and a byte at a time would cost more than the
        // flush that makes it durable.
        size_t bytes = SizeOf(r);
        buf_.resize(before + bytes - kFrameTrailerSize);
        uint8_t* out = reinterpret_cast<uint8_t*>(&buf_[before]);
        *out++ = op;
        Put16(out, static_cast<uint16_t>(bytes - kRecordOverhead));
        out += 2;
        Put16(out, r.id);
        out += 2;
        *out++ = r.kind;
        for (unsigned f = 0; f < kTextFieldCount; ++f) {
            std::u16string_view t = r.Text(f);
            size_t n = std::min<size_t>(t.size(), kTextLimit[f]);
            *out++ = static_cast<uint8_t>(n);
            for (size_t i = 0; i < n; ++i, out += 2) Put16(out, t[i]);
        }
        size_t count = r.kind == kKindGroup ? std::min<size_t>(r.members.size(), kMaxMembers) : 0;
        Put16(out, static_cast<uint16_t>(count));
        out += 2;
        for (size_t i = 0; i < count; ++i, out += 2) Put16(out, r.members[i]);
        EndRecord(before);
        return buf_.size() - before;
    }
    BeginRecord(op);
    Append16(buf_, r.id);
    buf_.push_back(static_cast<char>(r.kind));
    for (unsigned f = 0; f < kTextFieldCount; ++f) {
        std::string bytes = codec_.Encode(r.Text(f), kTextLimit[f]);
        buf_.push_back(static_cast<char>(bytes.size()));
        buf_ += bytes;
    }
    size_t count = r.kind == kKindGroup ? std::min<size_t>(r.members.size(), kMaxMembers) : 0;
    Append16(buf_, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) Append16(buf_, r.members[i]);
    EndRecord(before);
    return buf_.size() - before;
}

size_t FrameWriter::SizeOf(const Record& r) const {
    size_t count = r.kind == kKindGroup ? std::min<size_t>(r.members.size(), kMaxMembers) : 0;
    size_t bytes = kRecordOverhead + 2 + 1 + kTextFieldCount + 2 + 2 * count;
    for (unsigned f = 0; f < kTextFieldCount; ++f) {
        if (format_ == Format::Wide)
            bytes += 2 * std::min<size_t>(r.Text(f).size(), kTextLimit[f]);
        else
            bytes += codec_.Encode(r.Text(f), kTextLimit[f]).size();
    }
    return bytes;
}

size_t FrameWriter::PutHistory(const HistoryEntry& entry) {
    size_t before = buf_.size();
    size_t size = entry.bytes.size();
    uint16_t parts = static_cast<uint16_t>(size == 0 ? 1 : (size + kHistoryPart - 1) / kHistoryPart);
    for (uint16_t part = 0; part < parts; ++part) {
        size_t start = BeginRecord(kOpHistory);
        Append32(buf_, entry.serial);
        Append16(buf_, part);
        Append16(buf_, parts);
        size_t from = size_t(part) * kHistoryPart;
        buf_.append(entry.bytes, from, std::min<size_t>(kHistoryPart, size - std::min(size, from)));
        EndRecord(start);
    }
    return buf_.size() - before;
}

void History::Push(HistoryEntryPtr entry) {
    if (entry->serial >= nextSerial) nextSerial = entry->serial + 1;
    bytes += entry->bytes.size();
    storedBytes += entry->storedBytes;
    entries.push_back(std::move(entry));
    size_t drop = 0;
    uint64_t left = bytes;
    while (entries.size() - drop > 1 && (entries.size() - drop > kHistoryMostChanges || left > kHistoryMostBytes)) {
        left -= entries[drop]->bytes.size();
        storedBytes -= entries[drop]->storedBytes;
        ++drop;
    }
    bytes = left;
    if (drop != 0) entries.erase(entries.begin(), entries.begin() + std::ptrdiff_t(drop));
}

void FrameWriter::Delete(uint16_t id) {
    size_t start = BeginRecord(kOpDelete);
    Append16(buf_, id);
    EndRecord(start);
}

uint32_t FrameWriter::Finish() {
    uint8_t* h = reinterpret_cast<uint8_t*>(&buf_[0]);
    Put32(h + 4, static_cast<uint32_t>(buf_.size() - kFrameHeaderSize));
    Put32(h + 24, records_);
    uint32_t crc = Crc32c(h, 28, PositionSeed(position_));
    Put32(h + 28, crc);
    // The frame's checksum covers its header and, through their checksums,
    // every record: no second pass over the payload.
    for (uint32_t c : crcs_) {
        uint8_t t[4];
        Put32(t, c);
        crc = Crc32c(t, 4, crc);
    }
    uint8_t t[4];
    Put32(t, crc);
    buf_.append(reinterpret_cast<char*>(t), 4);
    return crc;
}

namespace {

// Checks one frame's framing, checksum and place in the chain: a snapshot
// when it must start a log, else the next delta of the state's chain.
bool FrameVerifies(const uint8_t* h, size_t avail, bool startsLog, const ReplayState& st, size_t* frameLen,
                   uint32_t* crc) {
    if (avail < kFrameHeaderSizeV1 + kFrameTrailerSize || Get32(h) != kFrameMagicV1) return false;
    uint32_t payload = Get32(h + 4);
    if (payload > avail - kFrameHeaderSizeV1 - kFrameTrailerSize) return false;
    *frameLen = kFrameHeaderSizeV1 + payload;
    *crc = Crc32c(h, *frameLen);
    if (kEnforceChecksums && Get32(h + *frameLen) != *crc) return false;
    uint8_t type = h[20];
    if ((type != kFrameSnapshot && type != kFrameDelta) || h[21] != 0) return false;
    uint64_t gen = Get64(h + 8);
    if (startsLog) return type == kFrameSnapshot && gen != 0;
    return type == kFrameDelta && gen == st.generation + 1 && (!kEnforceChecksums || Get32(h + 16) == st.lastCrc);
}

}  // namespace

bool ContinuesChain(const uint8_t* h, size_t len, uint64_t generation, uint32_t crc) {
    return len >= kFrameHeaderSizeV1 && Get32(h) == kFrameMagicV1 && h[20] == kFrameDelta &&
           Get64(h + 8) == generation + 1 && (!kEnforceChecksums || Get32(h + 16) == crc);
}

Status ReplayLog(const uint8_t* data, size_t len, Format format, const AnsiCodec& codec, bool fresh, ReplayState& st,
                 bool tolerant, size_t* consumed) {
    // Ids present, to tell a new record from a replaced one without a search.
    auto present = std::make_unique<std::bitset<65536>>();
    std::u16string scratch;
    for (const auto& r : st.records) present->set(r->id);
    size_t pos = 0;
    bool first = true;
    if (consumed) *consumed = 0;
    while (pos < len) {
        // A frame that does not verify ends a tolerant replay (a frame that
        // was being written when the process died is no change yet) and
        // fails a strict one.
        size_t frameLen = 0;
        uint32_t crc = 0;
        if (!FrameVerifies(data + pos, len - pos, first && fresh, st, &frameLen, &crc)) {
            if (tolerant && !(first && fresh)) break;
            return Status::Corrupt;
        }
        const uint8_t* h = data + pos;
        uint32_t payload = static_cast<uint32_t>(frameLen - kFrameHeaderSizeV1);
        uint64_t gen = Get64(h + 8);
        bool snapshot = h[20] == kFrameSnapshot;
        uint16_t nextId = Get16(h + 22);
        if (!IsValidId(nextId)) return Status::Corrupt;

        Reader r(h + kFrameHeaderSizeV1, payload);
        while (!r.AtEnd()) {
            uint8_t op = 0;
            r.Byte(&op);
            if (op == kOpPut) {
                auto rec = std::make_shared<Record>();
                const uint8_t* opStart = r.Pos() - 1;
                if (!ReadPut(r, format, codec, rec.get(), scratch)) return Status::Corrupt;
                rec->storedBytes = static_cast<uint32_t>(r.Pos() - opStart);
                if (present->test(rec->id)) {
                    if (snapshot) return Status::Corrupt;  // an id twice in one snapshot
                    for (auto& old : st.records) {
                        if (old->id != rec->id) continue;
                        st.liveBytes -= old->storedBytes;
                        old = rec;
                        break;
                    }
                } else {
                    if (st.records.size() >= kMaxRecords) return Status::Corrupt;
                    present->set(rec->id);
                    st.records.push_back(rec);
                }
                st.liveBytes += rec->storedBytes;
            } else if (op == kOpDelete) {
                uint16_t id;
                if (snapshot || !r.U16(&id) || !present->test(id)) return Status::Corrupt;
                present->reset(id);
                auto it = std::find_if(st.records.begin(), st.records.end(),
                                       [id](const RecordPtr& p) { return p->id == id; });
                st.liveBytes -= (*it)->storedBytes;
                st.records.erase(it);
            } else {
                return Status::Corrupt;
            }
        }
        st.generation = gen;
        st.lastCrc = kEnforceChecksums ? crc : Get32(h + frameLen);
        st.nextId = nextId;
        pos += frameLen + kFrameTrailerSize;
        if (consumed) *consumed = pos;
        first = false;
    }
    if (first && !tolerant) return Status::Corrupt;  // an empty range holds no book
    return CheckBookInvariants(st.records) ? Status::Ok : Status::Corrupt;
}

bool CheckBookInvariants(const std::vector<RecordPtr>& records) {
    if (records.size() > kMaxRecords) return false;
    // All entries are collected before any group is looked at, so the order of the records does
    // not matter. A group as a member fails because its id is not in this set, and the members 4,
    // 7, 4 fail at the second 4.
    std::bitset<65536> entries;
    for (const auto& r : records)
        if (r->kind == kKindEntry) entries.set(r->id);
    std::bitset<65536> seen;
    for (const auto& r : records) {
        if (r->kind != kKindGroup) continue;
        seen.reset();
        for (uint16_t m : r->members) {
            if (!entries.test(m) || seen.test(m)) return false;
            seen.set(m);
        }
    }
    return true;
}

// --- version 2 logs ----------------------------------------------------------

namespace {

struct FrameHeader {
    uint32_t payload = 0;
    uint64_t generation = 0;
    uint32_t prevCrc = 0;
    uint8_t type = 0;
    uint16_t nextId = 0;
    uint32_t count = 0;
    uint32_t crc = 0;
};

// The frame header at `at` verifies at its offset. Its payload may run past
// the bytes given (a file cut short); callers bound it.
bool HeaderAt(const uint8_t* data, size_t len, uint64_t base, size_t at, FrameHeader* h) {
    if (at > len || len - at < kFrameHeaderSize || Get32(data + at) != kFrameMagic) return false;
    const uint8_t* p = data + at;
    uint32_t crc = Crc32c(p, 28, PositionSeed(base + at));
    if (kEnforceChecksums && Get32(p + 28) != crc) return false;
    h->payload = Get32(p + 4);
    h->generation = Get64(p + 8);
    h->prevCrc = Get32(p + 16);
    h->type = p[20];
    h->nextId = Get16(p + 22);
    h->count = Get32(p + 24);
    h->crc = kEnforceChecksums ? crc : Get32(p + 28);
    return h->payload <= kMaxLogBytes && h->generation != 0 && p[21] == 0;
}

// The length of the record at `at` when it verifies at its offset and ends
// by `end`, else 0.
size_t RecordAt(const uint8_t* data, size_t at, size_t end, uint64_t base, uint32_t* crc) {
    if (at >= end || end - at < kRecordOverhead) return 0;
    uint32_t body = Get16(data + at + 1);
    if (body > kMaxRecordBody || end - at - kRecordOverhead < body) return 0;
    size_t n = 3 + size_t(body);
    uint32_t c = Crc32c(data + at, n, PositionSeed(base + at));
    uint32_t stored = Get32(data + at + n);
    if (kEnforceChecksums && stored != c) return 0;
    *crc = stored;
    return n + kFrameTrailerSize;
}

// The CRC-32C table (reflected), and the index of each entry by its top
// byte (unique), for mending one damaged byte.
struct CrcTables {
    uint32_t t[256];
    uint8_t byTop[256];
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0x82F63B78u : 0);
            t[i] = c;
            byTop[c >> 24] = static_cast<uint8_t>(i);
        }
    }
};
const CrcTables& Tables() {
    static const CrcTables tables;
    return tables;
}

// A record whose checksum fails because of one damaged byte is mended: the
// checksum is linear, so the difference between the stored and the computed
// checksum tells where a single wrong byte lies and what it should be. A
// single damaged byte in the stored checksum itself leaves the record
// whole. Only a unique answer counts, and never one in the length, which
// decides what the checksum covers. The mended record goes to *fixed.
size_t MendRecord(const uint8_t* data, size_t at, size_t end, uint64_t base, std::vector<uint8_t>* fixed) {
    if (at >= end || end - at < kRecordOverhead) return 0;
    uint32_t body = Get16(data + at + 1);
    if (body > kMaxRecordBody || end - at - kRecordOverhead < body) return 0;
    size_t n = 3 + size_t(body);
    uint32_t stored = Get32(data + at + n);
    uint32_t diff = Crc32c(data + at, n, PositionSeed(base + at)) ^ stored;
    if (diff == 0) return 0;
    fixed->assign(data + at, data + at + n + kFrameTrailerSize);
    for (int b = 0; b < 4; ++b) {
        if ((diff & ~(0xFFu << (8 * b))) != 0) continue;
        Put32(fixed->data() + n, stored ^ diff);  // the checksum was the damaged byte
        return n + kFrameTrailerSize;
    }
    // The difference a wrong byte v at distance d from the end makes is
    // T[v] carried through d zero bytes; undo the carrying one byte at a
    // time and look for a table entry.
    const CrcTables& tb = Tables();
    const uint32_t* t = tb.t;
    uint32_t r = diff;
    size_t found = 0, where = 0;
    uint8_t value = 0;
    for (size_t d = 0; d < n; ++d) {
        uint8_t i = tb.byTop[r >> 24];
        if (t[i] == r) {
            // r is T[i]: a wrong byte of value i at this distance.
            ++found;
            where = n - 1 - d;
            value = i;
        }
        r = ((r ^ t[i]) << 8) | i;
    }
    if (found != 1 || where == 1 || where == 2) return 0;
    (*fixed)[where] ^= value;
    if (Crc32c(fixed->data(), n, PositionSeed(base + at)) != stored) return 0;
    return n + kFrameTrailerSize;
}

bool IsKnownOp(uint8_t op) {
    return op == kOpAdd || op == kOpPut || op == kOpDelete || op == kOpHistory;
}

// The first frame header from `from` on that verifies at its offset with a
// generation past `generation`.
bool FindFrame(const uint8_t* data, size_t len, uint64_t base, size_t from, uint64_t generation, size_t* at,
               FrameHeader* h) {
    const uint8_t lead = static_cast<uint8_t>(kFrameMagic & 0xFF);
    for (size_t p = from; p < len && len - p >= kFrameHeaderSize;) {
        const void* q = std::memchr(data + p, lead, len - kFrameHeaderSize + 1 - p);
        if (q == nullptr) return false;
        p = size_t(static_cast<const uint8_t*>(q) - data);
        if (HeaderAt(data, len, base, p, h) && h->generation > generation) {
            *at = p;
            return true;
        }
        ++p;
    }
    return false;
}

// Applies records to a state, with the checks of a book, and keeps count of
// what damage cost.
class Applier {
public:
    Applier(Format format, const AnsiCodec& codec, ReplayState& st, Damage& damage)
        : format_(format), codec_(codec), st_(st), damage_(damage), present_(new std::bitset<65536>) {
        for (const auto& r : st_.records) present_->set(r->id);
        damaged_ = damage_.Any();
    }

    // From here on a change may miss the record it changes: one was lost.
    void SetDamaged() { damaged_ = true; }
    bool Damaged() const { return damaged_; }

    Status Apply(const uint8_t* rec, size_t stored, bool snapshot) {
        uint8_t op = rec[0];
        const uint8_t* body = rec + 3;
        size_t len = Get16(rec + 1);
        if (op == kOpAdd || op == kOpPut) {
            auto r = std::make_shared<Record>();
            Reader in(body, len);
            if (!ReadPut(in, format_, codec_, r.get(), scratch_) || !in.AtEnd()) return Status::Corrupt;
            r->storedBytes = static_cast<uint32_t>(stored);
            // Every id a readable record names counts as used (a group may
            // name an entry whose own bytes were lost). Without damage the
            // frame's next id then stands as written.
            PassId(r->id);
            for (uint16_t m : r->members) PassId(m);
            if (op == kOpAdd) {
                if (present_->test(r->id) || st_.records.size() >= kMaxRecords) return Status::Corrupt;
                present_->set(r->id);
                st_.records.push_back(r);
                st_.liveBytes += r->storedBytes;
                return Status::Ok;
            }
            if (snapshot) return Status::Corrupt;
            if (!present_->test(r->id)) {
                // A change of a record whose add was lost: not applied, and
                // the record counts as lost.
                if (!damaged_) return Status::Corrupt;
                Lose(r);
                return Status::Ok;
            }
            for (auto& old : st_.records) {
                if (old->id != r->id) continue;
                if (old->kind != r->kind) return Status::Corrupt;
                st_.liveBytes -= old->storedBytes;
                old = r;
                break;
            }
            st_.liveBytes += r->storedBytes;
            return Status::Ok;
        }
        if (op == kOpDelete) {
            if (snapshot || len != 2) return Status::Corrupt;
            uint16_t id = Get16(body);
            PassId(id);
            if (!present_->test(id)) {
                if (!damaged_) return Status::Corrupt;
                Forget(id);  // lost, and then removed: the book would not hold it anyway
                return Status::Ok;
            }
            present_->reset(id);
            auto it = std::find_if(st_.records.begin(), st_.records.end(),
                                   [id](const RecordPtr& p) { return p->id == id; });
            st_.liveBytes -= (*it)->storedBytes;
            st_.records.erase(it);
            return Status::Ok;
        }
        if (op == kOpHistory) {
            TakeHistoryPart(body, len, stored);
            return Status::Ok;
        }
        return Status::Ok;  // an operation of a later version
    }

    // An entry's parts follow each other in one frame; one that does not
    // fit its place (its frame was damaged, or cut) makes the history
    // unreliable, never the book.
    void TakeHistoryPart(const uint8_t* body, size_t len, size_t stored) {
        if (len < kHistoryPartHeader) {
            st_.history.damaged = true;
            return;
        }
        uint32_t serial = Get32(body);
        uint16_t part = Get16(body + 4), parts = Get16(body + 6);
        if (part == 0) {
            if (pending_) st_.history.damaged = true;
            pending_.reset();
            if (parts == 0 || serial < st_.history.nextSerial) {
                st_.history.damaged = true;
                return;
            }
            pending_ = std::make_shared<HistoryEntry>();
            pending_->serial = serial;
            pendingParts_ = parts;
            nextPart_ = 0;
        }
        if (!pending_ || pending_->serial != serial || part != nextPart_ || parts != pendingParts_ ||
            pending_->bytes.size() + len > kHistoryLargestEntry) {
            st_.history.damaged = true;
            pending_.reset();
            return;
        }
        pending_->bytes.append(reinterpret_cast<const char*>(body + kHistoryPartHeader), len - kHistoryPartHeader);
        pending_->storedBytes += static_cast<uint32_t>(stored);
        if (++nextPart_ < pendingParts_) return;
        st_.history.Push(std::move(pending_));
        pending_.reset();
    }
    // At the end of a frame no entry is left half read.
    void EndFrame() {
        if (pending_) st_.history.damaged = true;
        pending_.reset();
    }

    // A record that failed its check, read as far as it can be: an add whose
    // id and texts still parse is named in the report. True when it was
    // recognised (an add named, or a change or removal, which costs no
    // record).
    // Its id is believed only below the next id its frame names (`below`, 0
    // when not known): a damaged id is reported as unknown (0), and never
    // moves the next id.
    bool NoteFailed(const uint8_t* rec, size_t avail, uint16_t below) {
        if (avail < kRecordOverhead) return false;
        uint8_t op = rec[0];
        size_t len = Get16(rec + 1);
        if (!IsKnownOp(op) || len > kMaxRecordBody || len + 3 > avail) return false;
        if (op == kOpHistory) st_.history.damaged = true;
        if (op == kOpDelete || op == kOpHistory) return len == 2 || op == kOpHistory;
        auto r = std::make_shared<Record>();
        Reader in(rec + 3, len);
        if (!ReadPut(in, format_, codec_, r.get(), scratch_)) return false;
        if (below != 0 && r->id >= below) r->id = 0;
        // A lost change costs no record: the record is there as it was, or
        // its own add was lost and counted (what failed its check cannot
        // tell which record it changed).
        if (op == kOpPut) return true;
        if (r->id != 0 && present_->test(r->id)) return false;
        Lose(r);
        return true;
    }

    // Ids used by what was lost are never handed out again.
    void PassId(uint16_t id) {
        if (id != 0 && IsValidId(id) && id >= st_.nextId) st_.nextId = static_cast<uint16_t>(id + 1 == 255 ? 256 : id + 1);
        if (!IsValidId(st_.nextId)) st_.nextId = 1;
    }

    void PassNext(uint16_t nextId) {
        if (IsValidId(nextId) && nextId > st_.nextId) st_.nextId = nextId;
    }

    void CountUnnamed(uint32_t n) { damage_.recordsLost += n; }

    // Memberships of entries that were lost go with them.
    void DropLostMembers() {
        std::bitset<65536> entries;
        for (const auto& r : st_.records)
            if (r->kind == kKindEntry) entries.set(r->id);
        for (auto& r : st_.records) {
            if (r->kind != kKindGroup) continue;
            if (std::all_of(r->members.begin(), r->members.end(), [&](uint16_t m) { return entries.test(m); }))
                continue;
            auto g = std::make_shared<Record>(*r);
            g->members.erase(
                std::remove_if(g->members.begin(), g->members.end(), [&](uint16_t m) { return !entries.test(m); }),
                g->members.end());
            r = g;
        }
    }

private:
    void Lose(const std::shared_ptr<Record>& r) {
        PassId(r->id);
        r->Seal();
        for (auto& l : damage_.lost) {
            if (r->id != 0 && l->id == r->id) {
                l = r;
                return;
            }
        }
        damage_.lost.push_back(r);
        ++damage_.recordsLost;
    }
    void Forget(uint16_t id) {
        for (auto it = damage_.lost.begin(); it != damage_.lost.end(); ++it) {
            if ((*it)->id != id) continue;
            damage_.lost.erase(it);
            if (damage_.recordsLost > 0) --damage_.recordsLost;
            return;
        }
    }

    Format format_;
    const AnsiCodec& codec_;
    ReplayState& st_;
    Damage& damage_;
    std::unique_ptr<std::bitset<65536>> present_;
    std::u16string scratch_;
    bool damaged_ = false;
    std::shared_ptr<HistoryEntry> pending_;
    uint16_t pendingParts_ = 0, nextPart_ = 0;
};

// True when every record of the frame at `at` verifies and its trailer
// matches; *frameLen is the frame's length with its trailer.
bool FrameWhole(const uint8_t* data, size_t len, uint64_t base, size_t at, const FrameHeader& h, size_t* frameLen,
                uint32_t* crc) {
    if (len - at - kFrameHeaderSize < size_t(h.payload) + kFrameTrailerSize) return false;
    size_t end = at + kFrameHeaderSize + h.payload;
    uint32_t running = h.crc;
    uint32_t count = 0;
    for (size_t q = at + kFrameHeaderSize; q < end; ++count) {
        uint32_t c = 0;
        size_t n = RecordAt(data, q, end, base, &c);
        if (n == 0) return false;
        uint8_t t[4];
        Put32(t, c);
        running = Crc32c(t, 4, running);
        q += n;
    }
    if (count != h.count) return false;
    uint32_t stored = Get32(data + end);
    if (kEnforceChecksums && stored != running) return false;
    *crc = stored;
    *frameLen = end + kFrameTrailerSize - at;
    return true;
}

// Reads the intact records of [from, end). With `stopAtFrame` (the frame's
// header was damaged, so its end is not known) the walk also ends at the
// next frame header that verifies, whose offset goes to *stop.
Status WalkRecords(Applier& a, const uint8_t* data, size_t from, size_t end, uint64_t base, bool snapshot,
                   bool stopAtFrame, uint64_t generation, uint16_t below, uint32_t* verified, uint32_t* recognised, uint32_t* gaps,
                   size_t* stop) {
    size_t q = from;
    *stop = end;
    while (q < end) {
        uint32_t c = 0;
        size_t n = RecordAt(data, q, end, base, &c);
        if (n != 0) {
            Status s = a.Apply(data + q, n, snapshot);
            if (s != Status::Ok) return s;
            ++*verified;
            q += n;
            continue;
        }
        std::vector<uint8_t> mended;
        if (size_t m = kEnforceChecksums ? MendRecord(data, q, end, base, &mended) : 0) {
            Status s = a.Apply(mended.data(), m, snapshot);
            if (s != Status::Ok) return s;
            ++*verified;
            q += m;
            continue;
        }
        bool known = a.NoteFailed(data + q, end - q, below);
        if (known) ++*recognised;
        // On to the next record (or frame) that verifies.
        size_t r = q + 1;
        FrameHeader h;
        for (; r < end; ++r) {
            if (stopAtFrame && HeaderAt(data, end, base, r, &h) && h.generation > generation) break;
            uint32_t ignored = 0;
            if (IsKnownOp(data[r]) && RecordAt(data, r, end, base, &ignored) != 0) break;
        }
        // What lies between a damaged frame's last record and the next frame
        // (its trailer, and a damaged header) is no record.
        size_t gap = r - q;
        if (!known && gap != kFrameTrailerSize && gap != kFrameTrailerSize + kFrameHeaderSize &&
            !(r == end && gap <= kFrameTrailerSize))
            ++*gaps;
        if (stopAtFrame && r < end && HeaderAt(data, end, base, r, &h) && h.generation > generation) {
            *stop = r;
            return Status::Ok;
        }
        q = r;
    }
    return Status::Ok;
}

// Reads what is intact in [from, to), a part of the log that failed its
// checks. When the log goes on after it, every frame in it was whole when
// the next change was committed after it, so every record in it that still
// verifies was committed.
Status SalvageRange(Applier& a, ReplayState& st, const uint8_t* data, size_t from, size_t to, uint64_t base,
                    bool snapshotFirst) {
    bool snapshot = snapshotFirst;
    for (size_t p = from; p < to;) {
        FrameHeader h;
        uint32_t verified = 0, recognised = 0, gaps = 0;
        if (HeaderAt(data, to, base, p, &h) && (snapshot || h.generation > st.generation)) {
            // The header verifies: its records and their count are known.
            size_t end = to - p - kFrameHeaderSize < h.payload ? to : p + kFrameHeaderSize + h.payload;
            size_t stop = 0;
            Status s = WalkRecords(a, data, p + kFrameHeaderSize, end, base, h.type == kFrameSnapshot, false, 0,
                                   IsValidId(h.nextId) ? h.nextId : 0, &verified, &recognised, &gaps, &stop);
            if (s != Status::Ok) return s;
            uint32_t accounted = verified + recognised;
            a.CountUnnamed(h.count > accounted ? h.count - accounted : 0);
            a.EndFrame();
            a.PassNext(h.nextId);
            st.generation = std::max(st.generation, h.generation);
            p = end == to ? to : std::min(to, end + kFrameTrailerSize);
        } else {
            // A damaged header: the records after it, up to the next frame.
            size_t stop = to;
            size_t start = to - p < kFrameHeaderSize ? to : p + kFrameHeaderSize;
            Status s = WalkRecords(a, data, start, to, base, snapshot, true, st.generation, 0, &verified,
                                   &recognised, &gaps, &stop);
            if (s != Status::Ok) return s;
            a.CountUnnamed(gaps);
            a.EndFrame();
            p = stop;
        }
        snapshot = false;
    }
    return Status::Ok;
}

}  // namespace

bool ContinuesChainV2(const uint8_t* header, size_t len, uint64_t position, uint64_t generation, uint32_t crc) {
    FrameHeader h;
    return HeaderAt(header, len, position, 0, &h) && h.type != kFrameSnapshot && h.generation > generation &&
           (!kEnforceChecksums || h.prevCrc == crc);
}

uint64_t HighestGeneration(const uint8_t* data, size_t len, uint64_t base) {
    uint64_t highest = 0;
    size_t at = 0;
    FrameHeader h;
    for (size_t from = 0; FindFrame(data, len, base, from, 0, &at, &h); from = at + 1)
        highest = std::max(highest, h.generation);
    return highest;
}

bool HighestGenerationInFile(FileIo& io, uint64_t from, uint64_t end, uint64_t* highest, size_t piece) {
    // The pieces overlap by a frame header less a byte, so a header across
    // two of them is found whole in the second.
    piece = std::max(piece, size_t{kFrameHeaderSize});
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[piece]);
    *highest = 0;
    for (uint64_t at = from; at < end && end - at >= kFrameHeaderSize; at += piece - kFrameHeaderSize + 1) {
        const size_t want = size_t(std::min<uint64_t>(piece, end - at));
        size_t got = 0;
        if (!io.Read(at, buffer.get(), want, &got)) return false;
        *highest = std::max(*highest, HighestGeneration(buffer.get(), got, at));
        if (got < want) break;
    }
    return true;
}

bool LaterFrameVerifies(const uint8_t* data, size_t len, uint64_t base, size_t from, uint64_t generation,
                        uint32_t crc) {
    size_t at = 0;
    FrameHeader h;
    return FindFrame(data, len, base, from, generation, &at, &h) && (!kEnforceChecksums || h.prevCrc == crc);
}

Status ReplayLogV2(const uint8_t* data, size_t len, uint64_t base, Format format, const AnsiCodec& codec, LogPart part,
                   bool salvage, ReplayState& st, Damage& damage, size_t* consumed, bool* checksumFailed) {
    Applier a(format, codec, st, damage);
    bool first = part == LogPart::Named;
    size_t pos = 0;
    if (consumed) *consumed = 0;
    if (checksumFailed) *checksumFailed = false;
    while (pos < len) {
        FrameHeader h;
        bool header = HeaderAt(data, len, base, pos, &h);
        // The next frame of the chain names the previous one's checksum and
        // a later generation (after a crash cut a compaction short, the
        // generations go on past the one its meta block claimed).
        bool chained = header && (first ? true
                                        : h.generation > st.generation &&
                                              (!kEnforceChecksums || h.prevCrc == st.lastCrc));
        if (chained && (h.type == kFrameSnapshot) != first) {
            // A verified frame in the chain's place of the wrong kind: no
            // damage makes this, so the file breaks the format.
            return Status::Corrupt;
        }
        size_t frameLen = 0;
        uint32_t crc = 0;
        if (chained && FrameWhole(data, len, base, pos, h, &frameLen, &crc)) {
            if (!IsValidId(h.nextId)) return Status::Corrupt;
            size_t end = pos + kFrameHeaderSize + h.payload;
            if (h.type != kFrameHistory) {
                for (size_t q = pos + kFrameHeaderSize; q < end;) {
                    size_t n = 3 + size_t(Get16(data + q + 1)) + kFrameTrailerSize;
                    Status s = a.Apply(data + q, n, first);
                    if (s != Status::Ok) return s;
                    q += n;
                }
                a.EndFrame();
            }
            st.generation = h.generation;
            st.lastCrc = crc;
            // After damage the next id may already be past this frame's, for
            // the ids that lost records used.
            if (a.Damaged())
                a.PassNext(h.nextId);
            else
                st.nextId = h.nextId;
            pos += frameLen;
            if (consumed) *consumed = pos;
            first = false;
            continue;
        }
        // Something at pos fails its checks.
        if (checksumFailed) *checksumFailed = true;
        if (!salvage) {
            if (part == LogPart::Tail) break;
            return Status::Corrupt;
        }
        size_t anchor = len;
        FrameHeader next;
        bool found = FindFrame(data, len, base, pos + 1, first ? 0 : st.generation, &anchor, &next);
        if (!found) {
            if (part == LogPart::Tail) break;  // the last change, cut short: no change yet
            anchor = len;
        }
        ++damage.framesSkipped;
        a.SetDamaged();
        Status s = SalvageRange(a, st, data, pos, anchor, base, first);
        if (s != Status::Ok) return s;
        first = false;
        pos = anchor;
        if (consumed) *consumed = pos;
        if (!found) break;
        // Reading goes on with the frame found, as the chain's next.
        st.generation = next.generation - 1;
        st.lastCrc = next.prevCrc;
    }
    if (part == LogPart::Named && first) return Status::Corrupt;  // an empty range holds no book
    if (a.Damaged()) {
        a.DropLostMembers();
        // Records were lost or read past: the history no longer tells how
        // the records came to be.
        st.history.damaged = true;
    }
    return CheckBookInvariants(st.records) ? Status::Ok : Status::Corrupt;
}

namespace {

template <class Used>
uint16_t AllocateFrom(const Used& used, uint16_t start, uint16_t* following) {
    uint32_t id = start;
    for (uint32_t tries = 0; tries < 65536; ++tries) {
        if (IsValidId(id) && !used[id]) break;
        id = id >= 0xFFFE ? 1 : id + 1;
    }
    uint32_t next = id >= 0xFFFE ? 1 : id + 1;
    if (next == 255) next = 256;
    *following = static_cast<uint16_t>(next);
    return static_cast<uint16_t>(id);
}

}  // namespace

uint16_t AllocateId(const std::vector<RecordPtr>& records, uint16_t start, uint16_t* following) {
    std::bitset<65536> used;
    for (const auto& r : records) used.set(r->id);
    return AllocateFrom(used, start, following);
}

uint16_t AllocateIdIn(const std::vector<bool>& used, uint16_t start, uint16_t* following) {
    return AllocateFrom(used, start, following);
}

}  // namespace pbcore
