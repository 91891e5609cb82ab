#include "patch/file_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bytes.h"
#include "raised.h"
#include "test_files.h"

namespace {

constexpr uint64_t kPiece = kFilePiece;

// Bytes that differ from piece to piece and from their neighbours, so that a
// piece handed twice, out of order or shifted shows.
Bytes Numbered(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 12));
  return bytes;
}

// Everything a scan handed on and told.
struct Seen : ScanObserver, ReadObserver {
  void Take(uint64_t at, uint8_t* bytes, size_t size) override {
    pieces.emplace_back(at, size);
    this->bytes.insert(this->bytes.end(), bytes, bytes + size);
  }
  void ShowReadProgress(uint64_t done, uint64_t total) override {
    progress.emplace_back(done, total);
  }

  std::vector<std::pair<uint64_t, uint64_t>> pieces;  // position, size
  Bytes bytes;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
};

struct ScanCase {
  const char* name;
  uint64_t fileSize;
  uint64_t from;
  uint64_t length;
  FileScan::End end;
  std::vector<uint64_t> sizes;  // of the pieces, in order
  bool raisesAtEnd;             // kIoEndOfFile once the pieces above came
};

const ScanCase kScanCases[] = {
    {"the whole file, to its end",
     2 * kPiece + 5,
     0,
     kToFileEnd,
     FileScan::End::AtFileEnd,
     {kPiece, kPiece, 5},
     false},
    {"from a position, a length not a multiple of the piece",
     3 * kPiece,
     100,
     kPiece + 7,
     FileScan::End::AtFileEnd,
     {kPiece, 7},
     false},
    {"a length of exactly two pieces",
     3 * kPiece,
     1,
     2 * kPiece,
     FileScan::End::AtFileEnd,
     {kPiece, kPiece},
     false},
    {"an empty length reads nothing", 10, 3, 0, FileScan::End::AtFileEnd, {}, false},
    {"an empty length, exact, reads nothing", 10, 3, 0, FileScan::End::Exact, {}, false},
    {"a length past the end stops at the end",
     kPiece + 10,
     4,
     2 * kPiece,
     FileScan::End::AtFileEnd,
     {kPiece, 6},
     false},
    {"from past the end", 10, 20, kToFileEnd, FileScan::End::AtFileEnd, {}, false},
    {"an empty file", 0, 0, kToFileEnd, FileScan::End::AtFileEnd, {}, false},
    {"exact, inside the file", kPiece + 10, 10, kPiece, FileScan::End::Exact, {kPiece}, false},
    {"exact, a length past the end raises after what was there",
     kPiece + 10,
     5,
     2 * kPiece,
     FileScan::End::Exact,
     {kPiece},
     true},
    {"exact, from past the end raises at once", 10, 20, 1, FileScan::End::Exact, {}, true},
};

TEST(FileScan, HandsOnEveryByteOnceInOrder) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const Bytes bytes = Numbered(static_cast<size_t>(c.fileSize));
    ByteFile file;
    file.BindName(folder.Write("game.dat", bytes));
    file.OpenForReading();
    const CloseOnWayOut close(file);
    Seen seen;
    const int32_t raised =
        IoCodeRaisedBy([&] { ScanFile(file, c.from, c.length, seen, &seen, c.end); });
    EXPECT_EQ(raised, c.raisesAtEnd ? kIoEndOfFile : -1);

    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    uint64_t at = c.from;
    for (const uint64_t size : c.sizes) {
      pieces.emplace_back(at, size);
      at += size;
      progress.emplace_back(at, c.fileSize);
    }
    EXPECT_EQ(seen.pieces, pieces);
    EXPECT_EQ(seen.progress, progress);
    const size_t begin = static_cast<size_t>(std::min(c.from, c.fileSize));
    ASSERT_LE(begin + seen.bytes.size(), bytes.size());
    EXPECT_EQ(seen.bytes, Bytes(bytes.begin() + static_cast<ptrdiff_t>(begin),
                                bytes.begin() + static_cast<ptrdiff_t>(begin + seen.bytes.size())));
    // A raise closed it on its way out.
    if (file.IsOpen()) file.CloseByteFile();
  }
}

// The pull form gives the same pieces, and a scan's room may be written
// into between pieces without touching the file or the next piece.
TEST(FileScan, PiecesMayBeChangedByTheirUser) {
  TestFolder folder;
  const Bytes bytes = Numbered(2 * kPiece + 3);
  const std::string path = folder.Write("game.dat", bytes);
  ByteFile file;
  file.BindName(path);
  file.OpenForReading();
  FileScan scan(file, 1, kToFileEnd);
  Bytes seen;
  while (scan.Next()) {
    EXPECT_EQ(scan.Reached(), scan.At() + scan.Size());
    seen.insert(seen.end(), scan.Bytes(), scan.Bytes() + scan.Size());
    std::fill(scan.Bytes(), scan.Bytes() + scan.Size(), 0);
  }
  EXPECT_EQ(scan.Reached(), bytes.size());
  EXPECT_EQ(scan.Total(), bytes.size());
  file.CloseByteFile();
  EXPECT_EQ(seen, Bytes(bytes.begin() + 1, bytes.end()));
  EXPECT_EQ(ReadFile(path), bytes);
}

