/*
 * Compares two hex formats over fixed values: HexText drops leading zeros but keeps one digit for
 * 0, while HexText8 fills up to eight, so 0xABCD becomes "0000ABCD".
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(HexTextTest, UpperCaseDigitsWithoutLeadingZeros) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {0xF, "F"},
      {0x10, "10"},
      {0x14E, "14E"},
      {0x454F46, "454F46"},
      {0x100FFFD, "100FFFD"},
      {0xFFFFFFF, "FFFFFFF"},
      {0xFFFFFFFF, "FFFFFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexText(c.value), c.text) << c.value;
}

TEST(HexTextTest, EightDigitsKeepTheirLeadingZeros) {
  EXPECT_EQ(HexText8(0), "00000000");
  EXPECT_EQ(HexText8(0xABCD), "0000ABCD");
  EXPECT_EQ(HexText8(0xCBF43926), "CBF43926");
}

}  // namespace
