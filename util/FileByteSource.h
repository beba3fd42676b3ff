// A file's bytes as the import reads them, for the editor's import and
// nvpb: block by block, with the system's error code of a failed open or
// read kept for the message that names it.
#pragma once

#include <windows.h>

#include "transfer/core/RecordReader.h"
#include "util/CNvString.h"
#include "util/Handles.h"

class FileByteSource : public textcore::ByteSource {
public:
    // Opens the file for reading. A file still open for writing in the
    // program that made it (a spreadsheet keeps its file open) is read all
    // the same: the import only reads.
    explicit FileByteSource(const CNvString& path);
    // Reads from a handle the caller keeps (standard input).
    explicit FileByteSource(HANDLE borrowed) : m_file(borrowed) {}
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    bool IsOpen() const { return m_file && m_file != INVALID_HANDLE_VALUE; }
    // Why the open or the last read failed; 0 when none did.
    DWORD Error() const { return m_error; }
    bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override;

private:
    UniqueHandle m_owned;
    HANDLE m_file = nullptr;
    DWORD m_error = 0;
};