// A file cut shorter or made longer by another program between two pieces:
// a scan to the end takes the file as it now is, an exact one raises at the
// end that came early; the total told stays the size the scan began with.
TEST(FileScan, AFileResizedBetweenPiecesIsReadAsItNowIs) {
  struct ResizeCase {
    const char* name;
    uint64_t newSize;  // after the first piece
    FileScan::End end;
    uint64_t length;
    std::vector<uint64_t> sizes;
    bool raises;
  };
  const ResizeCase cases[] = {
      {"cut inside the second piece",
       kPiece + 100,
       FileScan::End::AtFileEnd,
       kToFileEnd,
       {kPiece, 100},
       false},
      {"cut at the first piece's end",
       kPiece,
       FileScan::End::AtFileEnd,
       kToFileEnd,
       {kPiece},
       false},
      {"cut before the first piece's end",
       10,
       FileScan::End::AtFileEnd,
       kToFileEnd,
       {kPiece},
       false},
      {"cut, exact", kPiece + 100, FileScan::End::Exact, 2 * kPiece, {kPiece}, true},
      {"grown, to the end",
       3 * kPiece,
       FileScan::End::AtFileEnd,
       kToFileEnd,
       {kPiece, kPiece, kPiece},
       false},
      {"grown, exact", 3 * kPiece, FileScan::End::Exact, 2 * kPiece, {kPiece, kPiece}, false},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const Bytes bytes = Numbered(2 * kPiece);
    const std::string path = folder.Write("game.dat", bytes);
    struct Resizing : Seen {
      void Take(uint64_t at, uint8_t* piece, size_t size) override {
        Seen::Take(at, piece, size);
        if (pieces.size() == 1) std::filesystem::resize_file(path, newSize);
      }
      std::string path;
      uint64_t newSize = 0;
    } seen;
    seen.path = path;
    seen.newSize = c.newSize;
    ByteFile file;
    file.BindName(path);
    file.OpenForReading();
    const CloseOnWayOut close(file);
    EXPECT_EQ(IoCodeRaisedBy([&] { ScanFile(file, 0, c.length, seen, &seen, c.end); }),
              c.raises ? kIoEndOfFile : -1);
    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    uint64_t at = 0;
    for (const uint64_t size : c.sizes) {
      pieces.emplace_back(at, size);
      at += size;
      EXPECT_EQ(seen.progress.at(pieces.size() - 1),
                (std::pair<uint64_t, uint64_t>(at, bytes.size())));
    }
    EXPECT_EQ(seen.pieces, pieces);
    ASSERT_GE(seen.bytes.size(), kPiece);
    EXPECT_EQ(Bytes(seen.bytes.begin(), seen.bytes.begin() + kPiece),
              Bytes(bytes.begin(), bytes.begin() + kPiece));
    if (file.IsOpen()) file.CloseByteFile();
  }
}

// A file that is not open, and one whose reads fail: the scan raises what
// the file's own calls raise, and hands nothing on.
TEST(FileScan, RaisesAsTheFileDoes) {
  ByteFile closed;
  Seen seen;
  EXPECT_EQ(IoCodeRaisedBy([&] { ScanFile(closed, 0, kToFileEnd, seen); }), kIoNotOpen);
  EXPECT_TRUE(seen.pieces.empty());
#ifndef _WIN32
  // The process's own memory read at 0, where nothing is mapped: the read
  // fails (EIO), though the file opens and has a size. A raise closes the
  // file on its way out: each try opens it anew.
  const auto raisedFromMemory = [](auto step) {
    ByteFile memory;
    memory.BindName("/proc/self/mem");
    memory.OpenForReading();
    const CloseOnWayOut close(memory);
    return IoCodeRaisedBy([&] { step(memory); });
  };
  const int32_t readCode = raisedFromMemory([](ByteFile& memory) {
    uint8_t byte;
    memory.SeekTo(0);
    memory.ReadCounted(&byte, 1);
  });
  ASSERT_NE(readCode, -1);
  for (const FileScan::End end : {FileScan::End::AtFileEnd, FileScan::End::Exact}) {
    EXPECT_EQ(
        raisedFromMemory([&](ByteFile& memory) { ScanFile(memory, 0, 10, seen, &seen, end); }),
        readCode);
  }
  EXPECT_TRUE(seen.pieces.empty());
  EXPECT_TRUE(seen.progress.empty());
#endif
}

}  // namespace
