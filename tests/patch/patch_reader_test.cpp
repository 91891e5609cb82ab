#include "patch/patch_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload_bytes.h"
#include "raised.h"
#include "test_files.h"
#include "way_out_check.h"

// Compares the bytes the records point at, not the pointers, since an expected record and a read
// one hold their data in different places. Unequal lengths end the comparison before the data is
// looked at.
bool operator==(const PatchRecord& a, const PatchRecord& b) {
  return a.Offset == b.Offset && a.Length == b.Length &&
         Bytes(a.Data, a.Data + a.Length) == Bytes(b.Data, b.Data + b.Length) &&
         a.RunCount == b.RunCount && a.RunValue == b.RunValue;
}

// GoogleTest calls this when a comparison fails. The run value goes through int so that it prints
// as a number, not as a character.
void PrintTo(const PatchRecord& record, std::ostream* out) {
  *out << "{offset " << record.Offset << ", length " << record.Length << ", run " << record.RunCount
       << " x " << int{record.RunValue} << "}";
}

namespace {

// The record with its data copied where it outlives the reader.
PatchRecord Kept(const PatchRecord& record) {
  // A run is told by its count and value alone, so only a data record needs its bytes copied.
  return record.IsRun() ? record
                        : DataOf(record.Offset, Bytes(record.Data, record.Data + record.Length));
}

Bytes Encode(const PatchRecord& record) {
  return record.IsRun()
             ? RunRecord(record.Offset, record.RunCount, record.RunValue)
             : DataRecord(record.Offset, Bytes(record.Data, record.Data + record.Length));
}

// What reading a stream gave: the records handed out, then the IoCode raised
// (-1 when the terminator was reached).
struct ReadOutcome {
  std::vector<PatchRecord> records;
  // Stays -1 unless something is raised, so a stream read to its terminator differs from one that
  // broke off with the same records.
  int32_t code = -1;
};

// Bytes in front of the records, so that the reader starts inside the file.
const Bytes kLead = Join({BytesOf("MZ"), Bytes(2, 0), BytesOf("PATCH")});

class PatchReaderTest : public ::testing::Test {
 protected:
  ByteFile& OpenWith(const Bytes& bytes) {
    const std::string path = folder_.Path("payload");
    WriteFile(path, bytes);
    file_.BindName(path);
    file_.OpenExisting();
    return file_;
  }

  ReadOutcome ReadBuffered(ByteFile& file) {
    ReadOutcome outcome;
    // The lead is 2 + 2 + 5 = 9 bytes, so the first record is read at offset 9.
    PatchReader reader(file, static_cast<uint32_t>(kLead.size()));
    PatchRecord record;
    // The lambda fills the outcome by reference: records read before a raise stay in it beside the
    // code.
    outcome.code = IoCodeRaisedBy([&] {
      while (reader.Next(record)) outcome.records.push_back(Kept(record));
    });
    return outcome;
  }

