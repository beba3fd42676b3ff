#include "util/FileByteSource.h"

#include <algorithm>

FileByteSource::FileByteSource(const CNvString& path)
    : m_owned(CreateFileW(path.GetLpcwstr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (m_owned)
        m_file = m_owned.get();
    else
        m_error = GetLastError();
}

bool FileByteSource::Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) {
    got = 0;
    if (!IsOpen()) return false;
    DWORD read = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(capacity, 1 << 30));
    if (!ReadFile(m_file, buffer, chunk, &read, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE && m_pipeEndIsEnd) return true;
        m_error = error ? error : ERROR_READ_FAULT;
        return false;
    }
    got = read;
    return true;
}

bool ReadFileStart(const CNvString& path, std::size_t limit, std::vector<unsigned char>* bytes, bool* whole) {
    FileByteSource file(path);
    if (!file.IsOpen()) return false;
    bytes->resize(limit);
    std::size_t got = 0;
    if (!file.Read(bytes->data(), bytes->size(), got)) return false;
    bytes->resize(got);
    unsigned char next = 0;
    std::size_t more = 0;
    *whole = file.Read(&next, 1, more) && more == 0;
    return true;
}
