// The phone book file format, the same for both formats apart from the magic
// number and the text encoding (UTF-16LE in ".xpb", ANSI in ".pb").
//
//   0     meta block A (64 bytes), its copy at 256
//   512   meta block B (64 bytes), its copy at 768
//   1024  data area: the log and dead space
//
// A meta block names the log that holds the book: the byte range
// [logStart, logEnd) of the data area (one snapshot frame with every
// record), the generation (transaction number) of that frame, its checksum
// and the next id. The frames after it that continue the chain are the
// book's later changes, each a delta frame. Every frame carries its
// generation and the checksum of the frame before it, so the meta block's
// checksum anchors the whole chain.
//
// Damage costs only what it hit: a frame header and every record carry
// their own checksums, both bound to the offset they were written at (a
// block copied from elsewhere in the file never verifies), so a reader finds
// the next intact frame again after a damaged one, even after a damaged
// length, and reads every intact record of a damaged frame. A change appends
// one frame after the chain and flushes once; a change that compacts writes
// a snapshot where the book references nothing, then both copies of the
// other meta block in one write, then flushes once. See engine/README.md.
//
// Books of format version 1 (no per-record checksums, one copy of each meta
// block) are read as they always were; the next change or compaction writes
// them in this version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "Record.h"
#include "Status.h"

namespace pbcore {

constexpr uint32_t kMagicWide = 0x4258564Eu;    // "NVXB"
constexpr uint32_t kMagicNarrow = 0x4250564Eu;  // "NVPB"
// The version this engine writes, and the oldest it reads.
constexpr uint16_t kFormatVersion = 2;
constexpr uint16_t kFormatVersion1 = 1;
constexpr uint64_t kMetaOffset[2] = {0, 512};
constexpr uint32_t kMetaSize = 64;
// Each meta block is written twice, 256 bytes apart, in one write: either
// copy keeps the book readable when the other is damaged.
constexpr uint32_t kMetaCopyOffset = 256;
constexpr uint32_t kMetaWriteSize = kMetaCopyOffset + kMetaSize;
constexpr uint64_t kDataStart = 1024;
constexpr uint32_t kFrameMagic = 0x3246564Eu;    // "NVF2"
constexpr uint32_t kFrameMagicV1 = 0x5246564Eu;  // "NVFR", version 1
constexpr uint32_t kFrameHeaderSize = 32;
constexpr uint32_t kFrameHeaderSizeV1 = 24;
constexpr uint32_t kFrameTrailerSize = 4;
// A record in a version 2 frame: operation (1), body length (2), body,
// checksum (4). No body is longer than this (a group of 1000 members with
// every text at its limit takes 2756 bytes), so a damaged length is never
// followed far.
constexpr uint32_t kRecordOverhead = 7;
constexpr uint32_t kMaxRecordBody = 4096;
// No valid book has a longer log: 1000 records of at most 2.8 KB, plus the
// deltas allowed before compaction. A larger range is a damaged file.
constexpr uint64_t kMaxLogBytes = 32ull << 20;
// The byte that editors lock: far past any data, so a lock never blocks a
// read or write of the book itself where locks are mandatory.
constexpr uint64_t kLockOffset = 0x7FFFFFF0ull;

// Frame types. A history frame (reserved for the book's history of changes)
// is part of the chain but changes no record: this version verifies it and
// skips its records.
enum : uint8_t { kFrameSnapshot = 1, kFrameDelta = 2, kFrameHistory = 3 };
// Record operations. Version 1 knows only put and delete. Version 2 tells an
// add from a change of a record already there, so a change whose record was
// lost to damage is recognised. A history entry ('H') and any operation this
// version does not know are skipped when their checksum verifies.
enum : uint8_t { kOpPut = 'P', kOpDelete = 'D', kOpAdd = 'A', kOpHistory = 'H' };

struct Meta {
    uint32_t magic = 0;
    uint16_t version = kFormatVersion;
    uint64_t generation = 0;
    uint64_t logStart = 0;
    uint64_t logEnd = 0;
    uint32_t lastFrameCrc = 0;
    uint32_t recordCount = 0;
    uint16_t nextId = 1;  // version 2: the snapshot's next id, kept here too

    bool operator==(const Meta& o) const {
        return magic == o.magic && version == o.version && generation == o.generation && logStart == o.logStart &&
               logEnd == o.logEnd && lastFrameCrc == o.lastFrameCrc && recordCount == o.recordCount &&
               nextId == o.nextId;
    }
    bool operator!=(const Meta& o) const { return !(*this == o); }
};

// What damage cost when a book was read: the parts of its log that failed
// their checks and were read past, and the records that are missing because
// of them (added in a damaged part, or changed later by a change that could
// not be applied without them). `lost` holds those whose id and name could
// still be read, with their texts as read; the others only count.
struct Damage {
    uint32_t framesSkipped = 0;
    uint32_t recordsLost = 0;
    std::vector<RecordPtr> lost;

