#include <sys/stat.h>
#include <unistd.h>

#include "test_files.h"

const char kSeparator = '/';

uint64_t AllocatedSize(const std::string& path) {
  struct stat entry;
  if (stat(path.c_str(), &entry) != 0) return 0;
  return static_cast<uint64_t>(entry.st_blocks) * 512;
}

unsigned long ProcessNumber() {
  return static_cast<unsigned long>(getpid());
}
