#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mkpatch/file_platform.h"

namespace mkpatch {

std::FILE* OpenForReading(const std::string& name, std::string& why) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) why = std::strerror(errno);
  return file;
}

std::FILE* CreateNewFile(const std::string& name, std::string& why) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    why = std::strerror(errno);
    ::close(fd);
    ::unlink(name.c_str());
  }
  return file;
}

bool FlushToDisk(std::FILE* file, std::string& why) {
  if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

bool RenameReplacing(const std::string& source, const std::string& target, std::string& why) {
  if (std::rename(source.c_str(), target.c_str()) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

bool RemoveNamedFile(const std::string& name) {
  return ::unlink(name.c_str()) == 0;
}

bool IsRegularFile(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSameFile(const std::string& first, const std::string& second) {
  struct stat a;
  struct stat b;
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace mkpatch
