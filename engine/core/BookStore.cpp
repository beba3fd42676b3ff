#include "BookStore.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>
#include <mutex>

#include "Crc32c.h"

namespace pbcore {
namespace {

// A change appends a delta frame until the log outgrows the records it holds
// by half plus this much; then the change writes a fresh snapshot instead.
constexpr uint64_t kCompactSlack = 64 * 1024;
constexpr uint64_t kGrowStep = 64 * 1024;

// Reads a byte range into one buffer kept for the process, so opening a book
// does not map and fault in fresh pages for its log every time. One reader at
// a time holds it; a buffer grown for an unusually large log is released
// after use.
class ReadBuffer {
public:
    ReadBuffer() : lock_(Mutex()) {}
    ~ReadBuffer() {
        if (Capacity() > kKeep) {
            Storage().reset();
            Capacity() = 0;
        }
    }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    bool Fill(FileIo& io, uint64_t offset, size_t len) {
        if (Capacity() < len) {
            Storage().reset(new uint8_t[len]);
            Capacity() = len;
        }
        len_ = len;
        size_t got = 0;
        return io.Read(offset, Storage().get(), len, &got) && got == len;
    }
    const uint8_t* data() const { return Storage().get(); }
    size_t size() const { return len_; }

private:
    static constexpr size_t kKeep = 1u << 20;
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::unique_ptr<uint8_t[]>& Storage() {
        static std::unique_ptr<uint8_t[]> storage;
        return storage;
    }
    static size_t& Capacity() {
        static size_t capacity = 0;
        return capacity;
    }
    std::lock_guard<std::mutex> lock_;
    size_t len_ = 0;
};

// Both copies of a meta block as one write: the block, zeros, its copy.
void EncodeMetaCopies(const Meta& meta, uint8_t out[kMetaWriteSize]) {
    std::memset(out, 0, kMetaWriteSize);
    EncodeMeta(meta, out);
    std::memcpy(out + kMetaCopyOffset, out, kMetaSize);
}

uint32_t LittleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void BookStore::NormalizeTexts(Record& rec, Format format, const AnsiCodec& codec) {
    // Most records arrive as they will be kept: leave those alone instead of
    // building their texts again (an import of a thousand does this for each).
    if (format == Format::Wide) {
        bool asKept = true;
        for (unsigned f = 0; f < kTextFieldCount && asKept; ++f) {
            std::u16string_view t = rec.Text(f);
            asKept = t.size() <= kTextLimit[f] && t.find(u'\0') == std::u16string_view::npos;
        }
        if (asKept) return;
    }
    std::u16string texts[kTextFieldCount];
    std::u16string_view views[kTextFieldCount];
    for (unsigned f = 0; f < kTextFieldCount; ++f) {
        std::u16string& t = texts[f];
        t = rec.Text(f);
        size_t nul = t.find(u'\0');
        if (nul != std::u16string::npos) t.resize(nul);
        if (format == Format::Wide) {
            if (t.size() > kTextLimit[f]) {
                size_t n = kTextLimit[f];
                if (n > 0 && t[n - 1] >= 0xD800 && t[n - 1] <= 0xDBFF) --n;  // keep pairs whole
                t.resize(n);
            }
        } else {
            t = codec.Decode(codec.Encode(t, kTextLimit[f]));
        }
        views[f] = t;
    }
    rec.SetTexts(views);
}

bool BookStore::HasDuplicate(const std::vector<RecordPtr>& records, const Record& rec, uint16_t except) {
    std::u16string_view name = rec.FoldedName();
    for (const auto& r : records) {
        if (r->id == except || r->kind != rec.kind || r->FoldedName() != name) continue;
        if (rec.kind == kKindGroup || r->Text(kFax) == rec.Text(kFax)) return true;
    }
    return false;
}

std::u16string BookStore::DuplicateKey(const Record& rec) {
    std::u16string key(1, char16_t(rec.kind));
    key += rec.FoldedName();
    if (rec.kind != kKindGroup) {
        key += u'\0';
        key += rec.Text(kFax);
    }
    return key;
}

RecordPtr BookStore::Finish(std::shared_ptr<Record> rec, Format format) const {
    rec->Seal();
    rec->storedBytes = static_cast<uint32_t>(FrameWriter(format, codec_).SizeOf(*rec));
    return rec;
}

Status BookStore::Create(Format format, BookPtr* book) {
    if (readOnly_) return Status::ReadOnly;
    LockGuard lock(io_, LockMode::Exclusive);
    if (!lock.Locked()) return Status::Busy;
    FrameWriter w(format, codec_);
    w.Begin(kFrameSnapshot, 1, 0, 1, kDataStart);
    Meta meta;
    meta.magic = MagicOfFormat(format);
    meta.generation = 1;
    meta.logStart = kDataStart;
    meta.lastFrameCrc = w.Finish();
    meta.logEnd = kDataStart + w.Bytes().size();
    uint8_t block[kMetaWriteSize];
    EncodeMetaCopies(meta, block);
    if (!io_.Truncate(0) || !io_.Write(kDataStart, w.Bytes().data(), w.Bytes().size()) ||
        !io_.Write(kMetaOffset[0], block, kMetaWriteSize) || !io_.Flush())
        return Status::WriteFault;
    auto b = std::make_shared<Book>();
    b->format = format;
    b->meta = meta;
    b->metaSlot = 0;
    b->tailEnd = meta.logEnd;
    b->tailGeneration = meta.generation;
    b->tailCrc = meta.lastFrameCrc;
    std::memcpy(metaBytes_[0], block, kMetaWriteSize);
    std::memset(metaBytes_[1], 0, kMetaWriteSize);
    *book = std::move(b);
    return Status::Ok;
}

Status BookStore::Load(BookPtr* book) {
    LockGuard lock(io_, LockMode::Shared);
    if (!lock.Locked()) return Status::Busy;
    return Refresh(book);
}

Status BookStore::Refresh(BookPtr* book) {
    uint64_t size = 0;
    if (!io_.Size(&size)) return Status::ReadFault;
    fileSize_ = size;
    uint8_t head[kDataStart] = {};
    size_t got = 0;
    if (!io_.Read(0, head, sizeof head, &got)) return Status::ReadFault;
    // Every copy of both meta blocks that verifies is a candidate, newest
    // first; version 1 books have one copy of each.
    struct Candidate {
        Meta meta;
        int slot;
    };
    Candidate cands[4];
    int count = 0;
    bool newer = false;
    for (int slot = 0; slot < 2; ++slot) {
        std::memcpy(metaBytes_[slot], head + kMetaOffset[slot], kMetaWriteSize);
        for (uint64_t copy : {uint64_t(0), uint64_t(kMetaCopyOffset)}) {
            uint64_t at = kMetaOffset[slot] + copy;
            size_t avail = got > at ? size_t(got - at) : 0;
            bool wrongVersion = false;
            Meta m;
            bool ok = DecodeMeta(head + at, std::min<size_t>(avail, kMetaSize), &m, &wrongVersion);
            newer = newer || wrongVersion;
            if (!ok || (copy != 0 && m.version < 2)) continue;
            bool seen = false;
            for (int i = 0; i < count; ++i) seen = seen || (cands[i].meta == m && cands[i].slot == slot);
            if (!seen) cands[count++] = {m, slot};
        }
    }
    if (count == 0) return newer ? Status::WrongFormat : Status::Corrupt;
    generationFloor_ = 0;
    for (int i = 0; i < count; ++i) generationFloor_ = std::max(generationFloor_, cands[i].meta.generation);
    // Newest first, in place: four at most, and a sort that takes memory it
    // may quietly do without would hide a failing allocation.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && cands[j].meta.generation > cands[j - 1].meta.generation; --j)
            std::swap(cands[j], cands[j - 1]);

    const Book* cached = book->get();
    int salvageFrom = -1;  // the newest meta block, when its log is damaged
    for (int i = 0; i < count; ++i) {
        const Meta& m = cands[i].meta;
        const bool v2 = m.version >= 2;
        const uint32_t headerSize = v2 ? kFrameHeaderSize : kFrameHeaderSizeV1;
        // The same log, and its last frame is still the cached state's last
        // frame (its checksum, which chains all before it, is still in
        // place): only frames after it can be new. A file replaced by a copy
        // with another tail fails this and is read afresh.
        uint8_t probe[kFrameTrailerSize + kFrameHeaderSize];
        size_t probed = 0;
        if (cached && cached->meta == m && cached->metaSlot == cands[i].slot &&
            io_.Read(cached->tailEnd - kFrameTrailerSize, probe, kFrameTrailerSize + headerSize, &probed) &&
            probed >= kFrameTrailerSize && LittleEndian32(probe) == cached->tailCrc) {
            const uint8_t* next = probe + kFrameTrailerSize;
            size_t nextLen = probed - kFrameTrailerSize;
            if (v2 ? !ContinuesChainV2(next, nextLen, cached->tailEnd, cached->tailGeneration, cached->tailCrc)
                   : !ContinuesChain(next, nextLen, cached->tailGeneration, cached->tailCrc))
                return Status::Ok;
            ReplayState st;
            st.records = cached->records;
            st.nextId = cached->nextId;
            st.generation = cached->tailGeneration;
            st.lastCrc = cached->tailCrc;
            st.liveBytes = cached->liveBytes;
            st.history = cached->history;
            ReadBuffer bytes;
            uint64_t end = std::min(size, cached->tailEnd + kMaxLogBytes);
            if (end <= cached->tailEnd || !bytes.Fill(io_, cached->tailEnd, size_t(end - cached->tailEnd)))
                return Status::ReadFault;
            size_t used = 0;
            Damage damage = cached->damage ? *cached->damage : Damage();
            Status s = v2 ? ReplayLogV2(bytes.data(), bytes.size(), cached->tailEnd, cached->format, codec_,
                                        LogPart::Tail, true, st, damage, &used)
                          : ReplayLog(bytes.data(), bytes.size(), cached->format, codec_, false, st, true, &used);
            if (s != Status::Ok) return s;
            auto b = std::make_shared<Book>(*cached);
            b->tailEnd = cached->tailEnd + used;
            b->tailGeneration = st.generation;
            b->tailCrc = st.lastCrc;
            b->nextId = st.nextId;
            b->records = std::move(st.records);
            b->liveBytes = st.liveBytes;
            b->history = std::move(st.history);
            if (damage.Any()) b->damage = std::make_shared<Damage>(std::move(damage));
            b->generationFloor = std::max(generationFloor_, st.generation);
            *book = std::move(b);
            return Status::Ok;
        }
        if (m.logStart >= size || (!v2 && m.logEnd > size)) continue;
        // The named frames must all verify; the frames after them count as
        // far as they continue the chain.
        Status s = ReadLog(cands[i].meta, cands[i].slot, size, false, book);
        if (s == Status::Ok) return s;
        if (s == Status::OutOfMemory || s == Status::ReadFault) return s;
        // A damaged log of the newest meta block: read it for what is intact
        // when the frames after it prove it was committed; otherwise it may
        // be a compaction that a crash cut short, and an older block is
        // tried first.
        if (i == 0 && v2 && s == Status::Changed) {
            salvageFrom = 0;
            if (ReadLog(m, cands[0].slot, size, true, book, true) == Status::Ok) return Status::Ok;
        }
    }
    if (salvageFrom == 0) return ReadLog(cands[0].meta, cands[0].slot, size, true, book);
    return Status::Corrupt;
}

// Reads the log a meta block names and the chain after it into a fresh
// state. Returns Changed (used here only as "damaged") when the named range
// fails a checksum and `salvage` is off. With `salvage`, the named range's
// intact records are read; `onlyWithProof` asks for that only when a frame
// after the range verifies.
Status BookStore::ReadLog(const Meta& m, int slot, uint64_t size, bool salvage, BookPtr* book, bool onlyWithProof) {
    Format format = FormatOfMagic(m.magic);
    ReadBuffer bytes;
    uint64_t end = std::min(size, m.logStart + kMaxLogBytes);
    if (!bytes.Fill(io_, m.logStart, size_t(end - m.logStart))) return Status::ReadFault;
    size_t named = size_t(std::min<uint64_t>(m.logEnd - m.logStart, bytes.size()));
    ReplayState st;
    Damage damage;
    size_t used = 0;
    if (m.version < 2) {
        if (ReplayLog(bytes.data(), named, format, codec_, true, st) != Status::Ok || st.generation != m.generation ||
            st.lastCrc != m.lastFrameCrc || st.records.size() != m.recordCount)
            return Status::Corrupt;
        if (ReplayLog(bytes.data() + named, bytes.size() - named, format, codec_, false, st, true, &used) != Status::Ok)
            return Status::Corrupt;
    } else if (!salvage) {
        bool checksumFailed = false;
        Status s = ReplayLogV2(bytes.data(), named, m.logStart, format, codec_, LogPart::Named, false, st, damage,
                               nullptr, &checksumFailed);
        bool whole = named == m.logEnd - m.logStart;
        if (s != Status::Ok || !whole)
            return (checksumFailed || !whole) && s != Status::OutOfMemory ? Status::Changed : Status::Corrupt;
        if (st.generation != m.generation || st.lastCrc != m.lastFrameCrc || st.records.size() != m.recordCount ||
            st.nextId != m.nextId)
            return Status::Corrupt;
    } else {
        if (onlyWithProof &&
            !LaterFrameVerifies(bytes.data(), bytes.size(), m.logStart, named, m.generation, m.lastFrameCrc))
            return Status::Corrupt;
        Status s = ReplayLogV2(bytes.data(), named, m.logStart, format, codec_, LogPart::Named, true, st, damage);
        if (s != Status::Ok) return s;
        // The meta block knows how many records the range held, and the
        // state it ends in.
        if (m.recordCount > st.records.size() + damage.recordsLost)
            damage.recordsLost = uint32_t(m.recordCount - st.records.size());
        if (!damage.Any()) ++damage.framesSkipped;
        // The chain goes on from the meta block's frame, unless the range
        // turned out to hold later ones.
        if (st.generation <= m.generation) {
            st.generation = m.generation;
            st.lastCrc = m.lastFrameCrc;
        }
        if (m.nextId > st.nextId) st.nextId = m.nextId;
    }
    if (m.version >= 2) {
        Status s = ReplayLogV2(bytes.data() + named, bytes.size() - named, m.logStart + named, format, codec_,
                               LogPart::Tail, true, st, damage, &used);
        if (s != Status::Ok) return Status::Corrupt;
    }
    auto b = std::make_shared<Book>();
    b->format = format;
    b->meta = m;
    b->metaSlot = slot;
    b->tailEnd = m.logStart + named + used;
    // A log whose named range was damaged is never appended to: the range
    // may hold bytes that a new frame would join. The next change writes a
    // fresh snapshot instead.
    b->rewriteOnChange = salvage || m.version < 2;
    b->generationFloor = std::max(generationFloor_, st.generation);

    b->tailGeneration = st.generation;
    b->tailCrc = st.lastCrc;
    b->nextId = st.nextId;
    b->records = std::move(st.records);
    b->liveBytes = st.liveBytes;
    b->history = std::move(st.history);
    if (damage.Any()) {
        b->damage = std::make_shared<Damage>(std::move(damage));
        b->history.damaged = true;
    }
    *book = std::move(b);
    return Status::Ok;
}

template <class Fn>
Status BookStore::Apply(BookPtr* book, Fn fn) {
    if (readOnly_) return Status::ReadOnly;
    LockGuard lock(io_, LockMode::Exclusive);
    if (!lock.Locked()) return Status::Busy;
    Status s = Refresh(book);
    if (s != Status::Ok) return s;
    const Book& current = **book;
    Change change;
    change.records = current.records;
    change.nextId = current.nextId;
    s = fn(current, change);
    if (s != Status::Ok) return s;
    if (change.puts.empty() && change.deletes.empty()) return Status::Ok;  // nothing to write
    return Commit(current, change, book);
}

Status BookStore::Commit(const Book& cur, const Change& ch, BookPtr* book, bool snapshot) {
    uint64_t live = 0;
    for (const auto& r : ch.records) live += r->storedBytes;
    // The history the change leaves: the book's, with the change's entry as
    // the newest under the book's next serial (read under the lock, so two
    // editors committing at once never share one).
    History history = cur.history;
    HistoryEntryPtr note;
    if (ch.history) {
        auto e = std::make_shared<HistoryEntry>();
        e->serial = history.nextSerial;
        e->bytes = *ch.history;
        e->storedBytes = static_cast<uint32_t>(FrameWriter::SizeOfHistory(e->bytes.size()));
        note = e;
        history.Push(note);
    }
    // The kept history is live: a compaction writes it again.
    live += history.storedBytes;
    uint64_t gen = std::max(cur.tailGeneration, cur.generationFloor) + 1;

    // Records the book holds already are changed ('P'), the others added.
    auto present = std::make_unique<std::bitset<65536>>();
    for (const auto& r : cur.records) present->set(r->id);
    FrameWriter w(cur.format, codec_);
    w.Begin(kFrameDelta, gen, cur.tailCrc, ch.nextId, cur.tailEnd);
    uint64_t putBytes = 0;
    for (const auto& r : ch.puts) putBytes += r->storedBytes;
    if (note) putBytes += note->storedBytes;
    w.Reserve(size_t(putBytes + (kRecordOverhead + 2) * ch.deletes.size()));
    for (uint16_t id : ch.deletes)
        if (present->test(id)) w.Delete(id);
    for (const auto& r : ch.puts) w.Put(*r, present->test(r->id) ? kOpPut : kOpAdd);
    if (note) w.PutHistory(*note);
    uint32_t crc = w.Finish();

    Meta meta = cur.meta;
    int slot = cur.metaSlot;
    uint64_t pos = cur.tailEnd;
    // A book of the older version, or one whose named log was damaged, is
    // written afresh as a snapshot of this version.
    bool compact = snapshot || cur.rewriteOnChange ||
                   cur.tailEnd - cur.meta.logStart + w.Bytes().size() > live + live / 2 + kCompactSlack;
    if (compact) {
        // The new state as one snapshot, at the front of the data area when
        // it fits before the current log, else after it; then the other meta
        // block names it. Its place must be known before it is built: its
        // checksums are bound to it.
        size_t bytes = kFrameHeaderSize + kFrameTrailerSize;
        for (const auto& r : ch.records) bytes += w.SizeOf(*r);
        // A history that damage made unreliable is not carried into the
        // book written afresh: it starts again from these records.
        if (history.damaged) {
            uint32_t serial = history.nextSerial;
            history = History();
            history.nextSerial = serial;
            if (note) history.Push(note);
        }
        for (const auto& e : history.entries) bytes += e->storedBytes;
        pos = kDataStart + bytes <= cur.meta.logStart ? kDataStart : cur.tailEnd;
        // Whatever frames lie behind the new snapshot (an old log, what
        // damage kept out of the state, bytes of a book of the older
        // version) must never read as its later changes: its generation
        // passes every frame in the file.
        {
            uint64_t highest = 0;
            if (!HighestGenerationInFile(io_, kDataStart, std::min(fileSize_, kDataStart + kMaxLogBytes), &highest))
                return Status::ReadFault;
            if (highest >= gen) gen = highest + 1;
        }
        w.Begin(kFrameSnapshot, gen, 0, ch.nextId, pos);
        w.Reserve(bytes);
        live = 0;
        for (const auto& r : ch.records) live += w.Put(*r, kOpAdd);
        for (const auto& e : history.entries) live += w.PutHistory(*e);
        crc = w.Finish();
        slot = cur.metaSlot ^ 1;
        meta.version = kFormatVersion;
        meta.generation = gen;
        meta.logStart = pos;
        meta.logEnd = pos + w.Bytes().size();
        meta.lastFrameCrc = crc;
        meta.recordCount = static_cast<uint32_t>(ch.records.size());
        meta.nextId = ch.nextId;
    }
    uint64_t end = pos + w.Bytes().size();

    // Whatever lies after the new frame (an old log, bytes of a damaged
    // file) must never read as the next frame of the chain: the same write
    // clears one frame header behind it, wherever that touches nothing the
    // current state still references.
    std::string out = w.Take();
    if (!compact || pos == cur.tailEnd || end + kFrameHeaderSize <= cur.meta.logStart)
        out.append(kFrameHeaderSize, '\0');
    uint64_t written = pos + out.size();

    // The state after the change is made before the first write: once the
    // flush has made the change durable nothing may fail, or the caller
    // would be told of a failure the book does not show.
    auto b = std::make_shared<Book>();
    b->format = cur.format;
    b->meta = meta;
    b->metaSlot = slot;
    b->tailEnd = end;
    b->tailGeneration = gen;
    b->generationFloor = gen;
    b->tailCrc = crc;
    b->nextId = ch.nextId;
    b->records = ch.records;
    b->liveBytes = live - history.storedBytes;
    b->history = std::move(history);
    // A fresh snapshot leaves the damage behind; a delta keeps the report.
    if (!compact) b->damage = cur.damage;

    // Grow the file ahead of the log in steps, so that most commits only
    // overwrite allocated blocks and their flush need not also commit a new
    // file size. The zeros lie past the chain: dead space until used.
    if (written > fileSize_) {
        uint64_t grown = (written + kGrowStep - 1) / kGrowStep * kGrowStep;
        // Only what lies past the new frame: the frame's own write fills the
        // rest, and a large frame is not written twice.
        uint64_t from = std::max(fileSize_, written);
        std::vector<uint8_t> zeros(size_t(grown - from), 0);
        if (!zeros.empty() && !io_.Write(from, zeros.data(), zeros.size())) return Status::WriteFault;
    }
    // Nothing the current state references is written: a failure leaves it
    // whole.
    if (!io_.Write(pos, out.data(), out.size())) return Status::WriteFault;
    uint8_t block[kMetaWriteSize];
    if (compact) {
        EncodeMetaCopies(meta, block);
        if (!io_.Write(kMetaOffset[slot], block, kMetaWriteSize)) return Status::WriteFault;
    }
    if (!io_.Flush()) {
        // What was written may sit in a cache that has not reached the disk:
        // undo it, so the book stays as it was, the state the caller is told
        // about.
        if (compact) {
            io_.Write(kMetaOffset[slot], metaBytes_[slot], kMetaWriteSize);
        } else {
            uint8_t zeros[kFrameHeaderSize] = {};
            io_.Write(pos, zeros, sizeof zeros);
        }
        io_.Flush();
        book->reset();
        return Status::WriteFault;
    }
    if (compact) std::memcpy(metaBytes_[slot], block, kMetaWriteSize);
    *book = std::move(b);
    return Status::Ok;
}

namespace {

// One snapshot of this version at the front of the data area, read whole.
bool IsCompact(const Book& b) {
    return b.meta.version == kFormatVersion && b.meta.logStart == kDataStart && b.tailEnd == b.meta.logEnd &&
           !b.damage && !b.rewriteOnChange;
}

}  // namespace

Status BookStore::Compact(BookPtr* book) {
    if (readOnly_) return Status::ReadOnly;
    LockGuard lock(io_, LockMode::Exclusive);
    if (!lock.Locked()) return Status::Busy;
    // A log that starts at the front of the data area is never overwritten
    // by its own snapshot, so that first goes after the chain; the second
    // pass then fits at the front, before the first one's snapshot.
    for (int pass = 0; pass < 2; ++pass) {
        Status s = Refresh(book);
        if (s != Status::Ok) return s;
        const Book& cur = **book;
        if (IsCompact(cur)) break;
        Change same;
        same.records = cur.records;
        same.nextId = cur.nextId;
        s = Commit(cur, same, book, true);
        if (s != Status::Ok) return s;
    }
    const Book& now = **book;
    if (!IsCompact(now)) return Status::Ok;
    // Behind the snapshot lies only what no meta block that verifies can
    // name once the snapshot is durable: the older meta block names the
    // first pass's snapshot, which is dead space too after the second
    // pass's flush. One cleared frame header and the growth step stay.
    const uint64_t keep = (now.tailEnd + kFrameHeaderSize + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (keep < fileSize_) {
        if (!io_.Truncate(keep)) return Status::Ok;  // the book is whole; the space stays used
        io_.Flush();
        fileSize_ = keep;
    }
    return Status::Ok;
}

Status BookStore::NewRecord(Format format, const std::vector<RecordPtr>& records, uint16_t nextId, Record rec,
                            RecordPtr* out, uint16_t* following, const Batch* index) const {
    if (rec.kind != kKindEntry && rec.kind != kKindGroup) return Status::InvalidArgument;
    if (records.size() >= kMaxRecords) return Status::Full;
    auto r = std::make_shared<Record>(std::move(rec));
    NormalizeTexts(*r, format, codec_);
    r->members.clear();
    r->Seal();
    if (index ? index->keys.count(DuplicateKey(*r)) != 0 : HasDuplicate(records, *r, 0)) return Status::NameExists;
    r->id = index ? AllocateIdIn(index->usedIds, nextId, following) : AllocateId(records, nextId, following);
    *out = Finish(r, format);
    return Status::Ok;
}

Status BookStore::Add(BookPtr* book, Record rec, uint16_t* id) {
    if (rec.kind != kKindEntry && rec.kind != kKindGroup) return Status::InvalidArgument;
    return Apply(book, [&](const Book& cur, Change& ch) {
        RecordPtr p;
        Status s = NewRecord(cur.format, cur.records, cur.nextId, std::move(rec), &p, &ch.nextId);
        if (s != Status::Ok) return s;
        ch.records.push_back(p);
        ch.puts.push_back(p);
        *id = p->id;
        return Status::Ok;
    });
}

Status BookStore::Modify(BookPtr* book, uint16_t id, const Record& rec) {
    return Apply(book, [&](const Book& cur, Change& ch) {
        int i = cur.IndexOf(id);
        if (i < 0) return Status::NotFound;
        const Record& old = *cur.records[size_t(i)];
        auto r = std::make_shared<Record>(old);
        std::u16string_view texts[kTextFieldCount];
        for (unsigned f = 0; f < kTextFieldCount; ++f) texts[f] = rec.Text(f);
        r->SetTexts(texts);
        NormalizeTexts(*r, cur.format, codec_);
        r->Seal();
        if (HasDuplicate(cur.records, *r, id)) return Status::NameExists;
        bool same = true;
        for (unsigned f = 0; f < kTextFieldCount; ++f) same = same && r->Text(f) == old.Text(f);
        if (same) return Status::Ok;
        RecordPtr p = Finish(r, cur.format);
        ch.records[size_t(i)] = p;
        ch.puts.push_back(p);
        return Status::Ok;
    });
}

Status BookStore::Remove(BookPtr* book, uint16_t id) {
    return Apply(book, [&](const Book& cur, Change& ch) {
        int i = cur.IndexOf(id);
        if (i < 0) return Status::NotFound;
        bool entry = cur.records[size_t(i)]->kind == kKindEntry;
        ch.records.erase(ch.records.begin() + i);
        ch.deletes.push_back(id);
        if (!entry) return Status::Ok;
        // The same commit drops the entry from every group that holds it.
        for (auto& g : ch.records) {
            if (g->kind != kKindGroup) continue;
            auto it = std::find(g->members.begin(), g->members.end(), id);
            if (it == g->members.end()) continue;
            auto r = std::make_shared<Record>(*g);
            r->members.erase(r->members.begin() + (it - g->members.begin()));
            g = Finish(r, cur.format);
            ch.puts.push_back(g);
        }
        return Status::Ok;
    });
}

Status BookStore::WithMember(Format format, const std::vector<RecordPtr>& records, uint16_t group, uint16_t member,
                             RecordPtr* changed, size_t* index) const {
    const Record* g = nullptr;
    const Record* m = nullptr;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i]->id == group) {
            g = records[i].get();
            *index = i;
        }
        if (records[i]->id == member) m = records[i].get();
    }
    if (g == nullptr || m == nullptr) return Status::NotFound;
    if (g->kind != kKindGroup || m->kind != kKindEntry) return Status::InvalidArgument;
    if (std::find(g->members.begin(), g->members.end(), member) != g->members.end()) return Status::Ok;
    if (g->members.size() >= kMaxMembers) return Status::Full;
    auto r = std::make_shared<Record>(*g);
    r->members.push_back(member);
    *changed = Finish(r, format);
    return Status::Ok;
}

