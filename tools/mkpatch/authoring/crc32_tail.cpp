#include "mkpatch/authoring/crc32_tail.h"

namespace mkpatch {
namespace {

// The CRC-32's polynomial, bit-reflected as the CRC-32 reads it.
constexpr uint32_t kPolynomial = 0xEDB88320u;
// 1 and x in that reflected order.
constexpr uint32_t kOne = 1u << 31;
constexpr uint32_t kX = 1u << 30;

// a times b modulo the polynomial.
uint32_t Multiplied(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = kOne; bit != 0 && a != 0; bit >>= 1) {
    if ((a & bit) != 0) {
      product ^= b;
      a ^= bit;
    }
    b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x to the power of 8 * bytes, modulo the polynomial: what moving a CRC-32
// on by that many bytes multiplies it by.
uint32_t MoveOnBy(uint64_t bytes) {
  uint32_t power = kX;
  for (int i = 0; i < 3; ++i) power = Multiplied(power, power);  // x^8: one byte
  uint32_t result = kOne;
  for (; bytes != 0; bytes >>= 1) {
    if ((bytes & 1) != 0) result = Multiplied(power, result);
    power = Multiplied(power, power);
  }
  return result;
}

}  // namespace

uint32_t Crc32OfTail(uint32_t whole, uint32_t head, uint64_t tailLength) {
  return whole ^ Multiplied(MoveOnBy(tailLength), head);
}

}  // namespace mkpatch
