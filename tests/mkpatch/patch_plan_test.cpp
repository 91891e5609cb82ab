// The planner's patches, read and applied by the program's own reader and
// writer, must give the modified file, and be as small as the format allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

#include "mkpatch/applying/program_apply.h"
#include "mkpatch/authoring/ips_limits.h"
#include "mkpatch/authoring/ips_writer.h"
#include "mkpatch/authoring/patch_plan.h"
#include "mkpatch/checks/payload_walk.h"
#include "reference_plan.h"
#include "test_files.h"

namespace {

using mkpatch::PatchPlan;
using mkpatch::PlannedRecord;
using mkpatch::RecordKind;
using mkpatch::TargetBytes;

// Takes pairs of original and modified bytes through the patch planner and judges the records it
// returns. A round trip plans a pair, writes the records as an IPS file, reads that file back and
// applies what was read to the original. The table cases check the patched bytes and, where given,
// the exact patch size; later tests look at single records near the format's limits. Small random
// and exhaustive cases then compare the planner's size with a separate brute-force minimum.
struct Pair {
  std::string Original;
  std::string Modified;
};

// The same size and seed give the same bytes, because the standard fixes mt19937's sequence. A
// case can therefore call this twice to get two equal files and then edit one.
std::string Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// What the program leaves: the modified file, then what the original keeps past its end.
std::string Expected(const Pair& pair) {
  // replace clamps its count to the original's length: a shorter modified file overlays only the
  // front, and a longer one takes the place of the whole original.
  std::string expected = pair.Original;
  expected.replace(0, pair.Modified.size(), pair.Modified);
  return expected;
}

struct RoundTrip {
  PatchPlan Plan;
  std::string Ips;
  std::string Patched;
};

RoundTrip MakeAndApply(const Pair& pair) {
  RoundTrip trip;
  const TargetBytes target(pair.Original, pair.Modified);
  trip.Plan = mkpatch::PlanPatch(target);
  // With a difference out of reach nothing is written, so Ips and Patched stay empty and the
  // caller has to look at Plan.Unreachable first.
  if (trip.Plan.Unreachable) return trip;
  trip.Ips = mkpatch::WriteIps(trip.Plan.Records, target);
  TestFolder folder;
  // Reading starts at 5, just past the "PATCH" header. The end mark must be found exactly three
  // bytes before the end of the file; a record offset that reads as "EOF" would stop the walk
  // sooner.
  const mkpatch::PayloadWalk walk = mkpatch::WalkRecordsIn(folder.Write("made.ips", trip.Ips), 5);
  EXPECT_EQ(walk.Terminator, trip.Ips.size() - 3);
  EXPECT_EQ(walk.Records.size(), trip.Plan.Records.size());
  trip.Patched = mkpatch::ApplyWithProgram(pair.Original, walk.Records);
  return trip;
}

struct RoundTripCase {
  const char* Name;
  std::function<Pair()> Make;
  uint64_t PatchSize;  // 0 where the size is not the point
};

const RoundTripCase kRoundTrips[] = {
    {"EqualFiles",
     [] {
       return Pair{Noise(5000, 1), Noise(5000, 1)};
     },
     8},
    {"OneByteChanged",
     [] {
       Pair p{Noise(5000, 2), Noise(5000, 2)};
       p.Modified[1234] ^= 0x5A;
       return p;
     },
     8 + 5 + 1},
    {"LongRun",
     [] {
       Pair p{Noise(10000, 3), Noise(10000, 3)};
       p.Modified.replace(100, 5000, 5000, 'A');
       return p;
     },
     8 + 8},
    {"RunLongerThanOneRecord",
     [] {
       // 200000 is 3 * 65535 + 3395, so the run takes four records of 8 bytes; with the header and
       // the end mark the patch is 40 bytes.
       return Pair{std::string(200000, '\0'), std::string(200000, '\xFF')};
     },
     8 + 4 * 8},
    {"DataLongerThanOneRecord",
     [] {
       Pair p{std::string(70000, '\0'), Noise(70000, 4)};
       for (char& c : p.Modified) c = static_cast<char>(c | 1);  // no byte stays
       return p;
     },
     8 + 2 * 5 + 70000},
    {"NearbyChangesShareARecord",
     [] {
       Pair p{std::string(100, 'x'), std::string(100, 'x')};
       // Joined, positions 10 to 15 cost 5 + 6 = 11 bytes against 12 for two records. Positions 40
       // to 46 cost 12 either way, so the total is the same whichever the planner picks.
       p.Modified[10] = 'a';
       p.Modified[15] = 'b';  // a gap of four costs less than a new record
       p.Modified[40] = 'c';
       p.Modified[46] = 'd';  // a gap of five does not
       return p;
     },
     8 + (5 + 6) + (5 + 1) + (5 + 1)},
    {"Growth",
     [] {
       Pair p{Noise(1000, 5), Noise(1000, 5)};
       p.Modified += std::string(300, '\x33');
       p.Modified += "tail";
       return p;
     },
     8 + 8 + (5 + 4)},
    {"GrowthByZerosWritesOnlyTheLastByte",
     [] {
       Pair p{Noise(1000, 6), Noise(1000, 6)};
       // Writing the byte at 100999 alone gives the file its length, and the gap before it reads
       // as zeros.
       p.Modified += std::string(100000, '\0');
       return p;
     },
     8 + 5 + 1},
    {"ShorterModified",
     [] {
       Pair p{Noise(4000, 7), Noise(4000, 7)};
       p.Modified.resize(500);
       p.Modified[3] ^= 1;
       return p;
     },
     8 + 5 + 1},
    {"ChangeAtTheTerminatorOffset",
     [] {
       Pair p{std::string(0x460000, '\0'), std::string(0x460000, '\0')};
       // The offset's three bytes are "EOF" in ASCII, so no record can begin there. It begins one
       // byte earlier and rewrites an unchanged zero.
       p.Modified[0x454F46] = 1;
       return p;
     },
     8 + 5 + 2},
    {"RunFromTheTerminatorOffset",
     [] {
       Pair p{std::string(0x460000, '\0'), std::string(0x460000, '\0')};
       // The first record covers the zero at 454F45 and the first 0x77; the other 99 bytes then
       // fit one run record. The total is 8 + 7 + 8 = 23.
       p.Modified.replace(0x454F46, 100, 100, '\x77');
       return p;
     },
     8 + (5 + 2) + 8},
    {"SixteenMiBScattered",
     [] {
       Pair p{Noise(16 << 20, 8), {}};
       p.Modified = p.Original;
       std::mt19937 random(9);
       for (int i = 0; i < 2000; ++i) {
         const size_t at = random() % p.Modified.size();
         const size_t length = std::min<size_t>(1 + random() % 300, p.Modified.size() - at);
         if (i % 3 == 0) {
           p.Modified.replace(at, length, length, static_cast<char>(random()));
         } else {
           for (size_t k = at; k < at + length; ++k) p.Modified[k] = static_cast<char>(random());
         }
       }
       p.Modified.replace(0xFFFFF0, 16, 16, '\x01');  // up to the last position of 16 MiB
       return p;
     },
     0},
    {"GrowthToTheHighestReachablePosition",
     [] {
       Pair p{std::string(0x1000000, '\0'), std::string(0x1000000, '\0')};
       // Makes the file kHighestReachable + 1 bytes long, so its last byte sits on the highest
       // position a record can write.
       p.Modified += Noise(mkpatch::kHighestReachable + 1 - 0x1000000, 10);
       p.Modified.back() = 'Z';
       return p;
     },
     0},
};

class PlanRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PlanRoundTrip, ProgramTurnsOriginalIntoModified) {
  const Pair pair = GetParam().Make();
  const RoundTrip trip = MakeAndApply(pair);
  ASSERT_FALSE(trip.Plan.Unreachable);
  EXPECT_TRUE(trip.Patched == Expected(pair)) << "patched file differs";
  if (GetParam().PatchSize != 0) {
    EXPECT_EQ(trip.Ips.size(), GetParam().PatchSize);
  }
  for (const PlannedRecord& r : trip.Plan.Records) {
    EXPECT_NE(r.Offset, kTerminatorOffset);
    EXPECT_LE(r.Offset, mkpatch::kHighestOffset);
    EXPECT_GE(r.Size, 1u);
    EXPECT_LE(r.Size, mkpatch::kLargestRecord);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, PlanRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PlanPatch, StartsARecordAtTheTerminatorOffsetOneByteEarlier) {
  std::string original(0x454F50, '\0');
  std::string modified = original;
  modified[0x454F46] = 1;
  const PatchPlan plan = mkpatch::PlanPatch(TargetBytes(original, modified));
  ASSERT_EQ(plan.Records.size(), 1u);
  EXPECT_EQ(plan.Records[0], (PlannedRecord{RecordKind::Data, 0x454F45, 2, 0}));
}

TEST(PlanPatch, ReachesPastTheHighestOffsetFromIt) {
  std::string original(0x1000100, '\0');
  std::string modified = original;
  modified[0x1000010] = 7;
  // The highest offset is FFFFFF, so a record from there to 1000010 covers 1000010 - FFFFFF + 1 =
  // 12 bytes, all in hexadecimal.
  const PatchPlan plan = mkpatch::PlanPatch(TargetBytes(original, modified));
  ASSERT_EQ(plan.Records.size(), 1u);
  EXPECT_EQ(plan.Records[0].Offset, mkpatch::kHighestOffset);
  EXPECT_EQ(plan.Records[0].Size, 0x12u);
}

TEST(PlanPatch, RefusesDifferencesBeyondTheFormatsReach) {
  const uint64_t past = mkpatch::kHighestReachable + 1;
  std::string original(past + 10, '\0');
  std::string modified = original;
  modified[past + 2] = 1;
  EXPECT_EQ(mkpatch::PlanPatch(TargetBytes(original, modified)).Unreachable, past + 2);

  std::string grown(past + 1, '\0');  // its last byte lies past the reach
  EXPECT_EQ(mkpatch::PlanPatch(TargetBytes(std::string(16, '\0'), grown)).Unreachable, past);

  // One byte shorter, the last byte falls on kHighestReachable and can be written; the zeros
  // before it need no record.
  std::string reachable(past, '\0');
  EXPECT_FALSE(mkpatch::PlanPatch(TargetBytes(std::string(16, '\0'), reachable)).Unreachable);
}

// The fewest patch bytes, by trying every record at every position from
// `from` on, where no earlier position needs writing. Written apart from the
// planner: what must be written is worked out here again.
uint64_t CheapestPatch(const Pair& pair, uint64_t from = 0) {
  const TargetBytes target(pair.Original, pair.Modified);
  const uint64_t size = target.Size();
  const uint64_t n = pair.Original.size();
  const uint64_t m = pair.Modified.size();
  // Positions that only the original has are kept and need nothing. Past the original's end a zero
  // appears by itself, except as the last byte, which must be written to give the file its length.
  const auto required = [&](uint64_t i) {
    if (i < std::min(n, m)) return pair.Original[i] != pair.Modified[i];
    return i >= n && i < m && (pair.Modified[i] != 0 || i == m - 1);
  };
  // Half the maximum, so that adding a record's cost to an unreached position cannot wrap round to
  // a small number.
  constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max() / 2;
  std::vector<uint64_t> cost(size - from + 1, kNone);  // cost[j - from]
  cost[0] = 0;
  // cost[j - from] becomes the fewest bytes that settle the positions before j: either j - 1 is
  // skipped, or a last record covers i to j - 1. Record lengths are not capped here and the work
  // grows with the cube of the range, so callers must keep the range short.
  for (uint64_t j = from + 1; j <= size; ++j) {
    uint64_t& best = cost[j - from];
    if (!required(j - 1)) best = cost[j - 1 - from];
    for (uint64_t i = j; i-- > from;) {
      if (!mkpatch::IsRecordStart(i)) continue;
      best = std::min(best, cost[i - from] + 5 + (j - i));
      bool constant = true;
      for (uint64_t k = i; k < j; ++k) constant = constant && target.At(k) == target.At(i);
      if (constant) best = std::min(best, cost[i - from] + 8);
    }
  }
  return 8 + cost[size - from];
}

TEST(PlanPatch, IsAsSmallAsTheCheapestPatch) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    Pair pair;
    const size_t size = random() % 60;
    for (size_t i = 0; i < size; ++i) pair.Original += static_cast<char>(random() % 3);
    pair.Modified = pair.Original;
    const int edits = static_cast<int>(random() % 5);
    // An empty file has no position to edit, and the modulo below would divide by zero.
    for (int e = 0; e < edits && !pair.Modified.empty(); ++e) {
      const size_t at = random() % pair.Modified.size();
      const size_t length = std::min<size_t>(random() % 20, pair.Modified.size() - at);
      const bool run = random() % 2 == 0;
      const char value = static_cast<char>(random() % 3);
      for (size_t k = at; k < at + length; ++k) {
        pair.Modified[k] = run ? value : static_cast<char>(random() % 3);
      }
    }
    const size_t resize = random() % 4;
    if (resize == 1) pair.Modified.resize(pair.Modified.size() + random() % 20, '\0');
    if (resize == 2) pair.Modified.append(random() % 20, static_cast<char>(random() % 3));
    // The + 1 lets the cut take the whole file and keeps the modulo valid for an empty one.
    if (resize == 3)
      pair.Modified.resize(pair.Modified.size() - random() % (pair.Modified.size() + 1));

