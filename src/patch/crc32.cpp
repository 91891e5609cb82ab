#include "patch/crc32.h"

namespace {

// Slicing by four: four table look-ups per four bytes. The tables are made on
// first use, so they take no room in the executable file.
struct Crc32Tables {
  uint32_t Rows[4][256];
  Crc32Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      Rows[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      for (int t = 1; t < 4; ++t)
        Rows[t][i] = (Rows[t - 1][i] >> 8) ^ Rows[0][Rows[t - 1][i] & 0xFF];
    }
  }
};

const Crc32Tables& Tables() {
  static const Crc32Tables tables;
  return tables;
}

}  // namespace

uint32_t Crc32Update(uint32_t state, const uint8_t* bytes, size_t count) {
  const auto& t = Tables().Rows;
  while (count >= 4) {
    state ^= uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
             (uint32_t{bytes[3]} << 24);
    state = t[3][state & 0xFF] ^ t[2][(state >> 8) & 0xFF] ^ t[1][(state >> 16) & 0xFF] ^
            t[0][state >> 24];
    bytes += 4;
    count -= 4;
  }
  while (count-- > 0) state = (state >> 8) ^ t[0][(state ^ *bytes++) & 0xFF];
  return state;
}

uint32_t Crc32Of(const uint8_t* bytes, size_t count) {
  return Crc32Final(Crc32Update(kCrc32Initial, bytes, count));
}
