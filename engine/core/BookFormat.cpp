#include "BookFormat.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>

#include "Crc32c.h"

namespace pbcore {
namespace {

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
    if (!r.Byte(&len) || len > limit) return false;
    const uint8_t* p;
    if (format == Format::Wide) {
        if (!r.Bytes(size_t(len) * 2, &p)) return false;
        size_t at = out->size();
        out->resize(at + len);
        char16_t* dst = &(*out)[at];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(dst, p, size_t(len) * 2);
#else
        for (unsigned i = 0; i < len; ++i) dst[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
#endif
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
    Put16(out + 4, kFormatVersion);
    Put16(out + 6, kMetaSize);
    Put64(out + 8, m.generation);
    Put64(out + 16, m.logStart);
    Put64(out + 24, m.logEnd);
    Put32(out + 32, m.lastFrameCrc);
    Put32(out + 36, m.recordCount);
    Put32(out + 60, Crc32c(out, 60));
}

bool DecodeMeta(const uint8_t* p, size_t len, Meta* m, bool* wrongVersion) {
    *wrongVersion = false;
    if (len < kMetaSize) return false;
    uint32_t magic = Get32(p);
    if (magic != kMagicWide && magic != kMagicNarrow) return false;
    if (kEnforceChecksums && Get32(p + 60) != Crc32c(p, 60)) return false;
    if (Get16(p + 4) != kFormatVersion || Get16(p + 6) != kMetaSize) {
        *wrongVersion = Get16(p + 4) > kFormatVersion;
        return false;
    }
    m->magic = magic;
    m->generation = Get64(p + 8);
    m->logStart = Get64(p + 16);
    m->logEnd = Get64(p + 24);
    m->lastFrameCrc = Get32(p + 32);
    m->recordCount = Get32(p + 36);
    return m->logStart >= kDataStart && m->logEnd > m->logStart && m->logEnd - m->logStart <= kMaxLogBytes &&
           m->generation != 0 && m->recordCount <= kMaxRecords;
}

int Book::IndexOf(uint16_t id) const {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]->id == id) return static_cast<int>(i);
    return -1;
}

void FrameWriter::Begin(uint8_t type, uint64_t generation, uint32_t prevCrc, uint16_t nextId) {
    buf_.assign(kFrameHeaderSize, '\0');
    uint8_t* h = reinterpret_cast<uint8_t*>(&buf_[0]);
    Put32(h, kFrameMagic);
    Put64(h + 8, generation);
    Put32(h + 16, prevCrc);
    h[20] = type;
    Put16(h + 22, nextId);
}

size_t FrameWriter::Put(const Record& r) {
    size_t before = buf_.size();
    if (format_ == Format::Wide) {
        // The whole put in one step: a frame of a thousand records is a few
        // hundred kilobytes, and a byte at a time would cost more than the
        // flush that makes it durable.
        buf_.resize(before + SizeOf(r));
        uint8_t* out = reinterpret_cast<uint8_t*>(&buf_[before]);
        *out++ = kOpPut;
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
        return buf_.size() - before;
    }
    buf_.push_back(static_cast<char>(kOpPut));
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
    return buf_.size() - before;
}

size_t FrameWriter::SizeOf(const Record& r) const {
    size_t count = r.kind == kKindGroup ? std::min<size_t>(r.members.size(), kMaxMembers) : 0;
    size_t bytes = 1 + 2 + 1 + kTextFieldCount + 2 + 2 * count;
    for (unsigned f = 0; f < kTextFieldCount; ++f) {
        if (format_ == Format::Wide)
            bytes += 2 * std::min<size_t>(r.Text(f).size(), kTextLimit[f]);
        else
            bytes += codec_.Encode(r.Text(f), kTextLimit[f]).size();
    }
    return bytes;
}

void FrameWriter::Delete(uint16_t id) {
    buf_.push_back(static_cast<char>(kOpDelete));
    Append16(buf_, id);
}

uint32_t FrameWriter::Finish() {
    uint8_t* h = reinterpret_cast<uint8_t*>(&buf_[0]);
    Put32(h + 4, static_cast<uint32_t>(buf_.size() - kFrameHeaderSize));
    uint32_t crc = Crc32c(buf_.data(), buf_.size());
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
    if (avail < kFrameHeaderSize + kFrameTrailerSize || Get32(h) != kFrameMagic) return false;
    uint32_t payload = Get32(h + 4);
    if (payload > avail - kFrameHeaderSize - kFrameTrailerSize) return false;
    *frameLen = kFrameHeaderSize + payload;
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
    return len >= kFrameHeaderSize && Get32(h) == kFrameMagic && h[20] == kFrameDelta &&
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
        uint32_t payload = static_cast<uint32_t>(frameLen - kFrameHeaderSize);
        uint64_t gen = Get64(h + 8);
        bool snapshot = h[20] == kFrameSnapshot;
        uint16_t nextId = Get16(h + 22);
        if (!IsValidId(nextId)) return Status::Corrupt;

        Reader r(h + kFrameHeaderSize, payload);
        while (!r.AtEnd()) {
            uint8_t op;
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