    const RoundTrip trip = MakeAndApply(pair);
    ASSERT_TRUE(trip.Patched == Expected(pair)) << "round " << round;
    ASSERT_EQ(trip.Ips.size(), CheapestPatch(pair)) << "round " << round;
  }
}

// No record starts at 454F46: every one or two changed bytes around it, on
// zeros and on a run of equal bytes.
TEST(PlanPatch, IsAsSmallAsTheCheapestPatchAroundTheTerminatorOffset) {
  constexpr uint64_t kFrom = kTerminatorOffset - 12;
  constexpr uint64_t kEnd = kTerminatorOffset + 6;
  for (const char background : {'\0', '\x07'}) {
    Pair pair{std::string(kEnd + 4, '\0'), {}};
    std::fill(pair.Original.begin() + kFrom, pair.Original.end(), background);
    pair.Modified = pair.Original;
    for (uint64_t a = kFrom; a < kEnd; ++a) {
      for (uint64_t b = a; b < kEnd; ++b) {
        pair.Modified[a] = 1;
        pair.Modified[b] = 2;
        const PatchPlan plan = mkpatch::PlanPatch(TargetBytes(pair.Original, pair.Modified));
        // Nothing before kFrom differs, so the search can start there and covers 22 positions
        // instead of more than four million.
        ASSERT_EQ(mkpatch::PatchSize(plan.Records), CheapestPatch(pair, kFrom))
            << std::hex << "changes at " << a << " and " << b;
        pair.Modified[a] = pair.Modified[b] = background;
      }
    }
  }
}

}  // namespace

