// A file's bytes as the import reads them, for the editor's import and
// nvpb: block by block, with the system's error code of a failed open or
// read kept for the message that names it.
#pragma once

#include <windows.h>

#include "transfer/core/RecordReader.h"
#include "util/CNvString.h"
#include "util/Handles.h"

#include <vector>

// The first bytes of a file, at most limit of them, for the import's
// proposal; *whole tells whether nothing follows them. False when the file
// cannot be opened or read.
bool ReadFileStart(const CNvString& path, std::size_t limit, std::vector<unsigned char>* bytes, bool* whole);

class FileByteSource : public textcore::ByteSource {
public:
    // Opens the file for reading. A file still open for writing in the
    // program that made it (a spreadsheet keeps its file open) is read all
    // the same: the import only reads.
    explicit FileByteSource(const CNvString& path);
    // Reads from a handle the caller keeps (standard input), where a pipe
    // whose writer has finished is the end of the data. A named file that
    // breaks off is a read error: its other side went away in the middle.
    explicit FileByteSource(HANDLE borrowed) : m_file(borrowed), m_pipeEndIsEnd(true) {}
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
    bool m_pipeEndIsEnd = false;
};
