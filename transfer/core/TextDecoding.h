// Turning the bytes of a delimited text file into UTF-16 text, block by
// block: a character split across two blocks is held back until the next.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace textcore {

// Undecided: a file whose start is plain ASCII, which reads the same in
// UTF-8 and in the ANSI code page; the first bytes beyond ASCII decide (see
// DecidingDecoder).
enum class Encoding { Utf8, Utf16Le, Utf16Be, Ansi, Undecided };

// What the readers of a file put where its bytes are no text in its
// encoding: a low surrogate with no high one before it, which no valid text
// holds, so a record holding one is told apart from one holding U+FFFD (a
// character like any other) and is never stored changed.
constexpr char16_t kUndecodable = 0xDFFF;

// Whether the text holds a surrogate without its other half (kUndecodable
// among them).
bool HasUnpairedSurrogate(std::u16string_view text);

// Each unpaired surrogate replaced by U+FFFD, for showing the text.
std::u16string Displayable(std::u16string_view text);

// Whether the bytes are UTF-8 throughout; with `whole` clear, a character
// cut by their end counts as valid. `nonAscii` is set when they hold more
// than ASCII.
bool IsValidUtf8(const unsigned char* data, std::size_t size, bool whole, bool& nonAscii);

struct EncodingChoice {
    Encoding encoding;
    std::size_t markLength;  // bytes of a byte-order mark to skip
};

// The encoding of a file from its first bytes (up to three) and the user's
// choice. A byte-order mark decides (UTF-8, UTF-16 little- or big-endian)
// and is skipped, so it never ends up in front of the first name; a zero
// second byte marks little-endian UTF-16 without a mark, a zero first byte
// before a non-zero one big-endian. Otherwise the choice holds.
EncodingChoice DetectEncoding(const unsigned char* data, std::size_t size, bool utf8Chosen);

class Decoder {
public:
    virtual ~Decoder() = default;
    // Appends the characters of data to out and returns how many bytes it
    // used; the rest (an incomplete character at the end) is to be given
    // again with the next block. With `final` set every byte is used, an
    // incomplete character becoming U+FFFD.
    virtual std::size_t Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) = 0;
};

// Invalid sequences become `invalid` (U+FFFD unless a reader asks for
// kUndecodable), one for each maximal invalid part.
class Utf8Decoder : public Decoder {
public:
    explicit Utf8Decoder(char16_t invalid = 0xFFFD) : m_invalid(invalid) {}
    std::size_t Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) override;

private:
    char16_t m_invalid;
};

// A last odd byte becomes `invalid`.
class Utf16LeDecoder : public Decoder {
public:
    explicit Utf16LeDecoder(char16_t invalid = 0xFFFD) : m_invalid(invalid) {}
    std::size_t Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) override;

private:
    char16_t m_invalid;
};

class Utf16BeDecoder : public Decoder {
public:
    explicit Utf16BeDecoder(char16_t invalid = 0xFFFD) : m_invalid(invalid) {}
    std::size_t Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) override;

private:
    char16_t m_invalid;
};

// A file of Encoding::Undecided: ASCII as it stands until the first byte
// beyond it; from there the file is UTF-8 when the bytes beyond ASCII there are
// valid UTF-8, else in the ANSI code page. A file that is ASCII in its first
// 64 KB and has a Windows-1252 "ü" further on is read as ANSI, not as UTF-8
// with the "ü" lost. Invalid UTF-8 becomes kUndecodable.
class DecidingDecoder : public Decoder {
public:
    explicit DecidingDecoder(Decoder& ansi) : m_ansi(ansi), m_utf8(kUndecodable) {}
    std::size_t Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) override;
    // Ansi or Utf8 once decided, else Undecided.
    Encoding Decided() const;

private:
    Decoder& m_ansi;
    Utf8Decoder m_utf8;
    Decoder* m_chosen = nullptr;
};

// ISO 8859-1: every byte is the character of the same number. The native
// tools and tests read "ANSI" files with it where no system code page exists.
class Latin1Decoder : public Decoder {
public:
    std::size_t Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) override;
};

// How the characters of a multi-byte code page are built, as far as the
// reading needs it: which bytes lead a two-byte character (the double-byte
// code pages), or the UTF-8 rules (a system code page of UTF-8). A
// single-byte code page has no lead bytes.
struct MultiByteForm {
    bool utf8 = false;
    std::array<bool, 256> lead{};
};

// How many bytes at the end of data start a character that is not complete
// yet: 0 when the data ends on a whole character. Data is taken to start
// on a character's first byte (a trail byte of a double-byte code page can
// look like a lead byte, so only a walk from a known start tells them
// apart).
std::size_t IncompleteTail(const unsigned char* data, std::size_t size, const MultiByteForm& form);

// A code page converted by the system: everything but the conversion of
// whole characters is here, so that a character split across two blocks is
// held back whatever the code page, and the rule is tested natively.
class MultiByteDecoder : public Decoder {
public:
    explicit MultiByteDecoder(const MultiByteForm& form) : m_form(form) {}
    std::size_t Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) override;

protected:
    // Appends the characters of data, which ends on a whole character
    // unless it is the last of the file.
    virtual void Convert(const unsigned char* data, std::size_t size, std::u16string& out) = 0;

private:
    MultiByteForm m_form;
};

// The decoder of an encoding as the readers use it (invalid bytes become
// kUndecodable): `ansi` stands for the system's code page. Undecided, which
// needs a decoder of its own, gets the UTF-8 one (the right one for as far
// as a proposal looks: its bytes are ASCII).
Decoder& DecoderFor(Encoding encoding, Decoder& ansi);

// Appends the UTF-8 form of UTF-16 text; an unpaired surrogate becomes
// U+FFFD.
void AppendUtf8(std::string& out, std::u16string_view text);

}  // namespace textcore