// The planner reads the files once and plans as it goes; it must give
// exactly the records, and the writer exactly the bytes, of the planner
// that listed every span first, kept in the tests as the reference.
void ExpectSameAsReference(const Pair& pair, const std::string& what) {
  const TargetBytes target(pair.Original, pair.Modified);
  const std::vector<mkpatch::PositionSpan> spans = mkpatch::RequiredSpans(target);
  const std::vector<mkpatch::PositionSpan> reference = reference_plan::ReferenceSpans(target);
  ASSERT_EQ(spans.size(), reference.size()) << what;
  for (size_t i = 0; i < spans.size(); ++i) {
    ASSERT_EQ(spans[i].First, reference[i].First) << what << ", span " << i;
    ASSERT_EQ(spans[i].Last, reference[i].Last) << what << ", span " << i;
  }
  const PatchPlan plan = mkpatch::PlanPatch(target);
  const PatchPlan old = reference_plan::ReferencePlan(target);
  ASSERT_EQ(plan.Unreachable, old.Unreachable) << what;
  ASSERT_TRUE(plan.Records == old.Records) << what;
  if (plan.Unreachable) return;
  const std::string ips = reference_plan::ReferenceIps(old.Records, target);
  ASSERT_TRUE(mkpatch::WriteIps(plan.Records, target) == ips) << what;
  ASSERT_TRUE(mkpatch::PlanIps(target) == ips) << what;
}