  TestFolder folder_;
  ByteFile file_;
  const HeldByTest held_{file_};  // what the cases read is theirs
};

TEST_F(PatchReaderTest, HandsOutTheRecordsUpToTheTerminator) {
  const Bytes big(65535, 0x5A);
  // The offset 0x454F46 is stored as the bytes E, O and F. The case built from this record ends
  // its stream after those three; the other five bytes, two of length and three of data, must stay
  // unread.
  const Bytes meant = DataRecord(0x454F46, {1, 2, 3});
  struct Case {
    const char* name;
    Bytes stream;  // what follows "PATCH"
    std::vector<PatchRecord> records;
    Bytes after;  // bytes after "EOF", never read
  } cases[] = {
      {"no records", BytesOf("EOF"), {}, {}},
      {"data records",
       Join({DataRecord(0x14E, {1, 2}), DataRecord(0xFFFFFF, {9}), BytesOf("EOF")}),
       {DataOf(0x14E, {1, 2}), DataOf(0xFFFFFF, {9})},
       {}},
      {"a run", Join({RunRecord(0x10, 17, 0xAB), BytesOf("EOF")}), {RunOf(0x10, 17, 0xAB)}, {}},
      {"a run of none", Join({RunRecord(5, 0, 1), BytesOf("EOF")}), {RunOf(5, 0, 1)}, {}},
      {"next to the terminator value",
       Join({DataRecord(0x454F45, {1}), DataRecord(0x454F47, {2}), BytesOf("EOF")}),
       {DataOf(0x454F45, {1}), DataOf(0x454F47, {2})},
       {}},
      {"a record meant for 0x454F46 is the terminator",
       Bytes(meant.begin(), meant.begin() + 3),
       {},
       Bytes(meant.begin() + 3, meant.end())},
      {"a truncation size after the terminator",
       Join({DataRecord(0, {4}), BytesOf("EOF")}),
       {DataOf(0, {4})},
       {0x01, 0x00, 0x00}},
      {"records across the read-ahead",
       Join({DataRecord(1, big), RunRecord(2, 65535, 0), DataRecord(3, big), BytesOf("EOF")}),
       {DataOf(1, big), RunOf(2, 65535, 0), DataOf(3, big)},
       {}},
  };
  for (const Case& c : cases) {
    ByteFile& file = OpenWith(Join({kLead, c.stream, c.after}));
    PatchReader reader(file, static_cast<uint32_t>(kLead.size()));
    std::vector<PatchRecord> records;
    PatchRecord record;
    while (reader.Next(record)) records.push_back(Kept(record));
    EXPECT_EQ(records, c.records) << c.name;
    // A further call after the terminator must again give false and must not move the position
    // checked next.
    EXPECT_FALSE(reader.Next(record)) << c.name;
    // The terminator counts as read: with no records the position is 9 + 3 = 12.
    EXPECT_EQ(reader.Position(), kLead.size() + c.stream.size()) << c.name;
    // The file stands right after "EOF", where the unread bytes begin.
    Bytes rest(16);
    rest.resize(file.ReadCounted(rest.data(), 16));
    EXPECT_EQ(rest, c.after) << c.name;
  }
}

TEST_F(PatchReaderTest, EndsEarlyAtTheRecordTheStreamEndsIn) {
  struct Case {
    const char* name;
    std::vector<PatchRecord> records;
    std::vector<size_t> cuts;  // stream sizes to try; none for every size
  } cases[] = {
      {"small records",
       {DataOf(0x20, {1, 2, 3}), RunOf(0x10, 17, 0xAB), DataOf(0, {4}), RunOf(1, 0, 2)},
       {}},
      {"a large record",
       {DataOf(7, Bytes(65535, 0x11)), RunOf(8, 3, 0x22), DataOf(9, Bytes(100, 0x33))},
       {0,          1,           2,           3,           4,          5,
        6,          5000,        65535 + 4,   65535 + 5,   65535 + 6,  65535 + 7,
        65535 + 8,  65535 + 9,   65535 + 10,  65535 + 11,  65535 + 12, 65535 + 13,
        65535 + 14, 65535 + 100, 65535 + 118, 65535 + 119, 65535 + 120}},
  };
  for (Case& c : cases) {
    Bytes stream;
    for (const PatchRecord& record : c.records) {
      const Bytes encoded = Encode(record);
      stream.insert(stream.end(), encoded.begin(), encoded.end());
    }
    stream.insert(stream.end(), {'E', 'O', 'F'});
    // Small streams are cut at every size. The full size is left out, because there the terminator
    // is complete and nothing would be raised.
    if (c.cuts.empty()) {
      for (size_t cut = 0; cut < stream.size(); ++cut) c.cuts.push_back(cut);
    }
    for (size_t cut : c.cuts) {
      ASSERT_LT(cut, stream.size());
      // Every record that lies wholly before the cut comes out, then the end.
      std::vector<PatchRecord> expected;
      // Running end of the encoded records. In the large case the first ends at 65535 + 5 and the
      // run, 8 bytes long, at 65535 + 13: a cut at 65535 + 12 yields one record, a cut at 65535 +
      // 13 yields two.
      size_t end = 0;
      for (const PatchRecord& record : c.records) {
        end += Encode(record).size();
        // A record that ends exactly at the cut is whole, so only a greater end stops the loop.
        if (end > cut) break;
        expected.push_back(record);
      }
      const Bytes cutStream(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
      const ReadOutcome outcome = ReadBuffered(OpenWith(Join({kLead, cutStream})));
      EXPECT_EQ(outcome.code, kIoEndOfFile) << c.name << ", cut at " << cut;
      EXPECT_EQ(outcome.records, expected) << c.name << ", cut at " << cut;
    }
  }
}

}  // namespace
