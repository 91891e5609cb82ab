/*
 * Answers with POSIX calls what the standard library does not tell about files and the process.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "test_files.h"

const char kSeparator = '/';

uint64_t AllocatedSize(const std::string& path) {
  struct stat entry;
  if (stat(path.c_str(), &entry) != 0) return 0;
  // st_blocks counts units of 512 bytes, so 8 blocks give 4096.
  return static_cast<uint64_t>(entry.st_blocks) * 512;
}

unsigned long ProcessNumber() {
  return static_cast<unsigned long>(getpid());
}

bool SetWrittenAgo(const std::string& path, uint32_t seconds) {
  timespec times[2];
  // Leaves the last-access time alone; tv_sec is then ignored.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time(nullptr) - seconds;
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
