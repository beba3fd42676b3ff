// The storage core reaches its file only through this interface, so the same
// logic runs on a Win32 handle in the engine library, on a POSIX descriptor in
// the native tools, and on an in-memory disk that injects faults in tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pbcore {

enum class LockMode { Shared, Exclusive };

class FileIo {
public:
    virtual ~FileIo() = default;
    // Reads up to len bytes at offset; *got is less than len only at the end
    // of the file. False on an I/O error.
    virtual bool Read(uint64_t offset, void* data, size_t len, size_t* got) = 0;
    // Writes all len bytes at offset, extending the file when needed.
    virtual bool Write(uint64_t offset, const void* data, size_t len) = 0;
    virtual bool Size(uint64_t* size) = 0;
    virtual bool Truncate(uint64_t size) = 0;
    // Makes every earlier write durable.
    virtual bool Flush() = 0;
    // Takes the book lock, waiting a bounded time for other editors; false
    // when it stayed taken. Unlock releases it.
    virtual bool Lock(LockMode mode) = 0;
    virtual void Unlock() = 0;
};

// Holds the book lock for one scope.
class LockGuard {
public:
    LockGuard(FileIo& io, LockMode mode) : io_(io), locked_(io.Lock(mode)) {}
    ~LockGuard() {
        if (locked_) io_.Unlock();
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    bool Locked() const { return locked_; }

private:
    FileIo& io_;
    bool locked_;
};

}  // namespace pbcore
