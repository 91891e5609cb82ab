// The tests' way out is the program's: after the way-out list of a raised
// error has run, whatever of ours is still open fails the test, as it would
// stay open in the program while its error box is up (nothing unwinds
// there). What the list closes, and what the test holds itself, does not.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#endif

#include "base/exception.h"
#include "host/byte_file.h"
#include "patch/journal.h"
#include "patch/working_copy.h"
#include "raised.h"
#include "test_files.h"
#include "written_bytes.h"
#include "way_out_check.h"

namespace {

void RaiseAccessDenied() {
  RaiseFileIoError(kIoAccessDenied, 0);
}

TEST(WayOutCheckTest, AFileLeftOffTheListFailsTheTestThatRaisesAndNamesIt) {
  TestFolder folder;
  const std::string path = folder.Write("game.dat", BytesOf("bytes"));
  ByteFile file;
  file.BindName(path);
  file.OpenForReading();
  EXPECT_NONFATAL_FAILURE(Raised(&RaiseAccessDenied), path);
  EXPECT_TRUE(file.IsOpen());
}

TEST(WayOutCheckTest, WhatTheListClosesAndWhatTheTestHoldsPass) {
  TestFolder folder;
  const std::string path = folder.Write("game.dat", BytesOf("bytes"));
  {
    ByteFile file;
    file.BindName(path);
    file.OpenForReading();
    const CloseOnWayOut close(file);
    EXPECT_EQ(IoCodeRaisedBy(&RaiseAccessDenied), kIoAccessDenied);
    EXPECT_FALSE(file.IsOpen());
  }
  {
    ByteFile file;
    file.BindName(path);
    file.OpenForReading();
    const HeldByTest held;
    EXPECT_EQ(IoCodeRaisedBy(&RaiseAccessDenied), kIoAccessDenied);
    EXPECT_TRUE(file.IsOpen());
  }
  EXPECT_TRUE(LeftOpenNow().empty());
}

TEST(WayOutCheckTest, AWorkingCopyLeftOffTheListFailsTheTest) {
  TestFolder folder;
  SetPatchExecutablePath(folder.Write("fix.exe", BytesOf("MZ")));
  ASSERT_TRUE(MakeWorkingCopy());
  EXPECT_NONFATAL_FAILURE(Raised(&RaiseAccessDenied), "the working copy");
  RemoveWorkingCopy();
  {
    const WorkingCopyScope scope;
    ASSERT_TRUE(MakeWorkingCopy());
    EXPECT_EQ(IoCodeRaisedBy(&RaiseAccessDenied), kIoAccessDenied);
    EXPECT_FALSE(WorkingCopyIsMade());
  }
  SetPatchExecutablePath({});
}

#ifndef _WIN32
// Writes at or past limit fail with EFBIG while this lives, the signal that
// would end the process ignored.
class WritesFailPast {
 public:
  explicit WritesFailPast(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~WritesFailPast() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &oldAction_, nullptr);
  }
  WritesFailPast(const WritesFailPast&) = delete;
  WritesFailPast& operator=(const WritesFailPast&) = delete;
  bool IsSet() const { return set_; }

 private:
  rlimit saved_{};
  struct sigaction oldAction_ {};
  bool set_ = false;
};

// A journal whose original is closed when the way out comes reopens it to
// play itself back. When that playback fails too, its raise ends the
// program while the error box is up: the reopened file and the journal
// must be closed by then, and the journal stays for the next choice.
TEST(WayOutCheckTest, AJournalsFailedPlaybackLeavesNothingOpen) {
  TestFolder folder;
  Bytes before(40000);
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::string path = folder.Write("game.dat", before);
  std::optional<Exception> error;
  {
    Journal journal(path);
    ASSERT_TRUE(journal.Create());
    ByteFile original;
    original.BindName(path);
    original.OpenExisting();
    const List<ByteRange> ranges{ByteRange{20000, 100}};
    BytesWritten written(before, ranges);
    journal.Save(original, ranges, before.size(), written);
    original.CloseByteFile();
    const WritesFailPast limit(10000);
    ASSERT_TRUE(limit.IsSet());
    error = Raised(&RaiseAccessDenied);
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Code, PosixIoCode(EFBIG));
  EXPECT_TRUE(LeftOpenNow().empty());
  EXPECT_TRUE(IsJournalFile(path + "_journal"));
  EXPECT_EQ(ReadFile(path), before);
}
#endif

}  // namespace
