// Files over 8 MiB through every operation that reads or writes them whole:
// no single read or write asks the platform for more than 4 MiB (larger
// ones fail on some network file systems), whichever layer asks. The
// figure stands here as itself: a larger kLargestTransfer must fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_fixture.h"
#include "host/byte_file.h"
#include "largest_transfer.h"
#include "patch/journal.h"
#include "patch/operations.h"
#include "written_bytes.h"

namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kLargeSize = 9 * kMiB + 4321;
constexpr uint64_t kLargestAllowed = 4 * kMiB;

Bytes Scrambled(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// A 9 MiB original and a patch that rewrites 80 stretches of it, one
// record of 64 KiB less a byte each, spread over the whole file: a payload
// and undo data of 5 MiB each, so that the working copy is read in more
// than one piece too.
PairBytes LargePair() {
  PairBytes pair;
  pair.name = "game.dat";
  pair.original = Scrambled(kLargeSize, 7);
  pair.patched = pair.original;
  std::vector<Bytes> records;
  constexpr size_t kRecords = 80;
  constexpr size_t kRecord = 65535;
  for (size_t i = 0; i < kRecords; ++i) {
    const size_t at = i * (kLargeSize - kRecord) / (kRecords - 1);
    const Bytes data = Scrambled(kRecord, static_cast<uint32_t>(1000 + i));
    std::copy(data.begin(), data.end(), pair.patched.begin() + static_cast<ptrdiff_t>(at));
    records.push_back(DataRecord(static_cast<uint32_t>(at), data));
  }
  pair.patch = Payload(records);
  return pair;
}

class LargeFileTest : public BlockTest {
 protected:
  // Checks what a step asked for: within the limit, and the whole file moved.
  void ExpectWithinLimit(const Transfers& seen, uint64_t atLeastRead, uint64_t atLeastWritten) {
    EXPECT_LE(seen.largestRead, kLargestAllowed);
    EXPECT_LE(seen.largestWrite, kLargestAllowed);
    EXPECT_GE(seen.read, atLeastRead);
    EXPECT_GE(seen.written, atLeastWritten);
  }
};

TEST_F(LargeFileTest, ApplyBackupAndRestoreReadAndWriteInBoundedPieces) {
  const PairBytes pair = LargePair();
  UseBlock(PayloadWithBlock(pair));
  TestFolder folder;
  const std::string path = folder.Write("game.dat", pair.original);
  const uint64_t exeSize = ReadFile(exePath_).size();
  ASSERT_GT(exeSize, 2 * 4 * kMiB);
  struct Step {
    const char* name;
    bool backup;
  } steps[] = {{"the apply", false}, {"the apply with a backup", true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    WriteFile(path, pair.original);
    RemoveIfPresent(path + "_backup");
    Transfers seen;
    {
      const TransferWatch watch;
      ASSERT_EQ(ChooseLogged(path), kTaken);
      ApplyLogged(step.backup);
      seen = watch.Seen();
    }
    EXPECT_EQ(ReadFile(path), pair.patched);
    // The executable read once, directly, with no working copy written; the
    // file read whole, and with a backup copied whole; the records written.
    ExpectWithinLimit(seen, exeSize + kLargeSize + (step.backup ? kLargeSize : 0),
                      80 * 65535 + (step.backup ? kLargeSize : 0));
    EXPECT_EQ(Exists(path + "_backup"), step.backup);
  }

  // The way back: the undo data's 5 MiB written back, the file read whole.
  RemoveIfPresent(path + "_backup");
  window_.WillAnswerYesNo(true);
  Transfers seen;
  {
    const TransferWatch watch;
    EXPECT_EQ(ChooseLogged(path),
              std::vector<std::string>({kRestoreAsk, kRestored, kTaken[0], kTaken[1]}));
    seen = watch.Seen();
  }
  EXPECT_EQ(ReadFile(path), pair.original);
  ExpectWithinLimit(seen, exeSize + kLargeSize, 5 * kMiB);
  ExpectLeft(folder, {{"game.dat", pair.original}});
}

// A journal of 9 MiB left beside the file by a run that ended before its
// first write: the recovery plays it back whole.
TEST_F(LargeFileTest, ARecoveryReadsAndWritesInBoundedPieces) {
  TestFolder folder;
  const Bytes original = Scrambled(kLargeSize, 3);
  const std::string path = folder.Write("game.dat", original);
  {
    Journal journal(path);
    ASSERT_TRUE(journal.Create());
    ByteFile file;
    file.BindName(path);
    file.OpenExisting();
    const List<ByteRange> ranges{ByteRange{0, kLargeSize}};
    BytesWritten written(original, ranges);
    journal.Save(file, ranges, kLargeSize, written);
    file.CloseByteFile();
    // Gone without Finish, as a process that is killed goes.
  }
  ASSERT_GT(ReadFile(path + "_journal").size(), kLargeSize);
  Transfers seen;
  Recovery recovery;
  {
    const TransferWatch watch;
    recovery = RecoverFile(path, nullptr);
    seen = watch.Seen();
  }
  EXPECT_EQ(recovery, Recovery::Restored);
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_FALSE(Exists(path + "_journal"));
  ExpectWithinLimit(seen, 2 * kLargeSize, kLargeSize);
}

}  // namespace