Status BookStore::AddMember(BookPtr* book, uint16_t group, uint16_t member) {
    return Apply(book, [&](const Book& cur, Change& ch) {
        RecordPtr p;
        size_t gi = 0;
        Status s = WithMember(cur.format, cur.records, group, member, &p, &gi);
        if (s != Status::Ok || !p) return s;  // no group changed: already a member
        ch.records[gi] = p;
        ch.puts.push_back(p);
        return Status::Ok;
    });
}

Status BookStore::RemoveMember(BookPtr* book, uint16_t group, uint16_t member) {
    return Apply(book, [&](const Book& cur, Change& ch) {
        int gi = cur.IndexOf(group);
        if (gi < 0) return Status::NotFound;
        const Record& g = *cur.records[size_t(gi)];
        if (g.kind != kKindGroup) return Status::InvalidArgument;
        auto it = std::find(g.members.begin(), g.members.end(), member);
        if (it == g.members.end()) return Status::NotFound;
        auto r = std::make_shared<Record>(g);
        r->members.erase(r->members.begin() + (it - g.members.begin()));
        RecordPtr p = Finish(r, cur.format);
        ch.records[size_t(gi)] = p;
        ch.puts.push_back(p);
        return Status::Ok;
    });
}

// --- batches ---------------------------------------------------------------

