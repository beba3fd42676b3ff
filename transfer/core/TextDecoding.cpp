/*
 * Picks an encoding from a file's first bytes, turns blocks of bytes into UTF-16 and writes UTF-16
 * back as UTF-8. The decoders here keep no undecoded bytes: Decode returns how many it used, and
 * the caller puts the rest in front of the next block. DecidingDecoder remembers its choice
 * between calls, so one object serves one file. It checks with IsValidUtf8 and decodes with
 * Utf8Decoder, so the byte ranges in those two must stay the same.
 */
#include "TextDecoding.h"

namespace textcore {

namespace {
constexpr char16_t kReplacement = 0xFFFD;
}

EncodingChoice DetectEncoding(const unsigned char* data, std::size_t size, bool utf8Chosen) {
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return {Encoding::Utf8, 3};
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return {Encoding::Utf16Le, 2};
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return {Encoding::Utf16Be, 2};
    // An "A" is 41 00 in little-endian and 00 41 in big-endian. The order of the two tests settles
    // 00 00, which is taken as little-endian.
    if (size >= 2 && data[1] == 0) return {Encoding::Utf16Le, 0};
    if (size >= 2 && data[0] == 0) return {Encoding::Utf16Be, 0};
    return {utf8Chosen ? Encoding::Utf8 : Encoding::Ansi, 0};
}

std::size_t Utf8Decoder::Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) {
    std::size_t i = 0;
    while (i < size) {
        // Runs of ASCII, the bulk of most files, go in one step.
        std::size_t ascii = i;
        while (ascii < size && data[ascii] < 0x80) ++ascii;
        if (ascii > i) {
            const std::size_t at = out.size();
            out.resize(at + (ascii - i));
            for (std::size_t k = i; k < ascii; ++k) out[at + (k - i)] = static_cast<char16_t>(data[k]);
            i = ascii;
            continue;
        }
        const unsigned char b = data[i];
        std::size_t length;
        char32_t code;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        // C0, C1, F5 to FF and continuation bytes without a lead start no character and fall
        // through to the last branch, which replaces them one by one.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0F;
            if (b == 0xE0) low = 0xA0;   // no overlong forms
            if (b == 0xED) high = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07;
            // A second byte below 90 would spell a value under U+10000, which has a shorter form.
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            out += m_invalid;
            ++i;
            continue;
        }
        // j counts the bytes accepted so far. After the loop it tells a whole character (j equals
        // length) from one cut by the end of the data or broken by a wrong byte at i + j.
        std::size_t j = 1;
        for (; j < length && i + j < size; ++j) {
            const unsigned char c = data[i + j];
            if (c < (j == 1 ? low : 0x80) || c > (j == 1 ? high : 0xBF)) break;
            code = (code << 6) | (c & 0x3F);
        }
        if (j == length) {
            if (code >= 0x10000) {
                // U+1F600 leaves F600 here: its upper ten bits, 3D, give D83D and its lower ten,
                // 200, give DE00.
                code -= 0x10000;
                out += static_cast<char16_t>(0xD800 + (code >> 10));
                out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            } else {
                out += static_cast<char16_t>(code);
            }
            i += length;
            continue;
        }
        if (i + j >= size && !final) return i;  // the character continues in the next block
        out += m_invalid;
        // Steps over the accepted bytes only, so the byte that broke the sequence is read again as
        // a possible start: E2 82 41 gives one invalid mark and then "A".
        i += j;
    }
    return i;
}

std::size_t Utf16LeDecoder::Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) {
    // Clears the lowest bit, rounding down to full units: 5 bytes give 4. An odd byte waits for
    // the next block unless this is the last one.
    const std::size_t whole = size & ~static_cast<std::size_t>(1);
    out.reserve(out.size() + whole / 2);
    for (std::size_t i = 0; i < whole; i += 2) out += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (whole == size || !final) return whole;
    out += m_invalid;
    return size;
}

std::size_t Utf16BeDecoder::Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) {
    const std::size_t whole = size & ~static_cast<std::size_t>(1);
    out.reserve(out.size() + whole / 2);
    for (std::size_t i = 0; i < whole; i += 2) out += static_cast<char16_t>(data[i] << 8 | data[i + 1]);
    if (whole == size || !final) return whole;
    out += m_invalid;
    return size;
}

// No character spans two bytes, so nothing is ever held back and `final` makes no difference.
std::size_t Latin1Decoder::Decode(const unsigned char* data, std::size_t size, bool, std::u16string& out) {
    out.append(data, data + size);
    return size;
}

