// ByteBuffer: a growable vector of bytes, used for encoded text (file
// contents, UTF-16 filter lists for the file dialogs) and engine buffers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "CNvString.h"

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer& other) = default;
    ByteBuffer& operator=(const ByteBuffer& other) = default;

    // Appends the string's UTF-16 code units, without a terminator.
    void append(const CNvString& text);
    // Appends raw bytes.
    void append(const void* bytes, size_t length);
    // Appends one UTF-16 zero (two zero bytes).
    void appendNullChar();

    // Start of the bytes; null while the buffer is empty.
    BYTE* getLpbyte();
    const BYTE* getLpbyte() const;
    // Replaces the contents with a copy of length bytes (null with 0 empties).
    void setWithLpbyte(const BYTE* bytes, DWORD length);
    // Number of bytes held.
    DWORD getDword() const;
    // The bytes read as UTF-16 text, up to the first zero unit or the end;
    // an odd last byte is ignored.
    CNvString getAsStringValue() const;

    size_t size() const { return m_bytes.size(); }
    void resize(size_t length) { m_bytes.resize(length); }
    bool empty() const { return m_bytes.empty(); }
    void clear() { m_bytes.clear(); }

private:
    std::vector<BYTE> m_bytes;
};
