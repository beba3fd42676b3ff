// FileIo on a Win32 file handle: positioned reads and writes, FlushFileBuffers,
// and the book lock as a LockFileEx byte-range lock on the lock byte.
#pragma once

#include <windows.h>

#include "../core/FileIo.h"

class Win32FileIo final : public pbcore::FileIo {
public:
    explicit Win32FileIo(HANDLE file) : file_(file) {}
    bool Read(uint64_t offset, void* data, size_t len, size_t* got) override;
    bool Write(uint64_t offset, const void* data, size_t len) override;
    bool Size(uint64_t* size) override;
    bool Truncate(uint64_t size) override;
    bool Flush() override;
    bool Lock(pbcore::LockMode mode) override;
    void Unlock() override;

private:
    HANDLE file_;
};
