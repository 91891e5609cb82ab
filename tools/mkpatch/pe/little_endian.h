// Little-endian fields of a PE file, read from a byte string. The caller
// checks that the field lies inside the bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace mkpatch {

inline uint16_t ReadU16LE(std::string_view bytes, uint64_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

inline uint32_t ReadU32LE(std::string_view bytes, uint64_t at) {
  return static_cast<uint32_t>(ReadU16LE(bytes, at)) |
         static_cast<uint32_t>(ReadU16LE(bytes, at + 2)) << 16;
}

}  // namespace mkpatch