void BookStore::StartBatch(const BookPtr& book, Batch* batch) {
    // Made whole before it replaces the batch: a copy that runs out of
    // memory leaves the batch as it was, never based on a book it lacks the
    // records of.
    Batch fresh;
    fresh.records = book->records;
    fresh.base = book;
    fresh.nextId = book->nextId;
    fresh.usedIds.assign(65536, false);
    fresh.mayHoldGroups = false;
    for (const auto& r : book->records) {
        fresh.usedIds[r->id] = true;
        if (r->kind == kKindGroup) fresh.mayHoldGroups = true;
    }
    *batch = std::move(fresh);
}

namespace {

// Room for one more element, grown geometrically, so that the push after it
// cannot fail.
template <class V>
void MakeRoom(V& v) {
    if (v.size() == v.capacity()) v.reserve(v.size() < 8 ? 8 : v.size() * 2);
}

// Closes up the slots removals left: no allocation, so it cannot fail.
void CloseHoles(BookStore::Batch& batch) {
    if (batch.holes == 0) return;
    batch.records.erase(std::remove(batch.records.begin(), batch.records.end(), nullptr), batch.records.end());
    batch.holes = 0;
}

}  // namespace

// The batch's records as every call but a removal reads them: without
// holes, and with their duplicate keys when the call compares names. The
// keys are made whole before the batch takes them, so running out of memory
// leaves the batch as it was.
void BookStore::Settle(Batch& batch, bool keys) const {
    CloseHoles(batch);
    if (!keys || batch.keysMade) return;
    std::unordered_set<std::u16string> made;
    made.reserve(batch.records.size() * 2);
    for (const auto& r : batch.records) made.insert(DuplicateKey(*r));
    batch.keys = std::move(made);
    batch.keysMade = true;
}