std::size_t IncompleteTail(const unsigned char* data, std::size_t size, const MultiByteForm& form) {
    if (form.utf8) {
        // From the last byte that is not a continuation byte, at most three
        // back: a lead byte there that wants more bytes than follow it.
        std::size_t start = size;
        for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
            if ((data[size - back] & 0xC0) != 0x80) {
                start = size - back;
                break;
            }
        }
        // Either the data is empty or its last three bytes are all continuation bytes. An
        // incomplete character has at most three bytes, lead included, so none is pending.
        if (start == size) return 0;
        const unsigned char b = data[start];
        const std::size_t length = b >= 0xF0 && b <= 0xF4   ? 4
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xC2 && b <= 0xDF ? 2
                                                            : 1;
        // E2 82 at the end is two bytes of three, so 2 is returned; with E2 82 AC the character is
        // whole and the result is 0.
        return size - start < length ? size - start : 0;
    }
    std::size_t i = 0;
    while (i < size) {
        if (!form.lead[data[i]]) {
            ++i;
            continue;
        }
        // With 81 marked as a lead byte, 81 81 is one whole character and gives 0, while 81 81 81
        // leaves the last byte waiting and gives 1.
        if (i + 1 >= size) return 1;
        i += 2;
    }
    return 0;
}

std::size_t MultiByteDecoder::Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) {
    // On the last block an incomplete character goes to Convert as well, since no later block
    // could complete it.
    const std::size_t use = final ? size : size - IncompleteTail(data, size, m_form);
    if (use > 0) Convert(data, use, out);
    return use;
}

bool HasUnpairedSurrogate(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0xD800 || c > 0xDFFF) continue;
        // A low surrogate reached here has no high one before it, because the step below jumps
        // over the low half of each pair.
        if (c >= 0xDC00 || i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
        ++i;
    }
    return false;
}

std::u16string Displayable(std::u16string_view text) {
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        if (c < 0xD800 || c > 0xDFFF) continue;
        if (c < 0xDC00 && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
            ++i;
        else
            out[i] = kReplacement;
    }
    return out;
}

bool IsValidUtf8(const unsigned char* data, std::size_t size, bool whole, bool& nonAscii) {
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b = data[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Only ever set, never cleared: the caller must start it at false. It is also set when the
        // bytes turn out to be invalid.
        nonAscii = true;
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        for (std::size_t j = 1; j < length; ++j) {
            // The bytes of the cut character that are present have passed their range checks by
            // now, so only its missing end is left open.
            if (i + j >= size) return !whole;
            const unsigned char c = data[i + j];
            if (c < (j == 1 ? low : 0x80) || c > (j == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

std::size_t DecidingDecoder::Decode(const unsigned char* data, std::size_t size, bool final, std::u16string& out) {
    std::size_t i = 0;
    if (!m_chosen) {
        while (i < size && data[i] < 0x80) out += static_cast<char16_t>(data[i++]);
        if (i == size) return size;
        // The bytes beyond ASCII that stand there together (the letters of
        // one word) decide; when the block's end cuts them, the next block
        // completes them.
        std::size_t run = i;
        while (run < size && data[run] >= 0x80) ++run;
        // Fewer than four bytes may be just part of one character, so they wait. The ASCII before
        // them is already in `out` and counted in i, so it must not be given again: "a" and C3 at
        // a block's end return 1.
        if (run == size && !final && run - i < 4) return i;
        bool nonAscii = false;
        // A run ended by ASCII or by the end of the file must hold whole characters; one that
        // reaches the block's end may be cut. FC before an ASCII letter chooses ANSI, C3 BC
        // chooses UTF-8.
        m_chosen =
            IsValidUtf8(data + i, run - i, run < size || final, nonAscii) ? static_cast<Decoder*>(&m_utf8) : &m_ansi;
    }
    // The bytes that decided are decoded in the same call. i is 0 when the choice was made in an
    // earlier call.
    return i + m_chosen->Decode(data + i, size - i, final, out);
}

Encoding DecidingDecoder::Decided() const {
    return !m_chosen ? Encoding::Undecided : m_chosen == &m_utf8 ? Encoding::Utf8 : Encoding::Ansi;
}

Decoder& DecoderFor(Encoding encoding, Decoder& ansi) {
    // Shared by all callers for the life of the program. They hold nothing but the invalid mark,
    // which Decode does not change, so one file's text cannot affect another's.
    static Utf8Decoder utf8(kUndecodable);
    static Utf16LeDecoder utf16le(kUndecodable);
    static Utf16BeDecoder utf16be(kUndecodable);
    switch (encoding) {
    case Encoding::Undecided:
    case Encoding::Utf8: return utf8;
    case Encoding::Utf16Le: return utf16le;
    case Encoding::Utf16Be: return utf16be;
    case Encoding::Ansi: break;
    }
    return ansi;
}

void AppendUtf8(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Steps i onto the low half so that it is not read again: D83D DE00 gives 10000 + F400
            // + 200 = 1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        // The branches write the lead byte and any middle ones; the last six bits are written
        // after them for all lengths. U+00FC becomes C3, then BC.
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        }
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace textcore
