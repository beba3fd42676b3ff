/*
 * Computes CRC-32C with the processor's SSE4.2 instructions where present, else with lookup
 * tables; both ways give the same value. Crc32c inverts the running value on entry and again on
 * return, and the inner routines work on the inverted form. A result passed back in as crc
 * therefore continues the checksum over the next bytes.
 */
#include "Crc32c.h"

#include <cstring>

namespace pbcore {
namespace {

constexpr uint32_t kPoly = 0x82F63B78u;  // reflected Castagnoli polynomial

struct Tables {
    uint32_t t[8][256];
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? kPoly : 0);
            t[0][i] = c;
        }
        // t[s][i] is the effect of byte i followed by s zero bytes, so eight bytes can be folded
        // by eight independent lookups.
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};

const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

uint32_t SoftwareCrc(const uint8_t* p, size_t len, uint32_t crc) {
    const Tables& tb = GetTables();
    while (len >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        // The running value overlaps only the first four bytes; the first byte has seven after it,
        // hence t[7].
        lo ^= crc;
        crc = tb.t[7][lo & 0xFF] ^ tb.t[6][(lo >> 8) & 0xFF] ^ tb.t[5][(lo >> 16) & 0xFF] ^ tb.t[4][lo >> 24] ^
              tb.t[3][hi & 0xFF] ^ tb.t[2][(hi >> 8) & 0xFF] ^ tb.t[1][(hi >> 16) & 0xFF] ^ tb.t[0][hi >> 24];
        p += 8;
        len -= 8;
    }
    while (len--) crc = (crc >> 8) ^ tb.t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

#if defined(__x86_64__) || defined(__i386__)
// Only this function is built for SSE4.2, so call it only after HasHardwareCrc returns true.
__attribute__((target("sse4.2"))) uint32_t HardwareCrc(const uint8_t* p, size_t len, uint32_t crc) {
#if defined(__x86_64__)
    uint64_t c = crc;
    while (len >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        c = __builtin_ia32_crc32di(c, v);
        p += 8;
        len -= 8;
    }
    crc = static_cast<uint32_t>(c);
#endif
    while (len >= 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        crc = __builtin_ia32_crc32si(crc, v);
        p += 4;
        len -= 4;
    }
    while (len--) crc = __builtin_ia32_crc32qi(crc, *p++);
    return crc;
}

bool HasHardwareCrc() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.2") != 0;
    }();
    return has;
}
#endif

}  // namespace

uint32_t Crc32c(const void* data, size_t len, uint32_t crc) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
#if defined(__x86_64__) || defined(__i386__)
    if (HasHardwareCrc()) return ~HardwareCrc(p, len, crc);
#endif
    return ~SoftwareCrc(p, len, crc);
}

}  // namespace pbcore
