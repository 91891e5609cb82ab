#include "patch/fingerprint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bytes.h"
#include "patch/crc32.h"
#include "test_files.h"

namespace {

constexpr uint64_t kPiece = kFilePiece;

Bytes Numbered(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return bytes;
}

Fingerprint OfTail(const Bytes& bytes, uint64_t skip) {
  if (skip >= bytes.size()) return Fingerprint{0, Crc32Of(nullptr, 0)};
  const size_t from = static_cast<size_t>(skip);
  return Fingerprint{bytes.size() - from, Crc32Of(bytes.data() + from, bytes.size() - from)};
}

TEST(Fingerprint, OfAFileLargerThanOneReadBlock) {
  TestFolder folder;
  const std::string path = folder.Path("game.dat");
  Bytes bytes(3 * 1024 * 1024 + 17);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  WriteFile(path, bytes);
  ByteFile f;
  f.BindName(path);
  f.OpenExisting();
  const Fingerprint got = FingerprintOf(f);
  f.CloseByteFile();
  EXPECT_EQ(bytes.size(), got.Size);
  EXPECT_EQ(Crc32Of(bytes.data(), bytes.size()), got.Crc32);
}

// The first bytes left out, from the file (read from there on) and from a
// taker handed the whole file piece by piece (leaving them out itself).
TEST(Fingerprint, WithoutTheFirstBytes) {
  struct Case {
    const char* name;
    uint64_t size;
    uint64_t skip;
  };
  const Case cases[] = {
      {"nothing left out", kPiece + 3, 0},
      {"a copier's header", kPiece + 512, 512},
      {"up to a piece's end", 2 * kPiece + 1, kPiece},
      {"into the second piece", 2 * kPiece + 1, kPiece + 1},
      {"all of the file", 600, 600},
      {"more than the file", 600, 601},
      {"of an empty file", 0, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const Bytes bytes = Numbered(static_cast<size_t>(c.size));
    ByteFile file;
    file.BindName(folder.Write("game.dat", bytes));
    file.OpenForReading();
    EXPECT_EQ(FingerprintOf(file, nullptr, c.skip), OfTail(bytes, c.skip));
    FingerprintTaker taker(c.skip);
    ScanFile(file, 0, kToFileEnd, taker);
    EXPECT_EQ(taker.Result(), OfTail(bytes, c.skip));
    file.CloseByteFile();
  }
}

// The progress of a fingerprint without its first bytes counts from the
// file's start, as the window shows it.
TEST(Fingerprint, TellsTheProgressFromTheFilesStart) {
  struct Progress : ReadObserver {
    void ShowReadProgress(uint64_t done, uint64_t total) override {
      calls.emplace_back(done, total);
    }
    std::vector<std::pair<uint64_t, uint64_t>> calls;
  };
  TestFolder folder;
  const uint64_t size = kPiece + 700;
  ByteFile file;
  file.BindName(folder.Write("game.dat", Numbered(static_cast<size_t>(size))));
  file.OpenForReading();
  Progress progress;
  FingerprintOf(file, &progress, 512);
  file.CloseByteFile();
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {{512 + kPiece, size}, {size, size}};
  EXPECT_EQ(progress.calls, expected);
}

}  // namespace