Status BookStore::BeginBatch(BookPtr* book, Batch* batch) {
    if (readOnly_) return Status::ReadOnly;
    Status s = Load(book);
    if (s != Status::Ok) return s;
    StartBatch(*book, batch);
    return Status::Ok;
}

Status BookStore::BatchAdd(Batch& batch, Record rec, uint16_t* id) const {
    if (!batch.base) return Status::InvalidArgument;
    Settle(batch, true);
    RecordPtr p;
    uint16_t following = batch.nextId;
    Status s = NewRecord(batch.base->format, batch.records, batch.nextId, std::move(rec), &p, &following, &batch);
    if (s != Status::Ok) return s;
    Batch::Op op;
    op.rec = p;
    op.id = p->id;
    // Room first: the batch takes the add whole or, when memory runs out,
    // not at all.
    MakeRoom(batch.ops);
    MakeRoom(batch.touched);
    MakeRoom(batch.records);
    batch.keys.insert(DuplicateKey(*p));
    batch.ops.push_back(std::move(op));
    batch.records.push_back(p);
    if (p->kind == kKindGroup) batch.mayHoldGroups = true;
    batch.touched.push_back(p->id);
    batch.usedIds[p->id] = true;
    batch.nextId = following;
    *id = p->id;
    return Status::Ok;
}

