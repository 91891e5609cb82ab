// Unsigned big-endian fields of the payload, read from byte spans.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t ReadU16BE(const uint8_t* bytes) {
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline uint32_t ReadU24BE(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | uint32_t{bytes[2]};
}

// One load, where the two ReadU*BE above take a byte at a time.
inline uint32_t ReadU32BE(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return word;
#else
  return __builtin_bswap32(word);
#endif
}
