#include "patch/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"

namespace {

using Update = uint32_t (*)(uint32_t, const uint8_t*, size_t);

struct Way {
  const char* name;
  Update update;
  bool (*available)();
};

bool Always() {
  return true;
}

// The table on every processor, the foldings where the processor has them,
// and the choice between them that the program makes.
const Way kWays[] = {
    {"Table", Crc32UpdateTable, Always},
    {"Folding", Crc32UpdateFolding, Crc32FoldingAvailable},
    {"WideFolding", Crc32UpdateWideFolding, Crc32WideFoldingAvailable},
    {"Chosen", Crc32Update, Always},
};

// The plain reference: one bit at a time.
uint32_t BitwiseUpdate(uint32_t state, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    state ^= bytes[i];
    for (int k = 0; k < 8; ++k) state = (state >> 1) ^ ((state & 1) != 0 ? 0xEDB88320u : 0);
  }
  return state;
}

Bytes RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Bytes of a small generator that anyone can repeat, so that the values
// below can be checked with zlib.crc32 over the same bytes.
Bytes GeneratedBytes(size_t count) {
  Bytes bytes(count);
  uint32_t x = 1;
  for (uint8_t& byte : bytes) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

class Crc32Way : public testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << "this processor has no such multiply";
  }
  uint32_t Of(const uint8_t* bytes, size_t count) const {
    return Crc32Final(GetParam().update(kCrc32Initial, bytes, count));
  }
};

TEST_P(Crc32Way, GivesTheKnownValues) {
  const Bytes check = BytesOf("123456789");
  EXPECT_EQ(0xCBF43926u, Of(check.data(), check.size()));
  EXPECT_EQ(0u, Of(nullptr, 0));
  EXPECT_EQ(0x12345678u, GetParam().update(0x12345678u, nullptr, 0));
  // 3 MiB and 5 bytes, whole, from the second byte (no block starts on a
  // boundary) and the first 1000.
  const Bytes large = GeneratedBytes(3 * 1024 * 1024 + 5);
  EXPECT_EQ(0x471E8B7Au, Of(large.data(), large.size()));
  EXPECT_EQ(0x31AC253Du, Of(large.data() + 1, large.size() - 1));
  EXPECT_EQ(0xA346F0DCu, Of(large.data(), 1000));
}

TEST_P(Crc32Way, MatchesTheBitwiseReferenceAtAnyLengthAndAlignment) {
  const Bytes bytes = RandomBytes(8192 + 64, 5);
  // Every length up to five 128-byte steps, from every position in 16 bytes:
  // the short inputs, the lanes' start and every tail.
  for (size_t at = 0; at < 16; ++at) {
    for (size_t count = 0; count <= 640; ++count) {
      const uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(count + 1);
      ASSERT_EQ(BitwiseUpdate(state, bytes.data() + at, count),
                GetParam().update(state, bytes.data() + at, count))
          << "at " << at << ", " << count << " bytes";
    }
  }
  std::mt19937 random(11);
  for (int i = 0; i < 300; ++i) {
    const size_t at = random() % 64;
    const size_t count = random() % 8193;
    const uint32_t state = random();
    ASSERT_EQ(BitwiseUpdate(state, bytes.data() + at, count),
              GetParam().update(state, bytes.data() + at, count))
        << "at " << at << ", " << count << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, Crc32Way, testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

// Pieces cut at random points and each fed by a way picked at random give the
// value of the whole: every way leaves the register as the others take it.
TEST(Crc32, PiecesFedByAnyWayGiveTheValueOfTheWhole) {
  std::vector<Update> ways = {Crc32UpdateTable, Crc32Update};
  if (Crc32FoldingAvailable()) ways.push_back(Crc32UpdateFolding);
  if (Crc32WideFoldingAvailable()) ways.push_back(Crc32UpdateWideFolding);
  std::mt19937 random(7);
  const Bytes bytes = RandomBytes(256 * 1024 + 37, 3);
  const uint32_t whole = Crc32Final(BitwiseUpdate(kCrc32Initial, bytes.data(), bytes.size()));
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<size_t> cuts = {0, bytes.size()};
    for (int i = static_cast<int>(random() % 8); i > 0; --i)
      cuts.push_back(random() % (bytes.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    uint32_t state = kCrc32Initial;
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
      state = ways[random() % ways.size()](state, bytes.data() + cuts[i], cuts[i + 1] - cuts[i]);
    ASSERT_EQ(whole, Crc32Final(state)) << "trial " << trial;
  }
  EXPECT_EQ(whole, Crc32Of(bytes.data(), bytes.size()));
}

}  // namespace