Status BookStore::BatchAddMember(Batch& batch, uint16_t group, uint16_t member) const {
    if (!batch.base) return Status::InvalidArgument;
    Settle(batch, false);
    RecordPtr p;
    size_t gi = 0;
    Status s = WithMember(batch.base->format, batch.records, group, member, &p, &gi);
    if (s != Status::Ok || !p) return s;
    Batch::Op op;
    op.kind = Batch::Kind::AddMember;
    op.group = group;
    op.member = member;
    bool seen = std::find(batch.touched.begin(), batch.touched.end(), group) != batch.touched.end();
    MakeRoom(batch.ops);
    MakeRoom(batch.touched);
    batch.ops.push_back(std::move(op));
    batch.records[gi] = p;
    if (!seen) batch.touched.push_back(group);
    return Status::Ok;
}

void BookStore::Touch(Batch& batch, uint16_t id) const {
    if (std::find(batch.touched.begin(), batch.touched.end(), id) == batch.touched.end()) batch.touched.push_back(id);
}

Status BookStore::BatchAddWithId(Batch& batch, Record rec, uint16_t id) const {
    if (!batch.base) return Status::InvalidArgument;
    if (!IsValidId(id)) return Status::InvalidArgument;
    if (batch.usedIds[id]) return Status::NameExists;
    Settle(batch, true);
    RecordPtr p;
    uint16_t following = batch.nextId;
    Status s = NewRecord(batch.base->format, batch.records, batch.nextId, std::move(rec), &p, &following, &batch);
    if (s != Status::Ok) return s;
    auto r = std::make_shared<Record>(*p);
    r->id = id;
    p = Finish(r, batch.base->format);
    Batch::Op op;
    op.kind = Batch::Kind::AddWithId;
    op.rec = p;
    op.id = id;
    batch.keys.insert(DuplicateKey(*p));
    batch.ops.push_back(std::move(op));
    batch.records.push_back(p);
    if (p->kind == kKindGroup) batch.mayHoldGroups = true;
    Touch(batch, id);
    batch.usedIds[id] = true;
    batch.fixedIds = true;
    // Ids keep increasing: one past the next id moves it on.
    if (id >= batch.nextId) AllocateIdIn(batch.usedIds, id, &batch.nextId);
    return Status::Ok;
}