    bool Any() const { return framesSkipped != 0 || recordsLost != 0; }
};
using DamagePtr = std::shared_ptr<const Damage>;

// The book's history of changes, which the program above keeps so that a
// change can be undone later: each entry's bytes are the program's and are
// not read here. An entry is stored in the frame of the change it describes
// (so the change and its history are one commit) as 'H' records of at most
// kHistoryPart bytes each: serial (4), part (2), parts (2), bytes. The book
// keeps the newest entries, at most kHistoryMostChanges of them in at most
// kHistoryMostBytes; the oldest go first, by the same rule on every read, so
// nothing needs to be written to drop them. A compaction writes the kept
// entries into its snapshot.
constexpr uint32_t kHistoryPart = 4000;
constexpr uint32_t kHistoryPartHeader = 8;
constexpr size_t kHistoryMostChanges = 1000;
constexpr size_t kHistoryMostBytes = size_t{1} << 20;
constexpr size_t kHistoryLargestEntry = size_t{16} << 20;

struct HistoryEntry {
    uint32_t serial = 0;
    std::string bytes;
    uint32_t storedBytes = 0;  // what its records take in a frame
};
using HistoryEntryPtr = std::shared_ptr<const HistoryEntry>;

struct History {
    std::vector<HistoryEntryPtr> entries;  // oldest first
    uint64_t bytes = 0;                    // of the entries' bytes
    uint64_t storedBytes = 0;              // of their records
    uint32_t nextSerial = 1;
    // An entry failed its checks or could not be put together, or damage
    // cost the book records: the history no longer tells how the records
    // came to be, so nothing in it may be undone.
    bool damaged = false;

    // Takes the entry as the newest and drops the oldest beyond the limits.
    void Push(HistoryEntryPtr entry);
};

inline Format FormatOfMagic(uint32_t magic) {
    return magic == kMagicWide ? Format::Wide : Format::Narrow;
}
inline uint32_t MagicOfFormat(Format f) {
    return f == Format::Wide ? kMagicWide : kMagicNarrow;
}

// CRC-32C of bytes bound to the offset they are written at: the same bytes
// copied elsewhere in the file do not verify there. Frame headers and
// records of version 2 carry it.
uint32_t ChecksumAt(const void* data, size_t len, uint64_t position);

// Encodes a meta block of meta.version (1 only for tests of old books).
void EncodeMeta(const Meta& meta, uint8_t out[kMetaSize]);
// False when the block is not a meta block of a known format and version:
// *wrongVersion tells a newer version apart from damage.
bool DecodeMeta(const uint8_t* data, size_t len, Meta* meta, bool* wrongVersion);

// The state of one book as read from its file.
struct Book {
    Format format = Format::Wide;
    Meta meta;
    int metaSlot = 0;  // which meta block holds meta
    // The end of the chain: the frames after the meta block's range that
    // continue it, each one committed change.
    uint64_t tailEnd = 0;
    uint64_t tailGeneration = 0;
    uint32_t tailCrc = 0;
    uint16_t nextId = 1;
    std::vector<RecordPtr> records;  // in insertion order
    uint64_t liveBytes = 0;          // size of the records' puts in a snapshot frame
    History history;
    // What damage the read found; null when none. It stays with the state
    // until a compaction writes the book afresh.
    DamagePtr damage;
    // The next change writes a fresh snapshot rather than a delta: the book
    // is of the older version, or its named log was damaged.
    bool rewriteOnChange = false;
    // The highest generation any meta block of the file claims: the next
    // change goes past it, so that no frame a newer but failed meta block
    // (a compaction a crash cut short) left behind can pass for a later
    // change of this chain.
    uint64_t generationFloor = 0;

