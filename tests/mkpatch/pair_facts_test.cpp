// What build and make learn of an original by reading it once under the
// patch: both fingerprints, those without a copier's header (from the
// CRC-32 of the whole file and of the header alone), and the undo data,
// each against a reference made from the bytes in memory.
#include <gtest/gtest.h>

#include "mkpatch/authoring/crc32_tail.h"
#include "mkpatch/authoring/pair_facts.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/crc32.h"
#include "patch/undo_data.h"
#include "payload_bytes.h"
#include "test_files.h"

namespace {

using mkpatch::CompareResult;
using mkpatch::Comparison;
using mkpatch::MeasurePair;
using mkpatch::PairFacts;
using mkpatch::PairRequest;

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // The formula repeats every 1,771 bytes, which is no divisor of the header size: bytes read 512
  // too early or too late differ from the expected ones.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) % 253);
  return bytes;
}

uint32_t CrcOf(std::string_view bytes) {
  return Crc32Of(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Crc32OfTail, IsTheCrcOfTheBytesAfterTheHead) {
  const std::string bytes = Pattern(3 * 1024 * 1024 + 17);
  for (const size_t whole :
       {size_t{0}, size_t{1}, size_t{512}, size_t{513}, size_t{4096}, bytes.size()}) {
    for (const size_t head : {size_t{0}, size_t{1}, size_t{511}, size_t{512}}) {
      // A head cannot be longer than its file. What remains includes both edges: no head, where
      // the answer is the CRC of the whole, and a head that is the whole file, where it is the CRC
      // of no bytes.
      if (head > whole) continue;
      const std::string_view all = std::string_view(bytes).substr(0, whole);
      EXPECT_EQ(mkpatch::Crc32OfTail(CrcOf(all), CrcOf(all.substr(0, head)), whole - head),
                CrcOf(all.substr(head)))
          << whole << " bytes without " << head;
    }
  }
}

// The patched file the records make: each written in turn, growth in zeros,
// then cut.
std::string Applied(std::string file, const std::vector<PatchRecord>& records,
                    std::optional<uint64_t> cutTo) {
  // This is the plain reference for MeasurePair, so it works on the bytes in memory and shares no
  // code with it. The order counts: all records first, even those past the cut, then the cut.
  for (const PatchRecord& r : records) {
    const size_t end = r.Offset + r.ByteCount();
    // Only growth happens here. For the case Empty a record of 3 bytes at 3 makes the file 6 bytes
    // long, with zeros in the first three.
    if (file.size() < end) file.resize(end, '\0');
    for (size_t i = 0; i < r.ByteCount(); ++i) {
      file[r.Offset + i] = static_cast<char>(r.IsRun() ? r.RunValue : r.Data[i]);
    }
  }
  if (cutTo && *cutTo < file.size()) file.resize(*cutTo);
  return file;
}

struct FactsCase {
  const char* Name;
  size_t OriginalSize;
  std::vector<PatchRecord> Records;
  std::optional<uint64_t> CutTo;
  bool Headerless;  // whether the fingerprints without a header are taken
};

// Headerless fingerprints need three things: a size 512 over a multiple of 1024, no record that
// starts below 512, and a result longer than the header. The cases stand on both sides of each: a
// record at 512 or at 511, a cut to 900 or to 300, a size of 1,536 or 5,000.
const FactsCase kFacts[] = {
    {"InPlace", 5000, {DataOf(600, BytesOf("abc")), RunOf(3000, 40, 7)}, {}, false},
    {"HeaderSizedLeavingTheHeader", 512 + 3 * 1024, {DataOf(512, BytesOf("x"))}, {}, true},
    {"HeaderSizedWritingIntoTheHeader", 512 + 3 * 1024, {DataOf(511, BytesOf("xy"))}, {}, false},
    {"HeaderSizedGrowing", 1536, {DataOf(2000, BytesOf("tail"))}, {}, true},
    {"HeaderSizedCut", 1536, {DataOf(700, BytesOf("a"))}, 900, true},
    {"HeaderSizedCutIntoTheHeader", 1536, {}, 300, false},
    {"HeaderSizedWithoutRecords", 1536, {}, {}, true},
    {"CutFarBelow", 70000, {DataOf(10, BytesOf("ab")), DataOf(60000, BytesOf("gone"))}, 20, false},
    {"Empty", 0, {DataOf(3, BytesOf("new"))}, {}, false},
};

class MeasurePairTest : public testing::TestWithParam<FactsCase> {
 protected:
  TestFolder folder_;
};

TEST_P(MeasurePairTest, GivesWhatTheBytesGive) {
  const FactsCase& c = GetParam();
  const std::string original = Pattern(c.OriginalSize);
  const std::string name = folder_.Write("game.dat", original);
  const std::string patched = Applied(original, c.Records, c.CutTo);
  const PairFacts facts = MeasurePair(name, c.Records, PairRequest{c.CutTo, true});
  EXPECT_EQ(facts.OriginalSize, original.size());
  EXPECT_EQ(facts.Original, FingerprintOf(original));
  EXPECT_EQ(facts.Patched, FingerprintOf(patched));
  ASSERT_EQ(facts.Headerless.has_value(), c.Headerless);
  if (c.Headerless) {
    EXPECT_EQ(facts.Headerless->HeaderSize, 512u);
    EXPECT_EQ(facts.Headerless->Original, FingerprintOf(original.substr(512)));
    EXPECT_EQ(facts.Headerless->Patched, FingerprintOf(patched.substr(512)));
  }
  // The undo data turns the patched file back into the original.
  const std::optional<UndoView> undo = ReadUndo(facts.Undo.data(), facts.Undo.size());
  ASSERT_TRUE(undo.has_value());
  EXPECT_EQ(facts.UndoSize, facts.Undo.size());
  // The file is first made at least as long as the original, since a range may lie past the
  // patched end and replacing there would throw. CutFarBelow goes from 20 bytes to 70,000 before
  // its ranges are filled in. The last resize drops what the patch had added: HeaderSizedGrowing
  // goes from 2,004 back to 1,536.
  std::string back = patched;
  back.resize(std::max<size_t>(back.size(), undo->Length), '\0');
  for (const SavedRange& range : undo->Ranges) {
    back.replace(range.Position, range.Length, reinterpret_cast<const char*>(range.Bytes),
                 range.Length);
  }
  back.resize(undo->Length);
  EXPECT_TRUE(back == original);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeasurePairTest, testing::ValuesIn(kFacts),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MeasurePair, LeavesOutUndoDataOverItsLimitOrNotAskedFor) {
  TestFolder folder;
  const std::string name = folder.Write("game.dat", Pattern(100000));
  const std::vector<PatchRecord> records{DataOf(10, BytesOf("ab"))};
  const PairFacts cut = MeasurePair(name, records, PairRequest{50, true, 1000});
  EXPECT_TRUE(cut.Undo.empty());
  // The size is told even when the data is left out for being over the limit of 1,000. It is 16
  // bytes, then 16 more before each saved range: 2 bytes under the record and the 99,950 cut off,
  // together 100,000.
  EXPECT_EQ(cut.UndoSize, 16 + (16 + 2) + (16 + 100000 - 50));
  EXPECT_TRUE(MeasurePair(name, records, PairRequest{{}, false}).Undo.empty());
}

TEST(MeasurePair, NamesAnOriginalItCannotRead) {
  TestFolder folder;
  try {
    MeasurePair(folder.Path("missing.dat"), {}, PairRequest{});
    // Reached only when nothing was thrown. An exception of another type is not caught below and
    // fails the test as well.
    FAIL() << "measured a missing file";
  } catch (const mkpatch::Refusal& refusal) {
    EXPECT_EQ(refusal.Text, folder.Path("missing.dat") + ": reading it failed: File not found");
  }
}

// FirstDifference counts from 0 and is set only when a byte within the common length differs. When
// one file is merely longer, Same is false and there is no position.
struct CompareCase {
  const char* Name;
  std::string Modified;  // from the patched "0123456789" with "AB" at 2
  bool Same;
  std::optional<uint64_t> FirstDifference;
};

const CompareCase kComparisons[] = {
    {"Same", "01AB456789", true, {}},           {"DiffersInTheRecord", "01AC456789", false, 3},
    {"DiffersOutside", "01AB45678x", false, 9}, {"Shorter", "01AB45", false, {}},
    {"Longer", "01AB456789+", false, {}},       {"Empty", "", false, {}},
};

class CompareResultTest : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareResultTest, FindsTheFirstByteThatDiffers) {
  const CompareCase& c = GetParam();
  TestFolder folder;
  const Comparison comparison =
      CompareResult(folder.Write("game.dat", "0123456789"), {DataOf(2, BytesOf("AB"))},
                    folder.Write("new.dat", c.Modified));
  EXPECT_EQ(comparison.Same, c.Same);
  EXPECT_EQ(comparison.FirstDifference, c.FirstDifference);
  // The record covers bytes 2 and 3 of ten, so the result stays at 10 bytes in each case, whatever
  // the modified file's size.
  EXPECT_EQ(comparison.ResultSize, 10u);
  EXPECT_EQ(comparison.ModifiedSize, c.Modified.size());
}

INSTANTIATE_TEST_SUITE_P(Files, CompareResultTest, testing::ValuesIn(kComparisons),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
