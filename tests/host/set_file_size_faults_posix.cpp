// SetFileSize against a volume that refuses: this test program's own
// posix_fallocate and ftruncate stand in for the C library's while a fault is
// armed, so that a reservation can fail after growing the file part-way and
// the length can fail to go back.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "host/byte_file.h"
#include "raised.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

struct LengthFault {
  bool armed = false;
  off_t grownBy = 0;      // how far a reservation grows the file before it fails
  int reserveError = 0;   // what a reservation returns
  int truncateError = 0;  // what every truncation fails with; 0: none fails
};
LengthFault fault;

int RealTruncate(int fd, off_t length) {
  return static_cast<int>(syscall(SYS_ftruncate, fd, length));
}

class ArmedFault {
 public:
  explicit ArmedFault(const LengthFault& armed) {
    fault = armed;
    fault.armed = true;
  }
  ~ArmedFault() { fault = LengthFault{}; }
  ArmedFault(const ArmedFault&) = delete;
  ArmedFault& operator=(const ArmedFault&) = delete;
};

}  // namespace

extern "C" int posix_fallocate(int fd, off_t offset, off_t length) {
  if (!fault.armed) {
    using Reserve = int (*)(int, off_t, off_t);
    static const Reserve real = reinterpret_cast<Reserve>(dlsym(RTLD_NEXT, "posix_fallocate"));
    return real(fd, offset, length);
  }
  if (fault.grownBy > 0 && RealTruncate(fd, offset + fault.grownBy) != 0) return errno;
  return fault.reserveError;
}

extern "C" int ftruncate(int fd, off_t length) noexcept {
  if (fault.armed && fault.truncateError != 0) {
    errno = fault.truncateError;
    return -1;
  }
  return RealTruncate(fd, length);
}

namespace {

using SetFileSizeFaultTest = TempFolderTest;

TEST_F(SetFileSizeFaultTest, AFailedGrowthGivesItsCodeAndTheOldLengthOrTheRestoreFailure) {
  struct Case {
    const char* name;
    LengthFault fault;
    int32_t code;
    uint64_t length;  // afterwards
  } cases[] = {
      {"no room", {.reserveError = ENOSPC}, kIoDiskFull, 3},
      {"a quota", {.reserveError = EDQUOT}, kIoDiskFull, 3},
      {"a size limit, which is no full disk", {.reserveError = EFBIG}, PosixIoCode(EFBIG), 3},
      {"not supported", {.reserveError = EOPNOTSUPP}, PosixIoCode(EOPNOTSUPP), 3},
      {"no room after growing part-way", {.grownBy = 500, .reserveError = ENOSPC}, kIoDiskFull, 3},
      {"a length that cannot go back",
       {.grownBy = 500, .reserveError = ENOSPC, .truncateError = EINVAL},
       PosixIoCode(EINVAL),
       503},
      {"a truncation that would fail, never needed",
       {.reserveError = ENOSPC, .truncateError = EINVAL},
       kIoDiskFull,
       3},
  };
  for (const Case& c : cases) {
    const std::string name = File("grow.bin", "abc");
    ByteFile file;
    file.BindName(name);
    file.OpenExisting();
    file.SeekTo(1);
    {
      ArmedFault armed(c.fault);
      EXPECT_EQ(IoCodeRaisedBy([&] { file.SetFileSize(4096); }), c.code) << c.name;
    }
    EXPECT_EQ(file.FileSize(), c.length) << c.name;
    char byte = 0;
    file.ReadExact(&byte, 1);  // the position stayed
    EXPECT_EQ(byte, 'b') << c.name;
    file.CloseByteFile();
  }
}

}  // namespace
