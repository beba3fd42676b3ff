// SafeReplaceFile: writes a file as one step, for the editor's export and
// nvpb. The bytes go to a new file beside the target, are flushed, and the
// new file is then renamed over the target: a failure at any point leaves an
// existing target as it was and removes the new file, so a full disk or a
// lost network never leaves half an export under the target's name.
//
// A virus scanner (or an indexer) opens a file just written to look at it,
// and a rename over a file it holds fails with a sharing violation until it
// lets go: the rename is tried again a bounded number of times before the
// failure is reported.
#pragma once

#include <windows.h>

#include <cstddef>

#include "util/CNvString.h"
#include "util/Handles.h"

class SafeReplaceFile {
public:
    // What stands at a target before it is replaced, for the question the
    // user is asked first.
    enum class Target { kNone, kWritable, kReadOnly };
    static Target Look(const CNvString& target);

    explicit SafeReplaceFile(const CNvString& target);
    // A file that was not committed is removed.
    ~SafeReplaceFile();
    SafeReplaceFile(const SafeReplaceFile&) = delete;
    SafeReplaceFile& operator=(const SafeReplaceFile&) = delete;

    // Makes the new file beside the target; false when it cannot be made.
    bool Open();
    // False once any write failed; later writes are ignored.
    bool Write(const void* bytes, std::size_t size);
    // Flushes the new file and renames it over the target; false when
    // anything failed since Open (the target is then unchanged).
    bool Commit();
    // The system's error code of the first failure, 0 when none.
    DWORD Error() const { return m_error; }

    // How often a rename held up by another program is tried, and the wait
    // before the first retry (each retry waits one step longer): about 1.4
    // seconds in all, longer than a scanner's look, short enough for a user.
    static constexpr int kRenameTries = 10;
    static constexpr DWORD kRetryWaitMs = 25;

private:
    bool Fail(DWORD error);
    bool Rename();

    CNvString m_target;
    CNvString m_temporary;
    UniqueHandle m_file;
    DWORD m_error = 0;
    bool m_committed = false;
};

// Save As: a copy of the whole file over the target (made or replaced).
// False with the system's reason in GetLastError.
bool CopyWholeFile(const CNvString& source, const CNvString& target);
