// Unsigned numbers in the byte orders our formats use: little-endian (the
// check block, its undo data, the journal, a PE file's fields) and
// big-endian (a payload's records), read from bytes and written into them,
// held as uint8_t or as char. The caller checks that the field lies inside
// the bytes.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>

namespace byte_order {

template <class Byte>
concept OneByte = sizeof(Byte) == 1;

// One load or store, where a byte at a time would take a shift each.
template <std::unsigned_integral Word>
Word Load(const void* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}
template <std::unsigned_integral Word>
void Store(void* into, Word word) {
  std::memcpy(into, &word, sizeof word);
}

template <std::unsigned_integral Word>
Word Swapped(Word word) {
  if constexpr (sizeof word == 2) {
    return __builtin_bswap16(word);
  } else if constexpr (sizeof word == 4) {
    return __builtin_bswap32(word);
  } else {
    return __builtin_bswap64(word);
  }
}

// Turns a word between the machine's order and the one given, both ways.
template <std::endian Order, std::unsigned_integral Word>
Word Ordered(Word word) {
  if constexpr (std::endian::native == Order) {
    return word;
  } else {
    return Swapped(word);
  }
}

template <std::endian Order, std::unsigned_integral Word>
Word Read(const void* bytes) {
  return Ordered<Order>(Load<Word>(bytes));
}
template <std::endian Order, std::unsigned_integral Word>
void Write(void* into, Word value) {
  Store(into, Ordered<Order>(value));
}

}  // namespace byte_order

template <byte_order::OneByte Byte>
uint16_t ReadU16LE(const Byte* bytes) {
  return byte_order::Read<std::endian::little, uint16_t>(bytes);
}
template <byte_order::OneByte Byte>
uint32_t ReadU32LE(const Byte* bytes) {
  return byte_order::Read<std::endian::little, uint32_t>(bytes);
}
template <byte_order::OneByte Byte>
uint64_t ReadU64LE(const Byte* bytes) {
  return byte_order::Read<std::endian::little, uint64_t>(bytes);
}

template <byte_order::OneByte Byte>
void WriteU16LE(Byte* into, uint16_t value) {
  byte_order::Write<std::endian::little>(into, value);
}
template <byte_order::OneByte Byte>
void WriteU32LE(Byte* into, uint32_t value) {
  byte_order::Write<std::endian::little>(into, value);
}
template <byte_order::OneByte Byte>
void WriteU64LE(Byte* into, uint64_t value) {
  byte_order::Write<std::endian::little>(into, value);
}

template <byte_order::OneByte Byte>
uint16_t ReadU16BE(const Byte* bytes) {
  return byte_order::Read<std::endian::big, uint16_t>(bytes);
}
template <byte_order::OneByte Byte>
uint32_t ReadU24BE(const Byte* bytes) {
  return uint32_t{ReadU16BE(bytes)} << 8 | static_cast<uint8_t>(bytes[2]);
}
template <byte_order::OneByte Byte>
uint32_t ReadU32BE(const Byte* bytes) {
  return byte_order::Read<std::endian::big, uint32_t>(bytes);
}

template <byte_order::OneByte Byte>
void WriteU16BE(Byte* into, uint16_t value) {
  byte_order::Write<std::endian::big>(into, value);
}
template <byte_order::OneByte Byte>
void WriteU24BE(Byte* into, uint32_t value) {
  WriteU16BE(into, static_cast<uint16_t>(value >> 8));
  into[2] = static_cast<Byte>(value & 0xFF);
}
template <byte_order::OneByte Byte>
void WriteU32BE(Byte* into, uint32_t value) {
  byte_order::Write<std::endian::big>(into, value);
}
