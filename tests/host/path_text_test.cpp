/*
 * Checks how paths are cut into directory, name and extension, and how integers become decimal
 * text. The path cases are tables of literal inputs, so Windows and POSIX spellings are tested on
 * either platform. The number cases concentrate on signs, zero and the ends of each integer range.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "base/text.h"
#include "host/host.h"

namespace {

struct SplitCase {
  const char* path;
  const char* directory;
  const char* name;
};

constexpr SplitCase kSplits[] = {
    {"C:\\Games\\fix.exe", "C:\\Games\\", "fix.exe"},
    {"D:fix.exe", "D:", "fix.exe"},
    {"fix.exe", "", "fix.exe"},
    {"C:\\Games\\", "C:\\Games\\", ""},
    {"C:/Games/fix.exe", "C:/Games/", "fix.exe"},
    {"C:\\Games/sub\\fix.exe", "C:\\Games/sub\\", "fix.exe"},
    {"\\\\server\\share\\fix.exe", "\\\\server\\share\\", "fix.exe"},
    {"/home/user/fix.exe", "/home/user/", "fix.exe"},
    // A colon after the last backslash still splits, even on a platform
    // where it is an ordinary character.
    {"C:\\a\\b:c.exe", "C:\\a\\b:", "c.exe"},
    {"", "", ""},
};

TEST(PathSplit, DirectoryAndNameParts) {
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPart(c.path), c.directory);
    EXPECT_EQ(NamePart(c.path), c.name);
    // The two parts must rebuild the path exactly, so the separator stays with the directory and
    // is neither lost nor doubled.
    EXPECT_EQ(Joined({DirectoryPart(c.path), NamePart(c.path)}), c.path);
  }
}

TEST(PathSplit, ExtensionPartStartsAtTheLastDot) {
  struct Case {
    const char* name;
    const char* extension;
  };
  // A final dot is itself the extension, and a name that starts with its only dot is all
  // extension. Case is kept as given.
  constexpr Case kCases[] = {
      {"fix.exe", ".exe"},
      {"fix.exe.txt", ".txt"},
      {"fix", ""},
      {"fix.", "."},
      {".txt", ".txt"},
      {"", ""},
      {"fix.EXE", ".EXE"},
      // The whole text is searched: callers pass a name, not a path.
      {"C:\\v1.2\\fix", ".2\\fix"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtensionPart(c.name), c.extension);
  }
}

TEST(DecimalText, DigitsAndSign) {
  struct Case {
    int32_t value;
    const char* text;
  };
  // The minimum has no positive counterpart in int32_t, so plain negation would overflow on it;
  // its neighbour, -2147483647, can still be negated.
  constexpr Case kCases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {1000000, "1000000"},
      {-1, "-1"},
      {-10, "-10"},
      {std::numeric_limits<int32_t>::max(), "2147483647"},
      {std::numeric_limits<int32_t>::min() + 1, "-2147483647"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
  };
  for (const Case& c : kCases) EXPECT_EQ(DecimalText(c.value), c.text) << c.value;
}

TEST(UnsignedDecimalText, SizesOfEveryWidth) {
  struct Case {
    uint64_t value;
    const char* text;
  };
  // 4294967296 is the first value past 32 bits, and 10000000000000000000 is past the signed 64-bit
  // range; the maximum needs 20 digits.
  constexpr Case kCases[] = {
      {0, "0"},
      {9, "9"},
      {10, "10"},
      {4294967296u, "4294967296"},
      {10000000000000000000u, "10000000000000000000"},
      {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
  };
  for (const Case& c : kCases) EXPECT_EQ(UnsignedDecimalText(c.value), c.text) << c.value;
}

}  // namespace
