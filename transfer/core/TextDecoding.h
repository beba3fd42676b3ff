// Turning the bytes of a delimited text file into UTF-16 text, block by
// block: a character split across two blocks is held back until the next.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace textcore {

enum class Encoding { Utf8, Utf16Le, Utf16Be, Ansi };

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

// Invalid sequences become U+FFFD, one for each maximal invalid part.
class Utf8Decoder : public Decoder {
public:
    std::size_t Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) override;
};

class Utf16LeDecoder : public Decoder {
public:
    std::size_t Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) override;
};

class Utf16BeDecoder : public Decoder {
public:
    std::size_t Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) override;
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

// The decoder of an encoding: `ansi` stands for the system's code page.
Decoder& DecoderFor(Encoding encoding, Decoder& ansi);

// Appends the UTF-8 form of UTF-16 text; an unpaired surrogate becomes
// U+FFFD.
void AppendUtf8(std::string& out, std::u16string_view text);

}  // namespace textcore
