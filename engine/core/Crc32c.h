// CRC-32C (Castagnoli), the checksum of every frame and meta block. It uses
// the SSE 4.2 instruction where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pbcore {

uint32_t Crc32c(const void* data, size_t len, uint32_t crc = 0);

}  // namespace pbcore
