/*
 * Converts between Windows-1252 bytes and UTF-16 with a table of its own. Decode turns each byte
 * into one unit and Encode turns each unit into one byte, so lengths match unless maxBytes cuts
 * the text. Windows1252Codec hands out one shared codec without state.
 */
#include "AnsiCodec.h"

namespace pbcore {
namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes map to themselves, as
// the system's own conversion does, so every byte survives a round trip.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

class Cp1252 final : public AnsiCodec {
public:
    std::u16string Decode(std::string_view bytes) const override {
        std::u16string out;
        out.reserve(bytes.size());
        for (unsigned char b : bytes) out.push_back(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b));
        return out;
    }

    std::string Encode(std::u16string_view text, size_t maxBytes) const override {
        std::string out;
        for (char16_t c : text) {
            if (out.size() >= maxBytes) break;
            out.push_back(static_cast<char>(EncodeUnit(c)));
        }
        return out;
    }

private:
    static unsigned char EncodeUnit(char16_t c) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
        // Outside the direct ranges the table is searched backwards: 0x20AC stands at index 0 and
        // gives 0x80. A unit not in the table, such as 0x0080, becomes a question mark, and a
        // surrogate pair becomes two.
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
        return '?';
    }
};

}  // namespace

const AnsiCodec& Windows1252Codec() {
    static const Cp1252 codec;
    return codec;
}

}  // namespace pbcore
