/*
 * Moves bytes between memory and a book file at offsets the caller gives, and takes the lock that
 * orders changes among editors. Read, Write and the lock calls build an OVERLAPPED through At, so
 * none of them depends on the handle's file pointer. The handle is only borrowed: nothing here
 * closes it.
 */
#include "Win32FileIo.h"

#include "../core/BookFormat.h"

namespace {

// Splits the 64-bit offset into halves: 0x100000010 gives OffsetHigh 1 and Offset 0x10.
OVERLAPPED At(uint64_t offset) {
    OVERLAPPED ov = {};
    ov.Offset = static_cast<DWORD>(offset);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

constexpr DWORD kChunk = 1u << 30;

}  // namespace

bool Win32FileIo::Read(uint64_t offset, void* data, size_t len, size_t* got) {
    *got = 0;
    char* p = static_cast<char*>(data);
    while (*got < len) {
        OVERLAPPED ov = At(offset + *got);
        DWORD want = static_cast<DWORD>(len - *got < kChunk ? len - *got : kChunk);
        DWORD n = 0;
        // Reaching the end counts as success with *got below len, so callers must compare the two.
        if (!ReadFile(file_, p + *got, want, &n, &ov)) return GetLastError() == ERROR_HANDLE_EOF;
        if (n == 0) break;
        *got += n;
    }
    return true;
}

bool Win32FileIo::Write(uint64_t offset, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < len) {
        OVERLAPPED ov = At(offset + done);
        DWORD want = static_cast<DWORD>(len - done < kChunk ? len - done : kChunk);
        DWORD n = 0;
        // A write that moves no bytes counts as failure; otherwise the loop would never end.
        if (!WriteFile(file_, p + done, want, &n, &ov) || n == 0) return false;
        done += n;
    }
    return true;
}

bool Win32FileIo::Size(uint64_t* size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(file_, &li)) return false;
    *size = static_cast<uint64_t>(li.QuadPart);
    return true;
}

bool Win32FileIo::Truncate(uint64_t size) {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts or extends at the file pointer, so the pointer has to move first.
    return SetFilePointerEx(file_, li, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
}

bool Win32FileIo::Flush() {
    return FlushFileBuffers(file_) != FALSE;
}

bool Win32FileIo::Lock(pbcore::LockMode mode) {
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    if (mode == pbcore::LockMode::Exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
    // Up to about two seconds of waiting for another editor's change.
    for (int attempt = 0; attempt < 400; ++attempt) {
        OVERLAPPED ov = At(pbcore::kLockOffset);
        if (LockFileEx(file_, flags, 0, 1, 0, &ov)) return true;
        DWORD err = GetLastError();
        if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) return false;
        Sleep(5);
    }
    return false;
}

void Win32FileIo::Unlock() {
    // Must name the same single byte that Lock took.
    OVERLAPPED ov = At(pbcore::kLockOffset);
    UnlockFileEx(file_, 0, 1, 0, &ov);
}
