/*
 * Holds WriteRecords, which writes records in windows, against a byte-by-byte apply of the same
 * records to the same original. Reference encodes the records into a patch executable and runs
 * LiteralApply on it; Written makes table rows of them and lets WriteRecords change a file under
 * given limits. Both files are read back from disk and must be equal, with fixed cases first and
 * random ones after. The remaining tests check that only rows to execute are written and, from the
 * plan alone, how long its windows get.
 */
#include "patch/record_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "literal_reference.h"
#include "patch/record_list.h"
#include "payload_bytes.h"
#include "test_files.h"

namespace {

constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

// The name goes into the failure message, as the same records run under every entry.
struct NamedLimits {
  const char* name;
  WindowLimits limits;
};

// From every record alone to everything in one window; the small ones make
// windows end inside runs of close records.
const NamedLimits kLimits[] = {
    {"the program's", kWindowLimits},
    {"every record alone", {0, 0}},
    {"only adjacent records joined", {0, kNoLimit}},
    {"small windows", {3, 12}},
    {"one window", {kNoLimit, kNoLimit}},
};

class RecordWriterTest : public ::testing::Test {
 protected:
  // The original after WriteRecords, every row "Execute".
  Bytes Written(const Bytes& original, const std::vector<PatchRecord>& records,
                const WindowLimits& limits) {
    RecordTable table;
    // Rows keep the order of the records, because where two overlap the later one has to win.
    for (const PatchRecord& record : records) AppendRecordRow(table, record);
    return WrittenWith(original, records, table, limits);
  }

  // Takes a finished table, so that a test can change the actions of rows before they are written.
  Bytes WrittenWith(const Bytes& original, const std::vector<PatchRecord>&,
                    const RecordTable& table, const WindowLimits& limits) {
    const std::string path = folder_.Path("windowed.dat");
    // Written afresh on each call: the path is the same for all limits, and the result of one
    // would otherwise be the input of the next.
    WriteFile(path, original);
    ByteFile file;
    file.BindName(path);
    file.OpenExisting();
    WriteRecords(file, table, limits);
    // Closed before the file is read back by its path, so that the comparison sees the finished
    // file.
    file.CloseByteFile();
    return ReadFile(path);
  }

  // The original after the byte-by-byte apply of the same records.
  Bytes Reference(const Bytes& original, const std::vector<PatchRecord>& records) {
    std::vector<Bytes> encoded;
    for (const PatchRecord& r : records) {
      // The fields in use depend on the kind: a run has RunCount and RunValue, a data record Data
      // and Length.
      encoded.push_back(r.IsRun() ? RunRecord(r.Offset, r.RunCount, r.RunValue)
                                  : DataRecord(r.Offset, Bytes(r.Data, r.Data + r.Length)));
    }
    const std::string exe = folder_.Path("fix.exe");
    const std::string path = folder_.Path("reference.dat");
    WriteFile(exe, PatchExecutable(Payload(encoded)));
    WriteFile(path, original);
    ByteFile workingCopy;
    workingCopy.BindName(exe);
    workingCopy.OpenExisting();
    ByteFile file;
    file.BindName(path);
    file.OpenExisting();
    RecordTable table;
    // EXPECT_TRUE, as gtest's fatal ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(LiteralApply(workingCopy, file, table));
    file.CloseByteFile();
    return ReadFile(path);
  }

