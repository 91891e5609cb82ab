// The check a patch made must pass before it is written: the program's
// reader walks it, and it must turn the original into the target exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mkpatch/checks/result_check.h"

namespace {

using mkpatch::ResultCheck;
using mkpatch::TargetBytes;

std::string Data(uint32_t offset, const std::string& bytes) {
  std::string r;
  r += static_cast<char>(offset >> 16);
  r += static_cast<char>(offset >> 8);
  r += static_cast<char>(offset);
  r += static_cast<char>(bytes.size() >> 8);
  r += static_cast<char>(bytes.size());
  return r + bytes;
}

std::string RunOf(uint32_t offset, uint16_t count, char value) {
  std::string r = Data(offset, "");
  r += static_cast<char>(count >> 8);
  r += static_cast<char>(count);
  return r + value;
}

std::string Ips(const std::vector<std::string>& records) {
  std::string ips = "PATCH";
  for (const std::string& r : records) ips += r;
  return ips + "EOF";
}

// "abcdefghij" turned into "abXdefYYYj".
const std::string kOriginal = "abcdefghij";
const std::string kModified = "abXdefYYYj";

struct Case {
  const char* Name;
  std::string Original;
  std::string Modified;
  std::string Ips;
  bool Holds;
};

const Case kCases[] = {
    {"Exact", kOriginal, kModified, Ips({Data(2, "X"), RunOf(6, 3, 'Y')}), true},
    {"DataOverUnchangedBytes", kOriginal, kModified, Ips({Data(1, "bXdefYYYj")}), true},
    {"APositionLeftOut", kOriginal, kModified, Ips({RunOf(6, 3, 'Y')}), false},
    {"WrongData", kOriginal, kModified, Ips({Data(2, "Z"), RunOf(6, 3, 'Y')}), false},
    {"WrongRunValue", kOriginal, kModified, Ips({Data(2, "X"), RunOf(6, 3, 'Z')}), false},
    {"RunTooLong", kOriginal, kModified, Ips({Data(2, "X"), RunOf(6, 4, 'Y')}), false},
    {"Overlapping", kOriginal, kModified, Ips({Data(2, "XdefY"), RunOf(6, 3, 'Y')}), false},
    {"Descending", kOriginal, kModified, Ips({RunOf(6, 3, 'Y'), Data(2, "X")}), false},
    {"RunOfNoBytes", kOriginal, kModified, Ips({Data(2, "X"), RunOf(4, 0, 'e'), RunOf(6, 3, 'Y')}),
     false},
    {"PastTheTargetsEnd", kOriginal, kModified, Ips({Data(2, "X"), Data(6, "YYYjk")}), false},
    {"BytesAfterEOF", kOriginal, kModified, Ips({Data(2, "X"), RunOf(6, 3, 'Y')}) + "xyz", false},
    {"NoHeader", kOriginal, kModified, "PATCX" + Ips({Data(2, "X"), RunOf(6, 3, 'Y')}).substr(5),
     false},
    {"CutShort", kOriginal, kModified, Ips({Data(2, "X"), RunOf(6, 3, 'Y')}).substr(0, 15), false},
    {"GrowthByItsLastByte", "abc", std::string("abc\0\0\0z", 7), Ips({Data(6, "z")}), true},
    {"GrowthWithoutItsLastByte", "abc", std::string("abc\0\0\0\0", 7), Ips({}), false},
    {"GrowthWrittenUpToItsLastByte", "abc", std::string("abc\0\0\0\0", 7), Ips({Data(6, {'\0'})}),
     true},
    {"GrowthWithANonZeroByteLeftOut", "abc", std::string("abc\0q\0z", 7), Ips({Data(6, "z")}),
     false},
    {"ShorterModifiedKeepsTheOriginalsTail", kOriginal, "abX", Ips({Data(2, "Xdef")}), true},
    {"ShorterModifiedWithOtherTailBytes", kOriginal, "abX", Ips({Data(2, "Xd3f")}), false},
    {"SameFilesNoRecords", kOriginal, kOriginal, Ips({}), true},
};

class ResultCheckCases : public testing::TestWithParam<Case> {};

TEST_P(ResultCheckCases, HoldsOnlyForAPatchThatGivesTheTarget) {
  const Case& c = GetParam();
  const TargetBytes target(c.Original, c.Modified);
  ResultCheck check(target);
  check.Walk(c.Ips, true);
  EXPECT_EQ(check.Holds(), c.Holds);
}

INSTANTIATE_TEST_SUITE_P(Patches, ResultCheckCases, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A record at offset 454F46 is where the program's reader stops.
TEST(ResultCheck, StopsWhereTheProgramReadsEOF) {
  const std::string original(0x454F50, '\0');
  std::string modified = original;
  modified[0x454F46] = 1;
  const TargetBytes target(original, modified);
  ResultCheck reads(target);
  reads.Walk(Ips({Data(0x454F46, "\x01")}), true);
  EXPECT_FALSE(reads.Holds());
  ResultCheck before(target);
  before.Walk(Ips({Data(0x454F45, std::string("\0\x01", 2))}), true);
  EXPECT_TRUE(before.Holds());
}

// Pieces must each end where a record ends; totals count what was read.
TEST(ResultCheck, WalksPiecesThatEndWhereRecordsEnd) {
  const TargetBytes target(kOriginal, kModified);
  const std::string ips = Ips({Data(2, "X"), RunOf(6, 3, 'Y')});
  const size_t split = 5 + 6;  // after the first record
  ResultCheck check(target);
  EXPECT_TRUE(check.Walk(std::string_view(ips).substr(0, split), false));
  EXPECT_TRUE(check.Walk(std::string_view(ips).substr(split), true));
  EXPECT_TRUE(check.Holds());
  EXPECT_EQ(check.Totals().DataRecords, 1u);
  EXPECT_EQ(check.Totals().RunRecords, 1u);
  EXPECT_EQ(check.Totals().DataBytes, 1u);
  EXPECT_EQ(check.Totals().RunBytes, 3u);
  EXPECT_EQ(check.Totals().HighestPosition, 8u);

  ResultCheck inside(target);
  EXPECT_FALSE(inside.Walk(std::string_view(ips).substr(0, split + 2), false));
  EXPECT_FALSE(inside.Walk(std::string_view(ips).substr(split + 2), true));
  EXPECT_FALSE(inside.Holds());

  ResultCheck unfinished(target);
  EXPECT_TRUE(unfinished.Walk(std::string_view(ips).substr(0, split), false));
  EXPECT_FALSE(unfinished.Holds());
}

}  // namespace
