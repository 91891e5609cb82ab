// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320, initial
// and final value 0xFFFFFFFF): the fingerprint of a file in the check block.
#pragma once

#include <cstddef>
#include <cstdint>

// Start with kCrc32Initial, feed every byte in order, finish with Crc32Final.
inline constexpr uint32_t kCrc32Initial = 0xFFFFFFFFu;
uint32_t Crc32Update(uint32_t state, const uint8_t* bytes, size_t count);
inline uint32_t Crc32Final(uint32_t state) {
  return state ^ 0xFFFFFFFFu;
}

uint32_t Crc32Of(const uint8_t* bytes, size_t count);