Status BookStore::BatchModify(Batch& batch, uint16_t id, const Record& rec) const {
    if (!batch.base) return Status::InvalidArgument;
    Settle(batch, true);
    auto it = std::find_if(batch.records.begin(), batch.records.end(), [id](const RecordPtr& p) { return p->id == id; });
    if (it == batch.records.end()) return Status::NotFound;
    const Record& old = **it;
    auto r = std::make_shared<Record>(old);
    std::u16string_view texts[kTextFieldCount];
    for (unsigned f = 0; f < kTextFieldCount; ++f) texts[f] = rec.Text(f);
    r->SetTexts(texts);
    NormalizeTexts(*r, batch.base->format, codec_);
    r->Seal();
    std::u16string oldKey = DuplicateKey(old), newKey = DuplicateKey(*r);
    if (newKey != oldKey && batch.keys.count(newKey) != 0) return Status::NameExists;
    RecordPtr p = Finish(r, batch.base->format);
    Batch::Op op;
    op.kind = Batch::Kind::Modify;
    op.rec = p;
    op.id = id;
    batch.ops.push_back(std::move(op));
    batch.keys.erase(oldKey);
    batch.keys.insert(newKey);
    *it = p;
    Touch(batch, id);
    return Status::Ok;
}

Status BookStore::BatchRemove(Batch& batch, uint16_t id) const {
    if (!batch.base) return Status::InvalidArgument;
    auto is = [id](const RecordPtr& p) { return p && p->id == id; };
    // Ids are unique among the records: whichever way round it is found,
    // it is the same record.
    auto hint = batch.records.begin() + static_cast<long>(std::min(batch.removeHint, batch.records.size()));
    auto it = std::find_if(hint, batch.records.end(), is);
    if (it == batch.records.end()) {
        it = std::find_if(batch.records.begin(), hint, is);
        if (it == hint) return Status::NotFound;
    }
    batch.removeHint = static_cast<size_t>(it - batch.records.begin());
    bool entry = (*it)->kind == kKindEntry;
    // Room first, as for an add: the removal is taken whole or not at all.
    MakeRoom(batch.ops);
    MakeRoom(batch.removed);
    if (batch.keysMade) batch.keys.erase(DuplicateKey(**it));
    it->reset();
    ++batch.holes;
    Batch::Op op;
    op.kind = Batch::Kind::Remove;
    op.id = id;
    batch.ops.push_back(std::move(op));
    // A record the batch itself added is dropped from the commit's deletes
    // there, where the book's ids are at hand.
    batch.removed.push_back(id);
    // Its id stays used: it is not handed out again within the batch.
    if (!entry || !batch.mayHoldGroups) return Status::Ok;
    for (auto& g : batch.records) {
        if (!g || g->kind != kKindGroup) continue;
        auto m = std::find(g->members.begin(), g->members.end(), id);
        if (m == g->members.end()) continue;
        auto r = std::make_shared<Record>(*g);
        r->members.erase(r->members.begin() + (m - g->members.begin()));
        g = Finish(r, batch.base->format);
        Touch(batch, g->id);
    }
    return Status::Ok;
}

