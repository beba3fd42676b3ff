/*
 * Keeps bytes in one vector and copies UTF-16 text in and out of it as raw code units. A pointer
 * from getLpbyte must not be used after a call that changes the contents, since the vector may
 * have moved its storage.
 */
#include "ByteBuffer.h"

#include <cstring>

void ByteBuffer::append(const CNvString& text) {
    // The length counts code units, so it is scaled to bytes.
    append(text.GetLpcwstr(), static_cast<size_t>(text.GetLength()) * sizeof(wchar_t));
}

void ByteBuffer::append(const void* bytes, size_t length) {
    if (!bytes || length == 0) return;
    const BYTE* p = static_cast<const BYTE*>(bytes);
    m_bytes.insert(m_bytes.end(), p, p + length);
}

void ByteBuffer::appendNullChar() {
    m_bytes.push_back(0);
    m_bytes.push_back(0);
}

BYTE* ByteBuffer::getLpbyte() {
    return m_bytes.empty() ? nullptr : m_bytes.data();
}

const BYTE* ByteBuffer::getLpbyte() const {
    return m_bytes.empty() ? nullptr : m_bytes.data();
}

void ByteBuffer::setWithLpbyte(const BYTE* bytes, DWORD length) {
    if (!bytes || length == 0) {
        m_bytes.clear();
        return;
    }
    // A copy first: the source may point into this very buffer.
    std::vector<BYTE> copy(bytes, bytes + length);
    m_bytes.swap(copy);
}

DWORD ByteBuffer::getDword() const {
    return static_cast<DWORD>(m_bytes.size());
}

CNvString ByteBuffer::getAsStringValue() const {
    // The division drops an incomplete unit: 7 bytes give 3 units of two bytes.
    size_t units = m_bytes.size() / sizeof(wchar_t);
    std::wstring text(units, L'\0');
    if (units) memcpy(&text[0], m_bytes.data(), units * sizeof(wchar_t));
    size_t end = text.find(L'\0');
    if (end != std::wstring::npos) text.resize(end);
    return CNvString(text);
}
