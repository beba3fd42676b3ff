/*
 * Implements a string value over one std::wstring, with null pointers mostly treated as empty text
 * and positions clamped instead of trusted. Conversions to and from code pages, like formatting,
 * first measure the result and then fill a buffer of that size. GetBuffer and GetBufferSetLength
 * open the text for direct writing, and ReleaseBuffer has to follow before the length means
 * anything again.
 */
#include "CNvString.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace {

bool IsSpace(wchar_t ch) {
    return std::iswspace(static_cast<wint_t>(ch)) != 0;
}

// Limits count to the range 0 to available; available itself must not be negative.
int ClampCount(int count, int available) {
    return count < 0 ? 0 : (count > available ? available : count);
}

}  // namespace

CNvString::CNvString(const wchar_t* text) {
    if (text) m_text = text;
}

CNvString::CNvString(const wchar_t* text, int length) {
    if (text && length > 0) {
        // Stops at a zero or after length units, whichever comes first, so the source needs no
        // terminator if it holds length units.
        int n = 0;
        while (n < length && text[n]) ++n;
        m_text.assign(text, static_cast<size_t>(n));
    }
}

CNvString::CNvString(wchar_t ch) : m_text(1, ch) {}

CNvString::CNvString(const char* narrow) {
    if (narrow) *this = FromMultiByte(narrow, static_cast<int>(strlen(narrow)), CP_ACP);
}

CNvString::CNvString(const std::wstring& text) : m_text(text) {}

CNvString CNvString::FromMultiByte(const char* bytes, int length, UINT codePage) {
    CNvString result;
    if (!bytes || length <= 0) return result;
    // The first call only measures. Because the byte count is passed explicitly, no terminator is
    // counted or added, and a zero byte inside the input is converted like any other.
    int needed = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
    if (needed <= 0) return result;
    result.m_text.resize(static_cast<size_t>(needed));
    int written = MultiByteToWideChar(codePage, 0, bytes, length, &result.m_text[0], needed);
    result.m_text.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return result;
}

CNvString& CNvString::operator=(const wchar_t* text) {
    if (text)
        m_text = text;
    else
        m_text.clear();
    return *this;
}

CNvString& CNvString::operator=(const char* narrow) {
    // A null pointer gives an empty temporary, so assigning null clears the string.
    return *this = CNvString(narrow);
}

CNvString& CNvString::operator=(wchar_t ch) {
    m_text.assign(1, ch);
    return *this;
}

CNvString& CNvString::operator+=(const CNvString& other) {
    m_text += other.m_text;
    return *this;
}

CNvString& CNvString::operator+=(const wchar_t* text) {
    if (text) m_text += text;
    return *this;
}

CNvString& CNvString::operator+=(wchar_t ch) {
    m_text += ch;
    return *this;
}

CNvString operator+(const CNvString& a, const CNvString& b) {
    CNvString r(a);
    r += b;
    return r;
}
CNvString operator+(const CNvString& a, const wchar_t* b) {
    CNvString r(a);
    r += b;
    return r;
}
CNvString operator+(const wchar_t* a, const CNvString& b) {
    CNvString r(a);
    r += b;
    return r;
}
CNvString operator+(const CNvString& a, wchar_t b) {
    CNvString r(a);
    r += b;
    return r;
}
CNvString operator+(wchar_t a, const CNvString& b) {
    CNvString r(a);
    r += b;
    return r;
}

wchar_t CNvString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) return L'\0';
    return m_text[static_cast<size_t>(index)];
}

int CNvString::IsBlank() const {
    return std::all_of(m_text.begin(), m_text.end(), IsSpace) ? 1 : 0;
}

CNvString CNvString::Left(int count) const {
    return CNvString(m_text.substr(0, static_cast<size_t>(ClampCount(count, GetLength()))));
}

CNvString CNvString::Right(int count) const {
    int n = ClampCount(count, GetLength());
    return CNvString(m_text.substr(static_cast<size_t>(GetLength() - n)));
}

CNvString CNvString::Mid(int start) const {
    // The full length is more than can remain after start, and the other overload cuts it down.
    return Mid(start, GetLength());
}

CNvString CNvString::Mid(int start, int count) const {
    int from = ClampCount(start, GetLength());
    // Since from is at most the length, the space left is never negative. Mid(3, 10) of "hello"
    // starts at 3 and takes 2 units, "lo".
    int n = ClampCount(count, GetLength() - from);
    return CNvString(m_text.substr(static_cast<size_t>(from), static_cast<size_t>(n)));
}

