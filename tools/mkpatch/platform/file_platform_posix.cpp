#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "host/file_handle.h"
#include "mkpatch/platform/file_platform.h"

namespace mkpatch {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

BulkRoom::BulkRoom(size_t size) {
  if (size < kHugePage) {
    data_ = new char[size == 0 ? 1 : size];
    return;
  }
  // Mapped with a huge page's worth to spare, and cut to whole huge pages
  // from a boundary of one.
  const size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* const mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned != start) ::munmap(mapped, aligned - start);
  const uintptr_t end = aligned + length;
  if (end != start + length + kHugePage)
    ::munmap(reinterpret_cast<void*>(end), start + length + kHugePage - end);
  data_ = reinterpret_cast<char*>(aligned);
  mapped_ = length;
  // Only advice: without huge pages the room is the same, in small pages.
  ::madvise(data_, mapped_, MADV_HUGEPAGE);
}

BulkRoom::~BulkRoom() {
  if (mapped_ != 0) {
    ::munmap(data_, mapped_);
  } else {
    delete[] data_;
  }
}

namespace {

NodeKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return NodeKind::File;
  if (S_ISDIR(mode)) return NodeKind::Folder;
  if (S_ISCHR(mode)) return NodeKind::CharacterDevice;
  if (S_ISBLK(mode)) return NodeKind::BlockDevice;
  if (S_ISFIFO(mode)) return NodeKind::Fifo;
  if (S_ISSOCK(mode)) return NodeKind::Socket;
  return NodeKind::Other;
}

}  // namespace

NodeKind KindOf(const std::string& name, std::string& why) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return NodeKind::None;
  }
  return KindOfMode(st.st_mode);
}

std::FILE* OpenRegularForReading(const std::string& name, NodeKind& kind, uint64_t& size,
                                 std::string& why) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer; O_NOCTTY keeps a
  // terminal from becoming ours. Neither matters once it is a regular file.
  FileHandle fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.IsValid()) {
    why = std::strerror(errno);
    std::string ignored;
    kind = KindOf(name, ignored);  // a socket cannot be opened at all
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) {
    why = std::strerror(errno);
    kind = NodeKind::None;
    return nullptr;
  }
  kind = KindOfMode(st.st_mode);
  if (kind != NodeKind::File) return nullptr;
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  std::FILE* file = nullptr;
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      (file = ::fdopen(fd.Get(), "rb")) == nullptr) {
    why = std::strerror(errno);
    kind = NodeKind::None;
    return nullptr;
  }
  fd.Release();  // the stream closes it now
  size = static_cast<uint64_t>(st.st_size);
  return file;
}

std::FILE* CreateNewFile(const std::string& name, std::string& why) {
  FileHandle fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.IsValid()) {
    why = std::strerror(errno);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd.Get(), "wb");
  if (file == nullptr) {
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
  std::string why;
  return KindOf(name, why) == NodeKind::File;
}

bool IsRunningProcess(uint32_t process) {
  const auto id = static_cast<pid_t>(process);
  return id > 0 && (::kill(id, 0) == 0 || errno == EPERM);
}

namespace {

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder a new file of this name would be made in, and its name there.
std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

}  // namespace

std::string LastNamePart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string SpelledFolder(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string NameInFolder(const std::string& folder, const std::string& file) {
  if (!folder.empty() && folder.back() == '/') return folder + file;
  return folder + "/" + file;
}

bool IsSameFile(const std::string& first, const std::string& second) {
  struct stat a;
  struct stat b;
  const bool firstExists = ::stat(first.c_str(), &a) == 0;
  const bool secondExists = ::stat(second.c_str(), &b) == 0;
  if (firstExists || secondExists) return firstExists && secondExists && SameIdentity(a, b);
  return LastNamePart(first) == LastNamePart(second) && ::stat(FolderOf(first).c_str(), &a) == 0 &&
         ::stat(FolderOf(second).c_str(), &b) == 0 && SameIdentity(a, b);
}

}  // namespace mkpatch