Status BookStore::BatchRemoveMember(Batch& batch, uint16_t group, uint16_t member) const {
    if (!batch.base) return Status::InvalidArgument;
    Settle(batch, false);
    auto it =
        std::find_if(batch.records.begin(), batch.records.end(), [group](const RecordPtr& p) { return p->id == group; });
    if (it == batch.records.end()) return Status::NotFound;
    const Record& g = **it;
    if (g.kind != kKindGroup) return Status::InvalidArgument;
    auto m = std::find(g.members.begin(), g.members.end(), member);
    if (m == g.members.end()) return Status::NotFound;
    auto r = std::make_shared<Record>(g);
    r->members.erase(r->members.begin() + (m - g.members.begin()));
    Batch::Op op;
    op.kind = Batch::Kind::RemoveMember;
    op.group = group;
    op.member = member;
    batch.ops.push_back(std::move(op));
    *it = Finish(r, batch.base->format);
    Touch(batch, group);
    return Status::Ok;
}

// Makes the batch's changes again, in their order, on a newer state of the
// book. Records the batch added get that state's next free ids, and its
// memberships follow them, unless the batch's ids are fixed (it carries a
// history that names them, or restores records under their ids): then an
// add that would get another id fails.
Status BookStore::CheckAgain(const Batch& batch, const BookPtr& current, Batch* again) const {
    StartBatch(current, again);
    again->history = batch.history;
    bool fixed = batch.fixedIds || batch.history != nullptr;
    std::vector<uint16_t> newId(65536);
    for (size_t i = 0; i < newId.size(); ++i) newId[i] = static_cast<uint16_t>(i);
    for (const Batch::Op& op : batch.ops) {
        Status s = Status::Ok;
        switch (op.kind) {
        case Batch::Kind::Add: {
            uint16_t id = 0;
            s = BatchAdd(*again, *op.rec, &id);
            if (s == Status::Ok && fixed && id != op.id) return Status::Changed;
            newId[op.id] = id;
            break;
        }
        case Batch::Kind::AddWithId: s = BatchAddWithId(*again, *op.rec, op.id); break;
        case Batch::Kind::Modify: s = BatchModify(*again, newId[op.id], *op.rec); break;
        case Batch::Kind::Remove: s = BatchRemove(*again, newId[op.id]); break;
        case Batch::Kind::AddMember: s = BatchAddMember(*again, newId[op.group], newId[op.member]); break;
        case Batch::Kind::RemoveMember: s = BatchRemoveMember(*again, newId[op.group], newId[op.member]); break;
        }
        if (s == Status::OutOfMemory) return s;
        if (s != Status::Ok) return Status::Changed;
    }
    return Status::Ok;
}

