// The one write path over two files in one go: every journal on the disk
// before the first file is written, every file before the first journal
// goes, and an error on the way plays every file back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/exception.h"
#include "host/byte_file.h"
#include "patch/journal.h"
#include "patch/write_path.h"
#include "raised.h"
#include "test_files.h"

namespace {

// The bytes of one file's write, telling in order which file they were
// asked for; with failAt, the failAt-th time they are asked raises.
class Logged : public WrittenBytes {
 public:
  Logged(const Bytes& after, const List<ByteRange>& ranges, char name, std::string& log,
         int failAt = 0)
      : after_(after), ranges_(ranges), name_(name), log_(log), failAt_(failAt) {}
  void Fill(size_t range, uint64_t offset, uint8_t* into, size_t n) override {
    if (log_.empty() || log_.back() != name_) log_ += name_;
    if (++asked_ == failAt_) RaiseFileIoError(kIoDiskFull, TESSELK_CALLER_POSITION());
    std::memcpy(into, after_.data() + ranges_[range].Position + offset, n);
  }

 private:
  const Bytes& after_;
  const List<ByteRange>& ranges_;
  char name_;
  std::string& log_;
  int failAt_;
  int asked_ = 0;
};

struct TwoFiles {
  TestFolder folder;
  const Bytes beforeA = BytesOf("the first file, as it was");
  const Bytes afterA = BytesOf("the FIRST file, as it is!");
  const Bytes beforeB = BytesOf("and the second one");
  const Bytes afterB = BytesOf("and the SECOND");  // cut shorter
  const std::string pathA = folder.Write("a.dat", beforeA);
  const std::string pathB = folder.Write("b.dat", beforeB);
  const List<ByteRange> rangesA = {ByteRange{4, 5}, ByteRange{22, 3}};
  const List<ByteRange> rangesB = {ByteRange{8, 6}};
};

TEST(WritePathTest, TwoFilesAreSavedFirstThenWrittenThenFinished) {
  TwoFiles files;
  std::string log;
  Logged bytesA(files.afterA, files.rangesA, 'a', log);
  Logged bytesB(files.afterB, files.rangesB, 'b', log);
  ByteFile a;
  ByteFile b;
  const CloseOnWayOut closeA(a);
  const CloseOnWayOut closeB(b);
  a.BindName(files.pathA);
  a.OpenExisting();
  b.BindName(files.pathB);
  b.OpenExisting();
  Journal journalA(files.pathA);
  Journal journalB(files.pathB);
  ASSERT_TRUE(journalA.Create());
  ASSERT_TRUE(journalB.Create());
  const FileWrite writes[] = {
      {.Through = &journalA,
       .File = &a,
       .Ranges = &files.rangesA,
       .Bytes = &bytesA,
       .NewLength = files.afterA.size()},
      {.Through = &journalB,
       .File = &b,
       .Ranges = &files.rangesB,
       .Bytes = &bytesB,
       .NewLength = files.afterB.size()},
  };
  WriteThrough(writes);
  // Both journals' checks, then both files' writes.
  EXPECT_EQ(log, "abab");
  EXPECT_EQ(ReadFile(files.pathA), files.afterA);
  EXPECT_EQ(ReadFile(files.pathB), files.afterB);
  EXPECT_EQ(files.folder.Names(),
            (std::vector<std::string>{"a.dat", "a.dat_journal", "b.dat", "b.dat_journal"}));
  FinishWrites(writes);
  a.CloseByteFile();
  b.CloseByteFile();
  EXPECT_EQ(files.folder.Names(), (std::vector<std::string>{"a.dat", "b.dat"}));
  EXPECT_EQ(ReadFile(files.pathA), files.afterA);
}

// Raised while the second file is written, after the first was: the way out
// plays both back, and both journals go.
TEST(WritePathTest, AnErrorInTheSecondFilePlaysBothBack) {
  TwoFiles files;
  std::string log;
  Logged bytesA(files.afterA, files.rangesA, 'a', log);
  // Asked once for its journal's check, then for the write.
  Logged bytesB(files.afterB, files.rangesB, 'b', log, 2);
  const std::optional<Exception> error = Raised([&] {
    ByteFile a;
    ByteFile b;
    const CloseOnWayOut closeA(a);
    const CloseOnWayOut closeB(b);
    a.BindName(files.pathA);
    a.OpenExisting();
    b.BindName(files.pathB);
    b.OpenExisting();
    Journal journalA(files.pathA);
    Journal journalB(files.pathB);
    ASSERT_TRUE(journalA.Create());
    ASSERT_TRUE(journalB.Create());
    const FileWrite writes[] = {
        {.Through = &journalA,
         .File = &a,
         .Ranges = &files.rangesA,
         .Bytes = &bytesA,
         .NewLength = files.afterA.size()},
        {.Through = &journalB,
         .File = &b,
         .Ranges = &files.rangesB,
         .Bytes = &bytesB,
         .NewLength = files.afterB.size()},
    };
    WriteThrough(writes);
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Code, kIoDiskFull);
  EXPECT_EQ(log, "abab");
  EXPECT_EQ(ReadFile(files.pathA), files.beforeA);
  EXPECT_EQ(ReadFile(files.pathB), files.beforeB);
  EXPECT_EQ(files.folder.Names(), (std::vector<std::string>{"a.dat", "b.dat"}));
}

}  // namespace
