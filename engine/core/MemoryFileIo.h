// An in-memory disk for tests and the fuzzer: it keeps what a real disk would
// hold after a power loss (the durable image) apart from what the process
// sees (the cached image), and fails or crashes at a chosen operation.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "FileIo.h"

namespace pbcore {

class MemoryFileIo final : public FileIo {
public:
    MemoryFileIo() = default;
    explicit MemoryFileIo(std::vector<uint8_t> image) : durable_(image), cached_(std::move(image)) {}

    bool Read(uint64_t offset, void* data, size_t len, size_t* got) override;
    bool Write(uint64_t offset, const void* data, size_t len) override;
    bool Size(uint64_t* size) override;
    bool Truncate(uint64_t size) override;
    bool Flush() override;
    bool Lock(LockMode) override { return !lockBusy_; }
    void Unlock() override {}

    // Writes and flushes so far (a truncate counts as a write).
    uint64_t Operations() const { return ops_; }
    uint64_t Writes() const { return writes_; }
    uint64_t Flushes() const { return flushes_; }
    // Crash at operation k (0-based, counting writes and flushes from
    // construction): that operation and every later one fail, as if the
    // process had died there.
    void CrashAt(uint64_t k) { crashAt_ = k; }
    // Fail write k (0-based count of writes); with persistent, every later
    // write too, as on a full disk.
    void FailWriteAt(uint64_t k, bool persistent) {
        failWriteAt_ = k;
        failPersistent_ = persistent;
    }
    // Fail flush k once (0-based count of flushes).
    void FailFlushAt(uint64_t k) { failFlushAt_ = k; }
    void SetLockBusy(bool busy) { lockBusy_ = busy; }
    bool Crashed() const { return crashed_; }

    // What the file holds after the crash, by what became of the writes not
    // yet flushed.
    enum class Loss { DropPending, ApplyPending, RandomSubset, TornWrite };
    std::vector<uint8_t> ImageAfterCrash(Loss loss, std::mt19937& rng) const;
    const std::vector<uint8_t>& Cached() const { return cached_; }

private:
    struct Pending {
        uint64_t offset;
        std::vector<uint8_t> data;
        bool truncate;  // a truncate to offset
    };
    bool Step(bool isWrite);
    static void ApplyTo(std::vector<uint8_t>& image, const Pending& p);

    std::vector<uint8_t> durable_;
    std::vector<uint8_t> cached_;
    std::vector<Pending> pending_;
    uint64_t ops_ = 0;
    uint64_t writes_ = 0;
    uint64_t flushes_ = 0;
    uint64_t crashAt_ = UINT64_MAX;
    uint64_t failWriteAt_ = UINT64_MAX;
    uint64_t failFlushAt_ = UINT64_MAX;
    bool failPersistent_ = false;
    bool crashed_ = false;
    bool lockBusy_ = false;
};

}  // namespace pbcore