Status BookStore::CommitBatch(BookPtr* book, Batch& batch) {
    if (readOnly_) return Status::ReadOnly;
    if (!batch.base) return Status::InvalidArgument;
    LockGuard lock(io_, LockMode::Exclusive);
    if (!lock.Locked()) return Status::Busy;
    Status s = Refresh(book);
    if (s != Status::Ok) return s;
    const Book& cur = **book;
    const Book& base = *batch.base;
    // The end of the chain's checksum covers every frame before it: the same
    // meta block and the same last frame are the same state.
    bool unchanged = cur.format == base.format && cur.meta == base.meta && cur.metaSlot == base.metaSlot &&
                     cur.tailEnd == base.tailEnd && cur.tailGeneration == base.tailGeneration &&
                     cur.tailCrc == base.tailCrc;
    // A history entry tells the records as the batch found them: on a book
    // another editor changed since, it might name a state that never was.
    if (!unchanged && batch.history) return Status::Changed;
    if (!unchanged) {
        Batch again;
        s = CheckAgain(batch, *book, &again);
        if (s != Status::Ok) return s;
        batch = std::move(again);
    }
    CloseHoles(batch);
    if (!batch.touched.empty() || !batch.removed.empty() || batch.history) {
        Change change;
        change.records = batch.records;
        change.nextId = batch.nextId;
        change.deletes = batch.removed;
        change.history = batch.history.get();
        std::vector<bool> put(65536, false);
        for (uint16_t id : batch.touched) put[id] = true;
        for (const auto& r : batch.records)
            if (put[r->id]) change.puts.push_back(r);
        s = Commit(cur, change, book);
        if (s != Status::Ok) return s;
        // Committed: from here nothing may fail, or the caller would be told
        // of a failure the book does not show. The batch empties onto the
        // committed state without allocating.
        batch.records = std::move(change.records);
    }
    batch.base = *book;
    batch.nextId = (*book)->nextId;
    batch.ops.clear();
    batch.touched.clear();
    batch.removed.clear();
    batch.history.reset();
    batch.fixedIds = false;
    return Status::Ok;
}

}  // namespace pbcore
