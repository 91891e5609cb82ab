// Which original or result a file is, from its fingerprints alone, and the
// notice for a file that is none: over a block of five pairs, without files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch/check_block.h"
#include "patch/identify.h"

namespace {

PairCheck Pair(Fingerprint original, Fingerprint patched, const char* name = "") {
  PairCheck pair;
  pair.HasFingerprints = true;
  pair.Original = original;
  pair.Patched = patched;
  pair.Name = name;
  return pair;
}

// 0: game.dat; 1: another release with the same result, and prints without
// a 512-byte header; 2: no fingerprints; 3: an original that is pair 0's
// result; 4: made from nothing.
CheckBlock FivePairs() {
  CheckBlock block;
  static_cast<PairCheck&>(block) = Pair({1000, 0x1111}, {1100, 0x2222}, "game.dat");
  block.HasFingerprints = true;
  FurtherPair second;
  static_cast<PairCheck&>(second) = Pair({2000, 0x3333}, {1100, 0x2222});
  second.Headerless = HeaderlessPrints{512, {1488, 0x5555}, {588, 0x6666}};
  FurtherPair third;
  third.Original = {3000, 0x7777};
  third.Patched = {3100, 0x7778};
  FurtherPair fourth;
  static_cast<PairCheck&>(fourth) = Pair({1100, 0x2222}, {1200, 0x8888});
  FurtherPair fifth;
  static_cast<PairCheck&>(fifth) = Pair({0, 0}, {50, 0x9999});
  for (FurtherPair* pair : {&second, &third, &fourth, &fifth}) block.Pairs.push_back(*pair);
  return block;
}

std::string Said(const Match& match) {
  const char* is[] = {"unknown", "original", "patched"};
  if (match.Is == Identity::Unknown) return "unknown";
  return std::string(is[static_cast<int>(match.Is)]) + " of " + std::to_string(match.Pair) +
         " at " + std::to_string(match.Shift);
}

TEST(IdentifyTest, TheWholeFileIsAnOriginalFirstThenAResult) {
  const CheckBlock block = FivePairs();
  const struct {
    const char* name;
    Fingerprint whole;
    std::string match;
  } cases[] = {
      {"the first original", {1000, 0x1111}, "original of 0 at 0"},
      {"a further original", {2000, 0x3333}, "original of 1 at 0"},
      {"an original that is an earlier pair's result", {1100, 0x2222}, "original of 3 at 0"},
      {"a result", {1200, 0x8888}, "patched of 3 at 0"},
      {"an original without its header", {1488, 0x5555}, "original of 1 at -512"},
      {"a result without its header", {588, 0x6666}, "patched of 1 at -512"},
      {"the empty original", {0, 0}, "original of 4 at 0"},
      {"a pair without fingerprints", {3000, 0x7777}, "unknown"},
      {"an original's size with another CRC", {1000, 0x1112}, "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(Said(MatchWhole(block, c.whole)), c.match) << c.name;
}

TEST(IdentifyTest, AHeaderIsLookedForOnlyWhenTheSizeSaysSo) {
  const CheckBlock block = FivePairs();
  const struct {
    uint64_t size;
    bool may;
  } cases[] = {
      {1512, true},                               // the first original's
      {1612, true},                               // the first result's
      {2512, true},                               // a further original's
      {3512, false},                              // a pair without fingerprints
      {1513, false}, {1000, false}, {562, true},  // the empty original's result
      {512, false},                               // the empty original's, but a header alone
  };
  for (const auto& c : cases) EXPECT_EQ(MayCarryHeader(block, c.size), c.may) << c.size;

  const struct {
    Fingerprint rest;
    std::string match;
  } behind[] = {
      {{1000, 0x1111}, "original of 0 at 512"},
      {{1200, 0x8888}, "patched of 3 at 512"},
      {{1100, 0x2222}, "original of 3 at 512"},
      {{1488, 0x5555}, "unknown"},  // headerless prints are for files without one
      {{3000, 0x7777}, "unknown"},
  };
  for (const auto& c : behind) {
    EXPECT_EQ(Said(MatchBehindHeader(block, c.rest)), c.match) << c.rest.Size;
  }
}

TEST(IdentifyTest, TheWayBackMayLeadToEveryReleaseWithTheSameResult) {
  const CheckBlock block = FivePairs();
  const struct {
    Match match;
    std::vector<size_t> releases;
  } cases[] = {
      {{Identity::Patched, 0, 0}, {0, 1}},   {{Identity::Patched, 1, 0}, {0, 1}},
      {{Identity::Patched, 3, 0}, {3}},      {{Identity::Patched, 1, -512}, {1}},
      {{Identity::Patched, 0, 512}, {0, 1}},
  };
  for (const auto& c : cases) {
    const List<size_t> releases = ReleasesOfResult(block, c.match);
    EXPECT_EQ(std::vector<size_t>(releases.begin(), releases.end()), c.releases) << Said(c.match);
  }
}

TEST(IdentifyTest, TheWrongFileNoticeNamesWhatIsExpected) {
  CheckBlock unnamed;
  unnamed.HasFingerprints = true;
  unnamed.Original = {1000, 0x1111};
  unnamed.Patched = {1100, 0x2222};
  EXPECT_EQ(WrongFileNotice(unnamed, "C:\\games\\game.dat", {7, 0xABCD}),
            "Выбранный файл не подходит для этого патча!\r\n"
            "Ожидается: 1000 байт, CRC32 00001111\r\n"
            "Выбран: 7 байт, CRC32 0000ABCD");
  // With a name in the block the chosen file is named, and what to do said;
  // a pair without fingerprints has no line.
  EXPECT_EQ(WrongFileNotice(FivePairs(), "C:\\games\\other.dat", {7, 0xABCD}),
            "Выбранный файл не подходит для этого патча!\r\n"
            "Ожидается: game.dat, 1000 байт, CRC32 00001111\r\n"
            "Ожидается: 2000 байт, CRC32 00003333\r\n"
            "Ожидается: 1100 байт, CRC32 00002222\r\n"
            "Ожидается: 0 байт, CRC32 00000000\r\n"
            "Выбран: other.dat, 7 байт, CRC32 0000ABCD\r\n"
            "Нужен файл той версии игры, для которой сделан патч.");
}

TEST(IdentifyTest, TheExpectedPrintsFollowTheShift) {
  const CheckBlock block = FivePairs();
  const Expected plain = ExpectedFor(block.Pair(1), 0);
  EXPECT_EQ(plain.Original, (Fingerprint{2000, 0x3333}));
  EXPECT_EQ(plain.Skip, 0u);
  const Expected header = ExpectedFor(block.Pair(1), 512);
  EXPECT_EQ(header.Patched, (Fingerprint{1100, 0x2222}));
  EXPECT_EQ(header.Skip, 512u);
  const Expected headerless = ExpectedFor(block.Pair(1), -512);
  EXPECT_EQ(headerless.Original, (Fingerprint{1488, 0x5555}));
  EXPECT_EQ(headerless.Skip, 0u);
}

}  // namespace