  // gtest makes a new fixture for each test, so tests share no files; the calls within one test
  // do.
  TestFolder folder_;
};

TEST_F(RecordWriterTest, GivesWhatTheBytewiseApplyGives) {
  const Bytes digits = BytesOf("0123456789");
  // The second case, traced: "ABCDE" at 2 gives 01ABCDE789, the run of two at 3 gives 01AzzDE789,
  // "QR" at 5 gives 01AzzQR789 and "w" at 1 gives 0wAzzQR789. Written in any other order of the
  // overlapping records, the bytes would differ.
  struct Case {
    const char* name;
    Bytes original;
    std::vector<PatchRecord> records;
  } cases[] = {
      {"no records", digits, {}},
      {"overlapping, the later one wins",
       digits,
       {DataOf(2, BytesOf("ABCDE")), RunOf(3, 2, 'z'), DataOf(5, BytesOf("QR")),
        DataOf(1, BytesOf("w"))}},
      {"the later one lower and inside the earlier",
       digits,
       {DataOf(6, BytesOf("xy")), DataOf(1, BytesOf("ABCDEFGH")), DataOf(4, BytesOf("m"))}},
      {"the same place twice", digits, {RunOf(3, 4, 'a'), RunOf(3, 4, 'b')}},
      {"adjacent, and one byte apart",
       digits,
       {DataOf(0, BytesOf("AB")), DataOf(2, BytesOf("CD")), RunOf(5, 2, 'r'),
        DataOf(8, BytesOf("E"))}},
      {"out of order and far apart",
       Bytes(300, '.'),
       {DataOf(250, BytesOf("late")), DataOf(3, BytesOf("early")), RunOf(120, 9, 'm')}},
      {"runs of none among the others",
       digits,
       {DataOf(1, BytesOf("ab")), RunOf(2, 0, 'x'), RunOf(4, 0, 'x'), DataOf(5, BytesOf("c"))}},
      {"runs of none past the end, which never grow the file",
       BytesOf("0123"),
       {DataOf(1, BytesOf("A")), RunOf(6, 0, 'x'), RunOf(40, 0, 'x')}},
      {"a window across the old end",
       digits,
       {DataOf(8, BytesOf("ABCD")), DataOf(14, BytesOf("EF"))}},
      {"a gap across the old end", digits, {DataOf(6, BytesOf("x")), RunOf(12, 3, 'y')}},
      {"a gap wholly past the old end",
       BytesOf("01"),
       {DataOf(5, BytesOf("a")), DataOf(9, BytesOf("b"))}},
      {"a gap past the old end, after another window",
       BytesOf("01"),
       {DataOf(0, BytesOf("abcdef")), DataOf(6, BytesOf("ghij")), DataOf(40, BytesOf("x")),
        DataOf(43, BytesOf("y"))}},
      {"past the end, then inside the gap",
       BytesOf("01"),
       {RunOf(6, 2, 'r'), DataOf(3, BytesOf("x"))}},
      {"an empty original", {}, {DataOf(3, BytesOf("abc")), RunOf(0, 1, 'z')}},
      {"a record longer than the small windows",
       Bytes(70000, '.'),
       {DataOf(10, Bytes(65535, 'L')), DataOf(5, BytesOf("head")), DataOf(65546, BytesOf("tail"))}},
      {"a chain of overlapping records longer than a window",
       Bytes(200000, '.'),
       {DataOf(0, Bytes(65535, 'a')), DataOf(50000, Bytes(65535, 'b')), RunOf(100000, 65535, 'c'),
        DataOf(150000, Bytes(65535, 'd')), DataOf(200000, Bytes(65535, 'e')),
        DataOf(250000, Bytes(65535, 'f')), DataOf(120000, BytesOf("inside")),
        RunOf(40000, 300, 'g')}},
  };
  for (const Case& c : cases) {
    // Made once for each case, outside the loop over the limits: they may change how the file is
    // written, not what it holds.
    const Bytes expected = Reference(c.original, c.records);
    for (const NamedLimits& l : kLimits) {
      EXPECT_EQ(Written(c.original, c.records, l.limits), expected) << c.name << ", " << l.name;
    }
  }
}

TEST_F(RecordWriterTest, GivesWhatTheBytewiseApplyGivesForRandomPayloads) {
  // A fixed seed, so a failing round comes back with the same records on the next run.
  std::mt19937 random(1109);
  for (int round = 0; round < 60; ++round) {
    Bytes original(random() % 3000);
    for (uint8_t& byte : original) byte = static_cast<uint8_t>(random());
    // Clustered records, some overlapping, some past the end.
    std::vector<PatchRecord> records(random() % 80);
    uint32_t at = random() % 100;
    for (PatchRecord& record : records) {
      // One record in four jumps to anywhere from 0 to 3499; the others start 0 to 39 bytes after
      // the previous start. With lengths up to 60 they overlap, touch or leave small gaps, and as
      // an original has at most 2999 bytes, some land past its end.
      at = random() % 4 == 0 ? random() % 3500 : at + random() % 40;
      const uint16_t length = static_cast<uint16_t>(random() % 60);
      if (random() % 3 == 0) {
        record = RunOf(at, length, static_cast<uint8_t>(random()));
      } else {
        // One byte more than drawn, 1 to 60, since a data record of length 0 would be encoded as a
        // run. Runs keep the drawn length and may be of none.
        Bytes data(length + 1);
        for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
        record = DataOf(at, data);
      }
    }
    const Bytes expected = Reference(original, records);
    for (const NamedLimits& l : kLimits) {
      // Fatal, unlike the check in the fixed cases: the first mismatch ends the test, and its
      // round is enough to find the records.
      ASSERT_EQ(Written(original, records, l.limits), expected)
          << "round " << round << ", " << l.name;
    }
  }
}

// Only rows whose Action is "Execute" are written, nor do the others make
// the file longer; the bytes between the written ones stay.
TEST_F(RecordWriterTest, WritesOnlyTheRecordsToExecute) {
  const std::vector<PatchRecord> records = {DataOf(1, BytesOf("AB")), DataOf(2, BytesOf("xyz")),
                                            RunOf(5, 2, 'r'), DataOf(20, BytesOf("far"))};
  RecordTable table;
  for (const PatchRecord& record : records) AppendRecordRow(table, record);
  // Rows count from 0, so this leaves out "xyz" and the next line "far". What remains turns
  // 0123456789 into 0AB3456789 and then 0AB34rr789; "far" at 20 would have made the file longer.
  table.SetAction(1, RecordAction::Other);
  table.SetAction(3, RecordAction::None);
  for (const NamedLimits& l : kLimits) {
    EXPECT_EQ(WrittenWith(BytesOf("0123456789"), records, table, l.limits), BytesOf("0AB34rr789"))
        << l.name;
  }
}

}  // namespace

namespace {

// However the records overlap, no window is longer than the limit (or than
// the one record it holds), and the windows share no byte.
TEST(WritePlanTest, KeepsEveryWindowWithinTheLimit) {
  RecordTable table;
  // Starts lie 20000 apart and each run is 65535 long, so every run overlaps the next and all 40
  // form one chain that has to be split.
  for (uint32_t i = 0; i < 40; ++i) table.Append(RunOf(i * 20000, 65535, 'x'));
  // Last in the table but near the start of the file, from 3 to 65538, so the order of rows is not
  // the order of places.
  table.Append(DataOf(3, Bytes(65535, 'y')));
  const WritePlan plan(table, 100, kWindowLimits);
  uint32_t previousEnd = 0;
  for (const PlannedWindow& window : plan.Windows()) {
    EXPECT_LE(window.End - window.Begin, kWindowLimits.MaxWindow);
    // Windows must also come in ascending order; one may begin exactly where the previous one
    // ended.
    EXPECT_GE(window.Begin, previousEnd);
    previousEnd = window.End;
  }
  // The last run has the highest end: 780000 + 65535 = 845535, far past the 100 bytes of the file.
  EXPECT_EQ(plan.NewSize(), 39u * 20000 + 65535);
}

}  // namespace