int CNvString::Find(wchar_t ch, int start) const {
    if (start < 0) start = 0;
    if (start >= GetLength()) return -1;
    size_t pos = m_text.find(ch, static_cast<size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CNvString::Find(const wchar_t* text, int start) const {
    if (!text) return -1;
    if (start < 0) start = 0;
    // Unlike the search for a character, a start equal to the length is allowed, because an empty
    // text is found there.
    if (start > GetLength()) return -1;
    size_t pos = m_text.find(text, static_cast<size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CNvString::ReverseFind(wchar_t ch) const {
    size_t pos = m_text.rfind(ch);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CNvString::Compare(const wchar_t* text) const {
    return m_text.compare(text ? text : L"");
}

int CNvString::CompareNoCase(const wchar_t* text) const {
    // Case-fold both sides with the system's tables, then compare code
    // units, so the result is an order (not only equality) that does not
    // depend on the user's locale.
    CNvString a(*this), b(text);
    a.MakeLower();
    b.MakeLower();
    return a.m_text.compare(b.m_text);
}

CNvString& CNvString::MakeLower() {
    if (!m_text.empty()) CharLowerBuffW(&m_text[0], static_cast<DWORD>(m_text.size()));
    return *this;
}

CNvString& CNvString::MakeUpper() {
    if (!m_text.empty()) CharUpperBuffW(&m_text[0], static_cast<DWORD>(m_text.size()));
    return *this;
}

int CNvString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    if (!oldText || !*oldText) return 0;
    const std::wstring from(oldText), to(newText ? newText : L"");
    int count = 0;
    size_t pos = 0;
    while ((pos = m_text.find(from, pos)) != std::wstring::npos) {
        m_text.replace(pos, from.size(), to);
        // Going on behind the inserted text also means that a match formed by joining the two
        // sides is left alone: removing "ab" from "aabb" leaves "ab" and counts 1.
        pos += to.size();  // never rescans the replacement
        ++count;
    }
    return count;
}

int CNvString::Replace(wchar_t oldCh, wchar_t newCh) {
    int count = 0;
    for (wchar_t& c : m_text) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

int CNvString::Remove(wchar_t ch) {
    size_t before = m_text.size();
    // std::remove only moves the kept characters to the front; erase then cuts off the leftover
    // tail.
    m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
    return static_cast<int>(before - m_text.size());
}

CNvString& CNvString::TrimLeft() {
    auto it = std::find_if_not(m_text.begin(), m_text.end(), IsSpace);
    m_text.erase(m_text.begin(), it);
    return *this;
}

CNvString& CNvString::TrimLeft(wchar_t ch) {
    size_t pos = m_text.find_first_not_of(ch);
    m_text.erase(0, pos == std::wstring::npos ? m_text.size() : pos);
    return *this;
}

CNvString& CNvString::TrimRight() {
    auto it = std::find_if_not(m_text.rbegin(), m_text.rend(), IsSpace);
    // The base of the reverse iterator is the position just after the last character to keep. For
    // text of white space alone it is the beginning, so everything goes.
    m_text.erase(it.base(), m_text.end());
    return *this;
}

CNvString& CNvString::TrimRight(wchar_t ch) {
    size_t pos = m_text.find_last_not_of(ch);
    // With "ab--" and '-', the last other character is at 1 and the cut starts at 2.
    m_text.erase(pos == std::wstring::npos ? 0 : pos + 1);
    return *this;
}

CNvString& CNvString::Trim() {
    TrimRight();
    return TrimLeft();
}

void CNvString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CNvString::FormatV(const wchar_t* format, va_list args) {
    // The old text is dropped before the arguments are read, so no argument may point into this
    // string.
    m_text.clear();
    if (!format) return;
    // The C runtime's own wide functions follow the Windows conventions
    // (%s is a wide string in a wide format), unlike the ISO ones MinGW
    // may substitute. Measure first, then write into a buffer of exactly
    // that size, so no argument can overrun it.
    va_list measure;
    // Reading a va_list uses it up, so measuring runs on a copy and args stays fresh for the
    // writing pass.
    va_copy(measure, args);
    int needed = _vscwprintf(format, measure);
    va_end(measure);
    if (needed <= 0) return;
    // The extra unit holds the terminator and is cut off again before the swap. On an early return
    // the string stays empty.
    std::wstring buffer(static_cast<size_t>(needed) + 1, L'\0');
    int written = _vsnwprintf(&buffer[0], buffer.size(), format, args);
    if (written < 0) return;
    buffer.resize(static_cast<size_t>(std::min(written, needed)));
    m_text.swap(buffer);
}

CNvString CNvString::Formatted(const wchar_t* format, ...) {
    CNvString result;
    va_list args;
    va_start(args, format);
    result.FormatV(format, args);
    va_end(args);
    return result;
}

wchar_t* CNvString::GetBuffer(int minLength) {
    // The extra terminator slot lets callers write minLength units and a
    // zero, as Win32 buffer APIs do.
    size_t keep = m_text.size();
    size_t room = static_cast<size_t>(std::max(minLength, 0));
    // The string's own size covers all the room handed out: GetBuffer(10) on "abc" makes it 11
    // units. Until ReleaseBuffer is called, GetLength reports that size and not the text's.
    m_text.resize(std::max(keep, room) + 1, L'\0');
    return &m_text[0];
}

wchar_t* CNvString::GetBufferSetLength(int length) {
    size_t n = static_cast<size_t>(std::max(length, 0));
    m_text.resize(n + 1, L'\0');
    // When a longer text is cut down, this slot still holds one of its characters: "abcdef" with
    // length 3 keeps "abcd" until the 'd' is overwritten.
    m_text[n] = L'\0';
    return &m_text[0];
}

void CNvString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        size_t end = m_text.find(L'\0');
        // Without a zero in the buffer the size is left as it is.
        if (end != std::wstring::npos) m_text.resize(end);
    } else {
        m_text.resize(std::min(static_cast<size_t>(newLength), m_text.size()));
    }
}

int CNvString::GetWindowTextW(HWND window) {
    m_text.clear();
    if (!window) return 0;
    int length = GetWindowTextLengthW(window);
    if (length <= 0) return 0;
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    // The leading :: selects the Win32 function, as the plain name would find this method. The
    // number of units copied, not the length announced before, sets the final size, since the
    // announced one may be larger.
    int got = ::GetWindowTextW(window, &buffer[0], length + 1);
    buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    m_text.swap(buffer);
    return GetLength();
}

BOOL CNvString::SetWindowTextW(HWND window) const {
    return ::SetWindowTextW(window, m_text.c_str());
}

int CNvString::GetAsMultiByte(char* buffer, int bufferSize, UINT codePage) const {
    if (!buffer || bufferSize <= 0) return 0;
    // Terminating at once makes every later return leave a valid string in the buffer.
    buffer[0] = '\0';
    if (m_text.empty()) return 0;
    int length = static_cast<int>(m_text.size());
    int whole = WideCharToMultiByte(codePage, 0, m_text.data(), length, nullptr, 0, nullptr, nullptr);
    // Strictly less, so that one byte remains for the terminator, which the conversion itself does
    // not write when given an explicit length.
    if (whole > 0 && whole < bufferSize) {
        int n = WideCharToMultiByte(codePage, 0, m_text.data(), length, buffer, whole, nullptr, nullptr);
        buffer[n > 0 ? n : 0] = '\0';
        return n > 0 ? n : 0;
    }
    // Too long: convert whole characters one at a time until the next would
    // not fit, so the cut never splits a double-byte character or a
    // surrogate pair.
    int used = 0;
    size_t i = 0;
    // For "aéé" in UTF-8 and a buffer of 4 bytes, "a" takes 1 and the first "é" brings used to 3.
    // The second would need 5 with only 3 available, so the result is "aé" and a zero.
    while (i < m_text.size()) {
        size_t units =
            (IS_HIGH_SURROGATE(m_text[i]) && i + 1 < m_text.size() && IS_LOW_SURROGATE(m_text[i + 1])) ? 2 : 1;
        char piece[8];
        int n = WideCharToMultiByte(codePage, 0, m_text.data() + i, static_cast<int>(units), piece, sizeof piece,
                                    nullptr, nullptr);
        if (n <= 0 || used + n > bufferSize - 1) break;
        memcpy(buffer + used, piece, static_cast<size_t>(n));
        used += n;
        i += units;
    }
    buffer[used] = '\0';
    return used;
}

std::vector<char> CNvString::GetAsMultiByte(UINT codePage) const {
    std::vector<char> out;
    if (m_text.empty()) return out;
    int length = static_cast<int>(m_text.size());
    // Measures first, as the buffer form does; a failed conversion gives an empty vector.
    int needed = WideCharToMultiByte(codePage, 0, m_text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return out;
    out.resize(static_cast<size_t>(needed));
    int written = WideCharToMultiByte(codePage, 0, m_text.data(), length, out.data(), needed, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}
