// Every reader and writer of numbers against the bytes the formats hold,
// at an address not aligned to the number's size, with the high bit set.
#include "base/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Field {
  const char* name;
  std::vector<uint8_t> bytes;  // as they stand in the file
  uint64_t value;
  uint64_t (*read)(const uint8_t*);
  void (*write)(uint8_t*, uint64_t);
  uint64_t (*readChars)(const char*);
};

// The three functions of one field, held as a number of `type`.
#define TESSELK_FIELD(width, order, type)                                                          \
  [](const uint8_t* bytes) -> uint64_t { return ReadU##width##order(bytes); },                     \
      [](uint8_t* into, uint64_t value) { WriteU##width##order(into, static_cast<type>(value)); }, \
      [](const char* bytes) -> uint64_t { return ReadU##width##order(bytes); }

const Field kFields[] = {
    {"U16LE", {0x34, 0x12}, 0x1234, TESSELK_FIELD(16, LE, uint16_t)},
    {"U16LE high", {0x01, 0x80}, 0x8001, TESSELK_FIELD(16, LE, uint16_t)},
    {"U32LE", {0x78, 0x56, 0x34, 0x12}, 0x12345678, TESSELK_FIELD(32, LE, uint32_t)},
    {"U32LE high", {0xFF, 0x00, 0x00, 0x80}, 0x800000FF, TESSELK_FIELD(32, LE, uint32_t)},
    {"U64LE",
     {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01},
     0x0123456789ABCDEF,
     TESSELK_FIELD(64, LE, uint64_t)},
    {"U64LE high",
     {0x01, 0, 0, 0, 0xFF, 0, 0, 0x80},
     0x800000FF00000001,
     TESSELK_FIELD(64, LE, uint64_t)},
    {"U16BE", {0x12, 0x34}, 0x1234, TESSELK_FIELD(16, BE, uint16_t)},
    {"U16BE high", {0x80, 0xFF}, 0x80FF, TESSELK_FIELD(16, BE, uint16_t)},
    {"U24BE", {0x45, 0x4F, 0x46}, 0x454F46, TESSELK_FIELD(24, BE, uint32_t)},
    {"U24BE high", {0x80, 0x00, 0xFF}, 0x8000FF, TESSELK_FIELD(24, BE, uint32_t)},
    {"U32BE", {0x12, 0x34, 0x56, 0x78}, 0x12345678, TESSELK_FIELD(32, BE, uint32_t)},
    {"U32BE high", {0xFF, 0x00, 0x00, 0x80}, 0xFF000080, TESSELK_FIELD(32, BE, uint32_t)},
};

#undef TESSELK_FIELD

constexpr uint8_t kAround = 0xA5;

TEST(ByteOrderTest, ReadsEachFieldFromItsBytes) {
  for (const Field& field : kFields) {
    SCOPED_TRACE(field.name);
    std::vector<uint8_t> held(1, kAround);
    held.insert(held.end(), field.bytes.begin(), field.bytes.end());
    EXPECT_EQ(field.read(held.data() + 1), field.value);
    // Held as char, a byte with the high bit set is still read as unsigned.
    std::string chars(held.begin(), held.end());
    EXPECT_EQ(field.readChars(chars.data() + 1), field.value);
  }
}

TEST(ByteOrderTest, WritesEachFieldAsItsBytesAndNothingAround) {
  for (const Field& field : kFields) {
    SCOPED_TRACE(field.name);
    std::vector<uint8_t> held(field.bytes.size() + 2, kAround);
    field.write(held.data() + 1, field.value);
    std::vector<uint8_t> expected(1, kAround);
    expected.insert(expected.end(), field.bytes.begin(), field.bytes.end());
    expected.push_back(kAround);
    EXPECT_EQ(held, expected);
  }
}

}  // namespace
