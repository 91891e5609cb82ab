/*
 * Formats 32-bit values as hexadecimal text, filling digits from the last character backwards.
 */
#include "patch/hex_text.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

std::string HexText(uint32_t value) {
  // Stopping at 8 keeps the shift below 32, where it would be undefined; 0x14E gives 3, zero stays
  // at 1.
  size_t count = 1;
  while (count < 8 && (value >> (4 * count)) != 0) ++count;
  std::string text(count, '0');
  for (size_t i = 0; i < count; ++i) {
    text[count - 1 - i] = kDigits[(value >> (4 * i)) & 0xF];
  }
  return text;
}

std::string HexText8(uint32_t value) {
  std::string text(8, '0');
  for (size_t i = 0; i < 8; ++i) text[7 - i] = kDigits[(value >> (4 * i)) & 0xF];
  return text;
}
