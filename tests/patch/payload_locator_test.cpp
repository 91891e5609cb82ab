#include "patch/payload_locator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "literal_reference.h"
#include "payload_bytes.h"
#include "raised.h"
#include "test_files.h"
#include "way_out_check.h"

namespace {

// Nine bytes, which is also the smallest block size tried below.
const Bytes kMarker = Join({Bytes(4, 0), BytesOf("PATCH")});

// Filled with 0xFF so that the filler can't add a zero to a marker's four and move the expected
// position.
Bytes Filler(size_t size) {
  return Bytes(size, 0xFF);
}

struct Layout {
  std::string name;
  Bytes bytes;
};

// What a scan gave: the IoCode it raised, or where it found the payload and
// the next bytes read from there.
struct ScanOutcome {
  int32_t code = -1;
  bool found = false;
  // One more than the marker's offset: a marker at the very start gives 1.
  uint32_t scanCount = 0;
  Bytes next;
  bool operator==(const ScanOutcome&) const = default;
};

void PrintTo(const ScanOutcome& outcome, std::ostream* out) {
  *out << "{code " << outcome.code << ", found " << outcome.found << ", scan count "
       << outcome.scanCount << ", " << outcome.next.size() << " next bytes}";
}

// Reads on from where the scan left the file, so it also shows the position. Near the end the
// result is shorter than four bytes, or empty.
Bytes NextBytes(ByteFile& file) {
  Bytes next(4);
  next.resize(file.ReadCounted(next.data(), 4));
  return next;
}

class PayloadLocatorTest : public ::testing::Test {
 protected:
  ByteFile& OpenWith(const Bytes& bytes) {
    const std::string path = folder_.Path("fix.exe_backup");
    WriteFile(path, bytes);
    file_.BindName(path);
    file_.OpenExisting();
    return file_;
  }

  ScanOutcome Scan(const Bytes& bytes, uint32_t blockSize) {
    ScanOutcome outcome;
    ByteFile& file = OpenWith(bytes);
    // If the scan raises, the assignments are skipped and the outcome keeps its defaults beside
    // the code, so two failed scans compare equal.
    outcome.code = IoCodeRaisedBy([&] {
      const PayloadLocation location = LocatePayload(file, blockSize);
      outcome.found = location.Result == PayloadResult::Found;
      outcome.scanCount = location.ScanCount;
      outcome.next = NextBytes(file);
      // The marker's offset is ScanCount - 1 and its length 9, so the records begin at ScanCount +
      // 8.
      EXPECT_EQ(location.FirstRecord, location.ScanCount + 8);
    });
    return outcome;
  }

  ScanOutcome LiteralScan(const Bytes& bytes) {
    ScanOutcome outcome;
    ByteFile& file = OpenWith(bytes);
    outcome.code = IoCodeRaisedBy([&] {
      const LiteralLocation location = LiteralLocatePayload(file);
      outcome.found = location.Found;
      outcome.scanCount = location.ScanCount;
      outcome.next = NextBytes(file);
    });
    return outcome;
  }

