#include "util/SafeReplaceFile.h"

#include <algorithm>

namespace {

bool IsReadOnly(const CNvString& path) {
    const DWORD attributes = GetFileAttributesW(path.GetLpcwstr());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Another program holds the file for a moment: worth another try. A denied
// access is one too (a scanner's open can show as one), unless the target
// is read-only, which no wait mends.
bool IsPassing(DWORD error, const CNvString& target) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
    return error == ERROR_ACCESS_DENIED && !IsReadOnly(target);
}

}  // namespace

SafeReplaceFile::SafeReplaceFile(const CNvString& target) : m_target(target) {}

SafeReplaceFile::~SafeReplaceFile() {
    m_file.reset();
    if (!m_committed && !m_temporary.IsEmpty()) DeleteFileW(m_temporary.GetLpcwstr());
}

bool SafeReplaceFile::Fail(DWORD error) {
    if (!m_error) m_error = error ? error : ERROR_WRITE_FAULT;
    return false;
}

bool SafeReplaceFile::Open() {
    const int slash = std::max(m_target.ReverseFind(L'\\'), m_target.ReverseFind(L'/'));
    const CNvString folder = slash >= 0 ? m_target.Left(slash + 1) : CNvString(L".");
    wchar_t temporary[MAX_PATH] = {};
    if (!GetTempFileNameW(folder.GetLpcwstr(), L"nvx", 0, temporary)) return Fail(GetLastError());
    m_temporary = temporary;
    m_file.reset(CreateFileW(temporary, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file) return Fail(GetLastError());
    return true;
}

bool SafeReplaceFile::Write(const void* bytes, std::size_t size) {
    if (m_error || !m_file) return Fail(m_error);
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(m_file.get(), at, chunk, &written, nullptr) || written == 0) return Fail(GetLastError());
        at += written;
        size -= written;
    }
    return true;
}

bool SafeReplaceFile::Rename() {
    // A read-only file is the user's word that it stays as it is; not every
    // system's rename keeps to that, so it is asked first.
    if (IsReadOnly(m_target)) return Fail(ERROR_ACCESS_DENIED);
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(m_temporary.GetLpcwstr(), m_target.GetLpcwstr(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if (attempt >= kRenameTries || !IsPassing(error, m_target)) return Fail(error);
        Sleep(kRetryWaitMs * static_cast<DWORD>(attempt));
    }
}

// The order of the durable steps: every byte, the flush, the handle closed,
// then the rename. Only a flushed file may take the target's name.
bool SafeReplaceFile::Commit() {
    if (m_error || !m_file) return Fail(m_error);
    if (!FlushFileBuffers(m_file.get())) return Fail(GetLastError());
    m_file.reset();
    if (!Rename()) return false;
    m_committed = true;
    return true;
}

bool CopyWholeFile(const CNvString& source, const CNvString& target) {
    return CopyFileW(source.GetLpcwstr(), target.GetLpcwstr(), FALSE) != 0;
}

SafeReplaceFile::Target SafeReplaceFile::Look(const CNvString& target) {
    UniqueHandle existing(CreateFileW(target, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!existing) return Target::kNone;
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(existing.get(), &info);
    return info.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? Target::kReadOnly : Target::kWritable;
}