    uint16_t Version() const { return meta.version; }
    int IndexOf(uint16_t id) const;
    const Record* Find(uint16_t id) const {
        int i = IndexOf(id);
        return i < 0 ? nullptr : records[static_cast<size_t>(i)].get();
    }
};

// Builds one frame of the current version at a known offset of the file
// (the checksums are bound to it).
class FrameWriter {
public:
    FrameWriter(Format format, const AnsiCodec& codec) : format_(format), codec_(codec) {}
    void Begin(uint8_t type, uint64_t generation, uint32_t prevCrc, uint16_t nextId, uint64_t position);
    // Room for a payload of this many bytes, the trailer and the cleared
    // header a commit writes behind the frame, so a large frame is not
    // copied as it grows.
    void Reserve(size_t payload) { buf_.reserve(buf_.size() + payload + 4 + kFrameHeaderSize); }
    // Appends a history entry as its 'H' records; returns the bytes it took.
    size_t PutHistory(const HistoryEntry& entry);
    static size_t SizeOfHistory(size_t bytes) {
        size_t parts = bytes == 0 ? 1 : (bytes + kHistoryPart - 1) / kHistoryPart;
        return bytes + parts * (kRecordOverhead + kHistoryPartHeader);
    }
    // Appends a record (kOpAdd for a new one, kOpPut for a change of one
    // the book holds); returns the bytes it took.
    size_t Put(const Record& r, uint8_t op = kOpAdd);
    // The bytes a put of the record takes, without writing it.
    size_t SizeOf(const Record& r) const;
    void Delete(uint16_t id);
    // Completes the frame and returns its checksum.
    uint32_t Finish();
    const std::string& Bytes() const { return buf_; }
    // Hands the finished frame over without copying it; the writer is then
    // empty until the next Begin.
    std::string Take() { return std::move(buf_); }

private:
    size_t BeginRecord(uint8_t op);
    void EndRecord(size_t start);

    Format format_;
    const AnsiCodec& codec_;
    std::string buf_;
    uint64_t position_ = 0;
    uint32_t records_ = 0;
    std::vector<uint32_t> crcs_;
};

// Replays frames onto a state. A fresh replay starts empty and needs a
// snapshot frame first; a continued one needs the chain to go on from the
// state's generation and checksum. A strict replay fails on any frame that
// does not verify; a tolerant one (the tail of a log) stops before it, since
// a frame that was being written when the process died is no change yet.
// Contents that break the rules behind a valid checksum fail either way.
struct ReplayState {
    std::vector<RecordPtr> records;
    uint16_t nextId = 1;
    uint64_t generation = 0;
    uint32_t lastCrc = 0;
    uint64_t liveBytes = 0;
    History history;
};

// Version 1 logs, read as they always were.
Status ReplayLog(const uint8_t* data, size_t len, Format format, const AnsiCodec& codec, bool fresh, ReplayState& state,
                 bool tolerant = false, size_t* consumed = nullptr);

// True when a version 1 frame header continues a chain at this generation
// and checksum.
bool ContinuesChain(const uint8_t* header, size_t len, uint64_t generation, uint32_t crc);

// Version 2 logs. `data` holds the file's bytes from offset `base` on.
//
// Named: the range a meta block names, which must start with a snapshot.
// Without `salvage` any check that fails fails the replay (so an older meta
// block can be tried); *checksumFailed then tells damage apart from contents
// that break the rules behind valid checksums. With `salvage` the intact
// records of a damaged range are read and the rest counted in `damage`.
//
// Tail: the frames after the named range, as far as they continue the
// chain. A frame that fails its checks ends the tail when nothing after it
// verifies (it was being written when the process died: no change yet);
// when a later frame of the chain verifies, the failed part is damage: its
// intact records are read, the rest counted, and reading goes on from there.
enum class LogPart { Named, Tail };
Status ReplayLogV2(const uint8_t* data, size_t len, uint64_t base, Format format, const AnsiCodec& codec, LogPart part,
                   bool salvage, ReplayState& state, Damage& damage, size_t* consumed = nullptr,
                   bool* checksumFailed = nullptr);

// True when a version 2 frame at this offset verifies its header and
// continues a chain at this generation and checksum.
bool ContinuesChainV2(const uint8_t* header, size_t len, uint64_t position, uint64_t generation, uint32_t crc);
// The highest generation of any frame header in the bytes that verifies at
// its offset, taken in or not.
uint64_t HighestGeneration(const uint8_t* data, size_t len, uint64_t base);
class FileIo;
// The same over the file's bytes from `from` to `end`, read in pieces of
// `piece` bytes into one buffer rather than all at once. False when a read
// fails.
bool HighestGenerationInFile(FileIo& io, uint64_t from, uint64_t end, uint64_t* highest, size_t piece = 64 * 1024);
// True when the first frame header from `from` on that verifies at its
// offset with a generation past `generation` names `crc` as the frame before
// it: proof that the frame of that checksum was committed, so what fails in
// it is damage, not a compaction a crash cut short.
bool LaterFrameVerifies(const uint8_t* data, size_t len, uint64_t base, size_t from, uint64_t generation,
                        uint32_t crc);

// The invariants every state read from a file must hold: at most 1000
// records, and every group's members are distinct entries of the book.
bool CheckBookInvariants(const std::vector<RecordPtr>& records);

// Next free id at or after start, skipping the reserved ids and ids in use.
uint16_t AllocateId(const std::vector<RecordPtr>& records, uint16_t start, uint16_t* following);
// The same on a set of the ids in use (indexed by id, 65536 entries).
uint16_t AllocateIdIn(const std::vector<bool>& used, uint16_t start, uint16_t* following);

}  // namespace pbcore
