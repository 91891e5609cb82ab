// Unsigned big-endian fields of the payload, read from byte spans.
#pragma once

#include <cstdint>

inline uint16_t ReadU16BE(const uint8_t* bytes) {
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline uint32_t ReadU24BE(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | uint32_t{bytes[2]};
}