  TestFolder folder_;
  ByteFile file_;
  const HeldByTest held_{file_};  // what the cases read is theirs
};

// The layouts aim at false starts. Fifty zeros before PATCH put the marker at 46, not at 0, so a
// scan must not give up after the first four zeros. With only three zeros the first PATCH doesn't
// count, and the marker is the later one at 3 + 3 + 5 + 7 = 18.
std::vector<Layout> SmallLayouts() {
  std::vector<Layout> layouts = {
      {"empty file", {}},
      {"eight bytes", Bytes(8, 0)},
      {"nine zero bytes", Bytes(9, 0)},
      {"the marker alone", kMarker},
      {"the marker cut by the end", Join({Filler(20), Bytes(4, 0), BytesOf("PATC")})},
      {"a zero run before PATCH", Join({Bytes(50, 0), BytesOf("PATCH"), BytesOf("xyz")})},
      {"three zeros before PATCH, then the marker",
       Join({Filler(3), Bytes(3, 0), BytesOf("PATCH"), Filler(7), kMarker, BytesOf("abc")})},
      {"PATCH at the very start, then the marker", Join({BytesOf("PATCH"), Filler(5), kMarker})},
      {"near markers, then the marker",
       Join({Bytes(4, 0), BytesOf("PATC"), Bytes(4, 0), BytesOf("PATCX"), Bytes(4, 0),
             BytesOf("pATCH"), Bytes(1, 0), Bytes(4, 0), BytesOf("PATCH!")})},
      {"two markers", Join({Filler(11), kMarker, Filler(2), kMarker, BytesOf("EOF")})},
      {"no marker", Filler(100)},
  };
  // Every position of the marker against the block boundaries of small blocks.
  for (size_t at = 0; at <= 40; ++at) {
    layouts.push_back({"marker at " + std::to_string(at), Join({Filler(at), kMarker, Filler(7)})});
  }
  return layouts;
}

TEST_F(PayloadLocatorTest, BlockScanAgreesWithThePlainScan) {
  for (const Layout& layout : SmallLayouts()) {
    const ScanOutcome expected = LiteralScan(layout.bytes);
    for (uint32_t blockSize : {9u, 10u, 16u, 61u, kScanBlockSize}) {
      EXPECT_EQ(Scan(layout.bytes, blockSize), expected)
          << layout.name << ", block size " << blockSize;
    }
  }
}

// The positions run from a marker that ends exactly with the first block (size - 9), through ones
// split after 8, 5 and 1 bytes, to one that starts the second block.
TEST_F(PayloadLocatorTest, FindsTheMarkerAcrossTheBoundaryOfFullBlocks) {
  // Too long for the plain scan to be quick; the outcome is plain anyway.
  for (uint32_t at : {kScanBlockSize - 9, kScanBlockSize - 8, kScanBlockSize - 5,
                      kScanBlockSize - 1, kScanBlockSize}) {
    // The image reaches four bytes past the marker's offset, so its last four bytes serve as the
    // marker's zeros.
    const Bytes bytes = Join({StubImage(at + 4), BytesOf("PATCH"), BytesOf("EOF")});
    const ScanOutcome expected{-1, true, at + 1, BytesOf("EOF")};
    for (uint32_t blockSize : {kScanBlockSize, 4096u}) {
      EXPECT_EQ(Scan(bytes, blockSize), expected)
          << "marker at " << at << ", block size " << blockSize;
    }
  }
  // Without a marker the end of the file must be noticed both when it falls on a block boundary
  // and when one byte is left over.
  for (uint32_t size : {kScanBlockSize, kScanBlockSize + 1}) {
    EXPECT_EQ(Scan(StubImage(size), kScanBlockSize), (ScanOutcome{kIoEndOfFile, false, 0, {}}))
        << size;
  }
}

TEST_F(PayloadLocatorTest, FindsThePayloadBehindTheImagesZeroBytes) {
  const Bytes executable = PatchExecutable(Payload({DataRecord(1, {7})}), 1000);
  const PayloadLocation location = LocatePayload(OpenWith(executable));
  EXPECT_EQ(location.Result, PayloadResult::Found);
  // The image's last four zeros belong to the marker, which so starts at 996 and gives 997.
  EXPECT_EQ(location.ScanCount, 1000u - 4 + 1);
  EXPECT_EQ(location.FirstRecord, 1000u + 5);
  // The record's offset 1 takes three bytes, 0 0 1, and the next 0 is the high byte of its length.
  EXPECT_EQ(NextBytes(file_), Bytes({0, 0, 1, 0}));
}

TEST_F(PayloadLocatorTest, NoMarkerIsTheEndOfTheFile) {
  for (const Bytes& bytes : {Bytes{}, Bytes(8, 0), StubImage(3000)}) {
    ByteFile& file = OpenWith(bytes);
    EXPECT_EQ(IoCodeRaisedBy([&] { LocatePayload(file); }), kIoEndOfFile) << bytes.size();
  }
}

// The check looks at one given position and does not search. A header cut short gives Invalid
// here, where a scan would raise the end-of-file code.
TEST_F(PayloadLocatorTest, HeaderCheckNoticesAChangedOrShortenedFile) {
  struct Case {
    const char* name;
    Bytes bytes;
    PayloadResult expected;
  } cases[] = {
      {"header in place", Join({Filler(6), kMarker, Filler(3)}), PayloadResult::Found},
      {"header changed", Join({Filler(6), Bytes(4, 0), BytesOf("PATCh")}), PayloadResult::Invalid},
      {"header cut short", Join({Filler(6), Bytes(4, 0), BytesOf("PATC")}), PayloadResult::Invalid},
      {"nothing behind the marker position", Filler(8), PayloadResult::Invalid},
  };
  for (const Case& c : cases) {
    const PayloadLocation location = CheckPayloadHeader(OpenWith(c.bytes), 6);
    EXPECT_EQ(location.Result, c.expected) << c.name;
    // The position 6 comes back as 6 + 1, even when the header is invalid.
    EXPECT_EQ(location.ScanCount, 7u) << c.name;
  }
}

}  // namespace
