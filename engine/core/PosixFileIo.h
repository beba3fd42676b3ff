// FileIo on a POSIX file descriptor, for the native tools, tests and
// benchmark. The book lock is an open-file-description lock on the lock
// byte, so two descriptors in one process exclude each other as two
// processes do.
#pragma once

#include "FileIo.h"

namespace pbcore {

class PosixFileIo final : public FileIo {
public:
    explicit PosixFileIo(int fd) : fd_(fd) {}
    bool Read(uint64_t offset, void* data, size_t len, size_t* got) override;
    bool Write(uint64_t offset, const void* data, size_t len) override;
    bool Size(uint64_t* size) override;
    bool Truncate(uint64_t size) override;
    bool Flush() override;
    bool Lock(LockMode mode) override;
    void Unlock() override;

private:
    int fd_;
};

}  // namespace pbcore