TEST_P(PlanRoundTrip, GivesTheReferencePlannersRecords) {
  ExpectSameAsReference(GetParam().Make(), GetParam().Name);
}

// Modified from the original: every fourth byte (all spans in one window), bytes
// two apart around the terminator's offset, runs that reach it, a record
// moved back from past the highest offset, and growth of each kind.
struct ReferenceCase {
  const char* Name;
  std::function<Pair()> Make;
};

const ReferenceCase kReferenceCases[] = {
    {"EveryFourthByte",
     [] {
       Pair p{Noise(300000, 11), {}};
       p.Modified = p.Original;
       for (size_t i = 0; i < p.Modified.size(); i += 4) p.Modified[i] ^= 0x21;
       return p;
     }},
    {"RunsBetweenData",
     [] {
       Pair p{Noise(200000, 12), {}};
       p.Modified = p.Original;
       for (size_t i = 0; i + 40 < p.Modified.size(); i += 37) {
         p.Modified.replace(i, 9 + i % 13, 9 + i % 13, static_cast<char>(i % 7));
         p.Modified[i + 25] ^= 1;
       }
       return p;
     }},
    {"AroundTheTerminatorOffset",
     [] {
       Pair p{std::string(0x455000, '\x07'), {}};
       p.Modified = p.Original;
       for (uint64_t at = kTerminatorOffset - 9; at < kTerminatorOffset + 9; at += 2) {
         p.Modified[at] = static_cast<char>(at);
       }
       return p;
     }},
    {"RunsThroughTheTerminatorOffset",
     [] {
       Pair p{Noise(0x456000, 13), {}};
       p.Modified = p.Original;
       p.Modified.replace(kTerminatorOffset - 3, 30, 30, '\x55');
       p.Modified.replace(kTerminatorOffset + 40, 3, 3, '\x56');
       return p;
     }},
    {"PastTheHighestOffset",
     [] {
       Pair p{Noise(0x1000100, 14), {}};
       p.Modified = p.Original;
       p.Modified[0xFFFFF0] ^= 1;
       p.Modified[0x1000004] ^= 1;
       p.Modified.replace(0x1000040, 20, 20, '\0');
       return p;
     }},
    {"ChangesThenGrowth",
     [] {
       Pair p{Noise(5000, 15), {}};
       p.Modified = p.Original;
       p.Modified[4999] ^= 1;  // touches the growth that follows
       p.Modified += "grown";
       p.Modified += std::string(17, '\0');
       p.Modified += "x";
       p.Modified += std::string(9, '\0');
       return p;
     }},
    {"GrowthEndingInZeros",
     [] {
       Pair p{Noise(4096, 16), {}};
       p.Modified = p.Original + std::string(3, '\x01') + std::string(100, '\0');
       return p;
     }},
    {"GrowthOfOneZero",
     [] {
       return Pair{Noise(100, 17), Noise(100, 17) + std::string(1, '\0')};
     }},
    {"FromNothing",
     [] {
       return Pair{{}, Noise(70000, 18)};
     }},
    {"ToNothing",
     [] {
       return Pair{Noise(1000, 19), {}};
     }},
    {"DifferenceBeyondTheReach",
     [] {
       Pair p{std::string(mkpatch::kHighestReachable + 100, '\0'), {}};
       p.Modified = p.Original;
       p.Modified[10] = 1;
       p.Modified.replace(mkpatch::kHighestReachable - 2, 6, 6, '\x09');
       return p;
     }},
    {"GrowthBeyondTheReach",
     [] {
       return Pair{std::string(10, '\0'), std::string(mkpatch::kHighestReachable + 2, '\0')};
     }},
};

class PlanAsTheReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(PlanAsTheReference, GivesTheSameRecords) {
  ExpectSameAsReference(GetParam().Make(), GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PlanAsTheReference, testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Short pairs of every length around the eight-byte steps of the scans, with
// few byte values, so that runs, joins and growth meet in every way.
TEST(PlanAsTheReference, GivesTheSameRecordsForSmallPairs) {
  std::mt19937 random(20270104);
  for (int round = 0; round < 3000; ++round) {
    Pair pair;
    const size_t size = random() % 80;
    for (size_t i = 0; i < size; ++i) pair.Original += static_cast<char>(random() % 3);
    pair.Modified = pair.Original;
    const int edits = static_cast<int>(random() % 6);
    for (int e = 0; e < edits && !pair.Modified.empty(); ++e) {
      const size_t at = random() % pair.Modified.size();
      const size_t length = std::min<size_t>(random() % 24, pair.Modified.size() - at);
      const bool run = random() % 2 == 0;
      const char value = static_cast<char>(random() % 3);
      for (size_t k = at; k < at + length; ++k) {
        pair.Modified[k] = run ? value : static_cast<char>(random() % 3);
      }
    }
    const size_t resize = random() % 4;
    if (resize == 1) pair.Modified.resize(pair.Modified.size() + random() % 40, '\0');
    if (resize == 2) pair.Modified.append(random() % 40, static_cast<char>(random() % 3));
    if (resize == 3)
      pair.Modified.resize(pair.Modified.size() -
                           random() % (size + 1) % (pair.Modified.size() + 1));
    ExpectSameAsReference(pair, "round " + std::to_string(round));
  }
}
