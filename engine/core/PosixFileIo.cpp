/*
 * Turns positioned reads and writes on one descriptor into the complete transfers FileIo promises,
 * by looping over short counts and interrupted calls. The descriptor's own file position plays no
 * part. The lock is polled rather than waited for in the kernel, which is what bounds the wait.
 * The descriptor is not closed here; that stays with whoever opened it.
 */
#include "PosixFileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "BookFormat.h"

namespace pbcore {

bool PosixFileIo::Read(uint64_t offset, void* data, size_t len, size_t* got) {
    *got = 0;
    char* p = static_cast<char*>(data);
    while (*got < len) {
        ssize_t n = pread(fd_, p + *got, len - *got, static_cast<off_t>(offset + *got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // Zero bytes means the end of the file: the call succeeds and *got tells how much there
        // was.
        if (n == 0) break;
        *got += static_cast<size_t>(n);
    }
    return true;
}

bool PosixFileIo::Write(uint64_t offset, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < len) {
        ssize_t n = pwrite(fd_, p + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since retrying without progress could loop forever. Bytes
        // written by earlier rounds stay in the file.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool PosixFileIo::Size(uint64_t* size) {
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool PosixFileIo::Truncate(uint64_t size) {
    return ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool PosixFileIo::Flush() {
    return fdatasync(fd_) == 0;
}

bool PosixFileIo::Lock(LockMode mode) {
    // The zeroed struct matters: open-file-description locks require l_pid to be 0.
    struct flock fl = {};
    fl.l_type = mode == LockMode::Exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kLockOffset);
    fl.l_len = 1;
    // Up to about two seconds of waiting for another editor's change.
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
        // Only a conflicting lock or a signal is worth another try; an error such as a bad
        // descriptor would not go away by waiting.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
        struct timespec ts = {0, 5 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    return false;
}

void PosixFileIo::Unlock() {
    struct flock fl = {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kLockOffset);
    fl.l_len = 1;
    fcntl(fd_, F_OFD_SETLK, &fl);
}

}  // namespace pbcore
