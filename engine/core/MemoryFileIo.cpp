/*
 * Every change passes through Step, which counts it and decides whether it fails; it then goes
 * both into the cached image that reads see and onto a pending list, in the order issued. A flush
 * replays that list into the durable image and empties it. ImageAfterCrash works on a copy of the
 * durable image, so one run can be examined under several kinds of loss.
 */
#include "MemoryFileIo.h"

#include <algorithm>
#include <cstring>

namespace pbcore {

// A failed operation still uses up its numbers. With CrashAt(2), the sequence write, flush, write
// stops at the second write: its k is 2, while its n among writes is 1.
bool MemoryFileIo::Step(bool isWrite) {
    uint64_t k = ops_++;
    uint64_t n = isWrite ? writes_++ : flushes_++;
    if (crashed_ || k == crashAt_) {
        crashed_ = true;
        return false;
    }
    // With failWriteAt_ at 3 and failPersistent_ set, writes 0 to 2 succeed and all from 3 on
    // fail.
    if (isWrite) return !(n == failWriteAt_ || (failPersistent_ && n > failWriteAt_));
    return n != failFlushAt_;
}

void MemoryFileIo::ApplyTo(std::vector<uint8_t>& image, const Pending& p) {
    if (p.truncate) {
        image.resize(static_cast<size_t>(p.offset));
        return;
    }
    size_t end = static_cast<size_t>(p.offset) + p.data.size();
    // A write beyond the end fills the gap with zeros: 4 bytes at offset 10 of a 6-byte image give
    // 14 bytes, of which 6 to 9 are zero.
    if (image.size() < end) image.resize(end, 0);
    std::memcpy(image.data() + p.offset, p.data.data(), p.data.size());
}

bool MemoryFileIo::Read(uint64_t offset, void* data, size_t len, size_t* got) {
    *got = 0;
    if (crashed_) return false;
    if (offset >= cached_.size()) return true;
    *got = std::min<size_t>(len, cached_.size() - static_cast<size_t>(offset));
    std::memcpy(data, cached_.data() + offset, *got);
    return true;
}

bool MemoryFileIo::Write(uint64_t offset, const void* data, size_t len) {
    if (!Step(true)) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    pending_.push_back({offset, std::vector<uint8_t>(p, p + len), false});
    ApplyTo(cached_, pending_.back());
    return true;
}

bool MemoryFileIo::Truncate(uint64_t size) {
    if (!Step(true)) return false;
    pending_.push_back({size, {}, true});
    ApplyTo(cached_, pending_.back());
    return true;
}

bool MemoryFileIo::Size(uint64_t* size) {
    if (crashed_) return false;
    *size = cached_.size();
    return true;
}

bool MemoryFileIo::Flush() {
    // A failed flush returns before the list is touched, so its writes stay pending and a later
    // flush can still make them durable.
    if (!Step(false)) return false;
    for (const auto& p : pending_) ApplyTo(durable_, p);
    pending_.clear();
    return true;
}

std::vector<uint8_t> MemoryFileIo::ImageAfterCrash(Loss loss, std::mt19937& rng) const {
    std::vector<uint8_t> image = durable_;
    switch (loss) {
    case Loss::DropPending: break;
    case Loss::ApplyPending:
        for (const auto& p : pending_) ApplyTo(image, p);
        break;
    case Loss::RandomSubset:
        for (const auto& p : pending_)
            if (rng() & 1) ApplyTo(image, p);
        break;
    case Loss::TornWrite: {
        // The writes before one reach the disk; that one only in part, the
        // rest of its range holding garbage; the later ones not at all.
        if (pending_.empty()) break;
        size_t torn = rng() % pending_.size();
        for (size_t i = 0; i < torn; ++i) ApplyTo(image, pending_[i]);
        Pending p = pending_[torn];
        if (!p.truncate && !p.data.empty()) {
            // keep is at most size - 1, so at least the last byte is overwritten with a random
            // one. A truncate has no data to tear and is applied whole.
            size_t keep = rng() % p.data.size();
            for (size_t i = keep; i < p.data.size(); ++i) p.data[i] = static_cast<uint8_t>(rng());
        }
        ApplyTo(image, p);
        break;
    }
    }
    return image;
}

}  // namespace pbcore
