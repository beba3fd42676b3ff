// The phone book file format, the same for both formats apart from the magic
// number and the text encoding (UTF-16LE in ".xpb", ANSI in ".pb").
//
//   0     meta block A (64 bytes)
//   512   meta block B (64 bytes)
//   1024  data area: the log and dead space
//
// A meta block names the log that holds the book: the byte range
// [logStart, logEnd) of the data area, the generation (transaction number) of
// its last frame and that frame's checksum. The log is a chain of frames: a
// snapshot frame with every record, then delta frames, each one change. Each
// frame carries its generation and the checksum of the frame before it, so
// the meta block's checksum anchors the whole chain. The meta block names the
// log's start and its first frames; the frames that follow and continue the
// chain are the book's later changes. A change appends one frame after the
// chain and flushes once; a change that compacts writes a snapshot where the
// book references nothing, then the other meta block, then flushes once.
// Opening takes the newest meta block whose checksum and named frames verify,
// and the frames after them as far as they continue the chain. See
// engine/README.md.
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
constexpr uint16_t kFormatVersion = 1;
constexpr uint64_t kMetaOffset[2] = {0, 512};
constexpr uint32_t kMetaSize = 64;
constexpr uint64_t kDataStart = 1024;
constexpr uint32_t kFrameMagic = 0x5246564Eu;  // "NVFR"
constexpr uint32_t kFrameHeaderSize = 24;
constexpr uint32_t kFrameTrailerSize = 4;
// No valid book has a longer log: 1000 records of at most 2.8 KB, plus the
// deltas allowed before compaction. A larger range is a damaged file.
constexpr uint64_t kMaxLogBytes = 32ull << 20;
// The byte that editors lock: far past any data, so a lock never blocks a
// read or write of the book itself where locks are mandatory.
constexpr uint64_t kLockOffset = 0x7FFFFFF0ull;

enum : uint8_t { kFrameSnapshot = 1, kFrameDelta = 2 };
enum : uint8_t { kOpPut = 'P', kOpDelete = 'D' };

struct Meta {
    uint32_t magic = 0;
    uint64_t generation = 0;
    uint64_t logStart = 0;
    uint64_t logEnd = 0;
    uint32_t lastFrameCrc = 0;
    uint32_t recordCount = 0;

    bool operator==(const Meta& o) const {
        return magic == o.magic && generation == o.generation && logStart == o.logStart && logEnd == o.logEnd &&
               lastFrameCrc == o.lastFrameCrc && recordCount == o.recordCount;
    }
    bool operator!=(const Meta& o) const { return !(*this == o); }
};

inline Format FormatOfMagic(uint32_t magic) {
    return magic == kMagicWide ? Format::Wide : Format::Narrow;
}
inline uint32_t MagicOfFormat(Format f) {
    return f == Format::Wide ? kMagicWide : kMagicNarrow;
}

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

    int IndexOf(uint16_t id) const;
    const Record* Find(uint16_t id) const {
        int i = IndexOf(id);
        return i < 0 ? nullptr : records[static_cast<size_t>(i)].get();
    }
};

// Builds one frame.
class FrameWriter {
public:
    FrameWriter(Format format, const AnsiCodec& codec) : format_(format), codec_(codec) {}
    void Begin(uint8_t type, uint64_t generation, uint32_t prevCrc, uint16_t nextId);
    // Room for a payload of this many bytes, the trailer and the cleared
    // header a commit writes behind the frame, so a large frame is not
    // copied as it grows.
    void Reserve(size_t payload) { buf_.reserve(buf_.size() + payload + 4 + kFrameHeaderSize); }
    // Appends a put; returns the bytes it took.
    size_t Put(const Record& r);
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
    Format format_;
    const AnsiCodec& codec_;
    std::string buf_;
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
};

Status ReplayLog(const uint8_t* data, size_t len, Format format, const AnsiCodec& codec, bool fresh, ReplayState& state,
                 bool tolerant = false, size_t* consumed = nullptr);

// True when a frame header continues a chain at this generation and checksum.
bool ContinuesChain(const uint8_t* header, size_t len, uint64_t generation, uint32_t crc);

// The invariants every state read from a file must hold: at most 1000
// records, and every group's members are distinct entries of the book.
bool CheckBookInvariants(const std::vector<RecordPtr>& records);

// Next free id at or after start, skipping the reserved ids and ids in use.
uint16_t AllocateId(const std::vector<RecordPtr>& records, uint16_t start, uint16_t* following);
// The same on a set of the ids in use (indexed by id, 65536 entries).
uint16_t AllocateIdIn(const std::vector<bool>& used, uint16_t start, uint16_t* following);

}  // namespace pbcore
