// CNvString: the program's UTF-16 string value.
//
// A small value class over std::wstring with the operations the windows,
// the model and the storage layer use. Indices and lengths are in UTF-16
// code units. Narrow text (char) is converted with a Windows code page, by
// default the system ANSI code page (CP_ACP), in both directions.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>
#include <vector>

class CNvString {
public:
    CNvString() = default;
    CNvString(const CNvString& other) = default;
    CNvString(CNvString&& other) noexcept = default;
    CNvString(const wchar_t* text);              // null is an empty string
    CNvString(const wchar_t* text, int length);  // at most length units
    explicit CNvString(wchar_t ch);
    CNvString(const char* narrow);  // converted from CP_ACP; null is empty
    CNvString(const std::wstring& text);
    ~CNvString() = default;

    // Narrow bytes that need not be zero-terminated, from any code page
    // (CP_ACP, CP_UTF8, ...). Invalid sequences become U+FFFD or the code
    // page's default character, as MultiByteToWideChar decides.
    static CNvString FromMultiByte(const char* bytes, int length, UINT codePage = CP_ACP);

    CNvString& operator=(const CNvString& other) = default;
    CNvString& operator=(CNvString&& other) noexcept = default;
    CNvString& operator=(const wchar_t* text);
    CNvString& operator=(const char* narrow);
    CNvString& operator=(wchar_t ch);

    CNvString& operator+=(const CNvString& other);
    CNvString& operator+=(const wchar_t* text);
    CNvString& operator+=(wchar_t ch);

    friend CNvString operator+(const CNvString& a, const CNvString& b);
    friend CNvString operator+(const CNvString& a, const wchar_t* b);
    friend CNvString operator+(const wchar_t* a, const CNvString& b);
    friend CNvString operator+(const CNvString& a, wchar_t b);
    friend CNvString operator+(wchar_t a, const CNvString& b);

    // Exact (case-sensitive) comparisons, for containers and tests.
    friend bool operator==(const CNvString& a, const CNvString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CNvString& a, const CNvString& b) { return a.m_text != b.m_text; }
    friend bool operator<(const CNvString& a, const CNvString& b) { return a.m_text < b.m_text; }
    friend bool operator==(const CNvString& a, const wchar_t* b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CNvString& a, const wchar_t* b) { return a.Compare(b) != 0; }
    friend bool operator==(const wchar_t* a, const CNvString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const wchar_t* a, const CNvString& b) { return b.Compare(a) != 0; }

    // Zero-terminated text; valid until the string is next changed.
    operator const wchar_t*() const { return m_text.c_str(); }
    const wchar_t* GetLpcwstr() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }

    // Out-of-range indices give 0 rather than reading past the text.
    wchar_t operator[](int index) const { return GetAt(index); }
    wchar_t GetAt(int index) const;
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    // Nonzero when the string is empty or holds only white space.
    int IsBlank() const;
    void Empty() { m_text.clear(); }

    // Counts and starts are clamped to the text.
    CNvString Left(int count) const;
    CNvString Right(int count) const;
    CNvString Mid(int start) const;
    CNvString Mid(int start, int count) const;

    // Index of the first match at or after start, or -1.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* text, int start = 0) const;
    int ReverseFind(wchar_t ch) const;

    // 0 when equal, negative when this sorts first, positive otherwise.
    // CompareNoCase ignores case with the system's case tables (also beyond
    // ASCII) and then compares code units.
    int Compare(const wchar_t* text) const;
    int CompareNoCase(const wchar_t* text) const;

    CNvString& MakeLower();
    CNvString& MakeUpper();

    // Replaces every occurrence of oldText (non-empty) by newText; returns
    // the number of replacements.
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    int Replace(wchar_t oldCh, wchar_t newCh);
    // Removes every occurrence of ch; returns how many were removed.
    int Remove(wchar_t ch);

    CNvString& TrimLeft();             // white space
    CNvString& TrimLeft(wchar_t ch);   // every leading ch
    CNvString& TrimRight();            // white space
    CNvString& TrimRight(wchar_t ch);  // every trailing ch
    CNvString& Trim();                 // white space on both ends

    // printf-style formatting with the Windows wide conventions: %s and %c
    // take wide arguments (wchar_t* / wchar_t, so a CNvString must be passed
    // as GetLpcwstr()), %d %u %x %03d %3s and friends as usual. The result
    // has whatever length the arguments need.
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);
    static CNvString Formatted(const wchar_t* format, ...);

    // Direct access for APIs that write into a buffer. GetBuffer makes room
    // for at least minLength units plus a terminator and keeps the text;
    // GetBufferSetLength sets the length to exactly length units.
    // ReleaseBuffer(-1) takes the text up to the first zero, otherwise
    // exactly newLength units (clamped to the buffer).
    wchar_t* GetBuffer(int minLength);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    // Reads the window's whole text; returns its length.
    int GetWindowTextW(HWND window);
    BOOL SetWindowTextW(HWND window) const;

    // Narrow form in the given code page. The buffer form always
    // zero-terminates (when bufferSize > 0), cutting the text to fit without
    // splitting a double-byte character, and returns the number of bytes
    // written without the terminator. The vector form holds the converted
    // bytes only, without a terminator.
    int GetAsMultiByte(char* buffer, int bufferSize, UINT codePage = CP_ACP) const;
    std::vector<char> GetAsMultiByte(UINT codePage = CP_ACP) const;

private:
    std::wstring m_text;
};
