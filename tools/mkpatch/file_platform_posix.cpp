#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/file_handle.h"
#include "mkpatch/file_platform.h"

namespace mkpatch {

std::FILE* OpenForReading(const std::string& name, std::string& why) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) why = std::strerror(errno);
  return file;
}

std::FILE* CreateNewFile(const std::string& name, std::string& why) {
  // O_EXCL refuses a name that exists, so what a failure below has to remove is a file made here.
  FileHandle fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.IsValid()) {
    why = std::strerror(errno);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd.Get(), "wb");
  if (file == nullptr) {
    // Read before Reset and unlink, which may change errno.
    why = std::strerror(errno);
    fd.Reset();
    ::unlink(name.c_str());
    return nullptr;
  }
  fd.Release();  // the stream closes it now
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
  // A rename cannot cross file systems, so both names must lie on the same one.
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

namespace {

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder a new file of this name would be made in, and its name there.
std::string FolderOf(const std::string& name) {
  // "new.exe" gives ".", "/new.exe" gives "/" and "a/b/new.exe" gives "a/b".
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string LastPart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

bool IsSameFile(const std::string& first, const std::string& second) {
  struct stat a;
  struct stat b;
  const bool firstExists = ::stat(first.c_str(), &a) == 0;
  const bool secondExists = ::stat(second.c_str(), &b) == 0;
  if (firstExists || secondExists) return firstExists && secondExists && SameIdentity(a, b);
  return LastPart(first) == LastPart(second) && ::stat(FolderOf(first).c_str(), &a) == 0 &&
         ::stat(FolderOf(second).c_str(), &b) == 0 && SameIdentity(a, b);
}

}  // namespace mkpatch
