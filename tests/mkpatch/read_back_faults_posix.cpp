// "mkpatch apply" against a disk that fails the read-back: this test
// program's own read and fdatasync stand in for the C library's, so that once
// the file to patch has been written and flushed, every read of it fails
// with EIO. The failure is told as the I/O error it is.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pe_stub.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

struct ReadBackFault {
  bool armed = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool flushed = false;  // the file has been flushed since the fault was armed
};
ReadBackFault fault;

bool IsTheFile(int fd) {
  struct stat entry;
  return fault.armed && fstat(fd, &entry) == 0 && entry.st_dev == fault.device &&
         entry.st_ino == fault.inode;
}

class ArmedFault {
 public:
  explicit ArmedFault(const std::string& path) {
    struct stat entry;
    EXPECT_EQ(stat(path.c_str(), &entry), 0);
    fault = {true, entry.st_dev, entry.st_ino, false};
  }
  ~ArmedFault() { fault = ReadBackFault{}; }
  ArmedFault(const ArmedFault&) = delete;
  ArmedFault& operator=(const ArmedFault&) = delete;
};

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  if (fault.flushed && IsTheFile(fd)) {
    errno = EIO;
    return -1;
  }
  return syscall(SYS_read, fd, buffer, count);
}

extern "C" int fdatasync(int fd) {
  const int result = static_cast<int>(syscall(SYS_fdatasync, fd));
  if (result == 0 && IsTheFile(fd)) fault.flushed = true;
  return result;
}

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

TEST(ReadBackFault, AnIoErrorAfterTheWriteIsToldAsAnIoError) {
  const TestFolder folder;
  const std::string original = "the original file, version 1.0";
  const std::string modified = "the patched! file, version 1.1";
  const ToolRun made =
      RunTool({"make", folder.Write("game.dat", original), folder.Write("new.dat", modified), "-o",
               folder.Path("fix.exe"), "--stub", folder.Write("tesselk.exe", MakeStub())});
  ASSERT_EQ(made.Status, 0) << made.Err;
  const std::string file = folder.Write("copy.dat", original);
  ToolRun run;
  {
    const ArmedFault armed(file);
    run = RunTool({"apply", folder.Path("fix.exe"), file});
    EXPECT_TRUE(fault.flushed);
  }
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "mkpatch: error: " + folder.Path("fix.exe") +
                         ": the patch executable ends here with its error report \"" +
                         std::strerror(EIO) + "\"\n");
  EXPECT_EQ(run.Err.find("File access denied"), std::string::npos);
  // The write itself was complete.
  EXPECT_EQ(ReadText(file), modified);
}

}  // namespace
