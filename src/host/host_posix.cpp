// Host services on POSIX systems. Names are used as they stand; only the
// path-splitting functions treat colon and backslash as delimiters.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "host/file_handle.h"
#include "host/host.h"
#include "host/posix_copy.h"

namespace {

// Repeats an open that a signal interrupted. A failed open leaves errno for the caller, and mode
// matters only when flags hold O_CREAT.
int OpenRetrying(const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Copies the source's bytes into the target opened with targetFlags. A
// target without write permission for anybody counts as read-only and is
// refused, as Windows refuses it; a target begun but not finished is removed.
NewCopyResult CopyInto(std::string_view sourceName, std::string_view targetName, int targetFlags) {
  const std::string source(sourceName);
  const std::string target(targetName);
  FileHandle in(OpenRetrying(source, O_RDONLY));
  if (!in.IsValid()) return NewCopyResult::Failed;
  struct stat sourceEntry;
  // Asks the open descriptor, not the name, so the answer concerns the very file being read. A
  // directory can be opened for reading, so it has to be turned away here.
  if (fstat(in.Get(), &sourceEntry) != 0 || S_ISDIR(sourceEntry.st_mode)) {
    return NewCopyResult::Failed;
  }
  struct stat targetEntry;
  if (stat(target.c_str(), &targetEntry) == 0) {
    // Only an early answer: a target that appears after this check is still caught by O_EXCL in
    // the open below, which reports EEXIST.
    if ((targetFlags & O_EXCL) != 0) return NewCopyResult::TargetExists;
    if ((targetEntry.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return NewCopyResult::Failed;
    // Copying a file onto itself would empty it.
    if (targetEntry.st_dev == sourceEntry.st_dev && targetEntry.st_ino == sourceEntry.st_ino) {
      return NewCopyResult::Failed;
    }
  }
  // Keeps the permission bits alone: 0104755 becomes 0755, without the file type and set-user-ID
  // bits.
  const mode_t mode = sourceEntry.st_mode & 0777;
  FileHandle out(OpenRetrying(target, O_WRONLY | O_TRUNC | targetFlags, mode));
  if (!out.IsValid()) return errno == EEXIST ? NewCopyResult::TargetExists : NewCopyResult::Failed;
  bool ok = posix_copy::CopyToEnd(in.Get(), out.Get(), 64 * 1024);
  // The umask narrows the mode given to open, and an existing target ignores it. With umask 022, a
  // 0664 source creates a 0644 target, which this sets back to 0664.
  ok = ok && fchmod(out.Get(), mode) == 0;
  // Closes on failure too, and counts an error from the close as a failed copy.
  ok = out.Close() && ok;
  if (!ok) {
    unlink(target.c_str());
    return NewCopyResult::Failed;
  }
  return NewCopyResult::Copied;
}

}  // namespace

Text OwnExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    // readlink cuts a long path without saying so and adds no NUL. A completely filled buffer may
    // therefore hold a cut path: 256 bytes returned into 256 leads to another try with 512.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

uint32_t OwnProcessId() {
  return static_cast<uint32_t>(getpid());
}

Text LongPathName(const Text& path) {
  return path;
}

bool IsExistingFile(std::string_view name) {
  struct stat entry;
  return stat(std::string(name).c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode);
}

uint64_t NamedFileSize(std::string_view name) {
  struct stat entry;
  if (stat(std::string(name).c_str(), &entry) != 0) return 0;
  // A folder's entry records no size, as on Windows.
  if (S_ISDIR(entry.st_mode)) return 0;
  return static_cast<uint64_t>(entry.st_size);
}

Text LoadFileStart(std::string_view name, size_t limit) {
  FileHandle in(OpenRetrying(std::string(name), O_RDONLY));
  if (!in.IsValid()) return {};
  struct stat entry;
  if (fstat(in.Get(), &entry) != 0 || S_ISDIR(entry.st_mode)) return {};
  std::string text;
  // Bounded by limit as well, since LoadWholeFile passes SIZE_MAX and a sparse file may record a
  // huge size.
  text.reserve(static_cast<uint64_t>(entry.st_size) < limit ? static_cast<size_t>(entry.st_size)
                                                            : limit);
  // The recorded size is only a hint: read until the end or the limit.
  char chunk[16 * 1024];
  while (text.size() < limit) {
    // With a limit of 20000, a full first read brings 16384 bytes and the next asks for at most
    // 3616.
    const size_t left = limit - text.size();
    const ssize_t r = read(in.Get(), chunk, left < sizeof chunk ? left : sizeof chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      // A read error drops what was gathered, so a caller never gets a partial text, but cannot
      // tell the failure from an empty file.
      return {};
    }
    if (r == 0) break;
    text.append(chunk, static_cast<size_t>(r));
  }
  return text;
}

bool CopyFileReplacing(std::string_view source, std::string_view target) {
  return CopyInto(source, target, O_CREAT) == NewCopyResult::Copied;
}

NewCopyResult CopyFileToNew(std::string_view source, std::string_view target) {
  return CopyInto(source, target, O_CREAT | O_EXCL);
}

bool RemoveFile(std::string_view name) {
  return unlink(std::string(name).c_str()) == 0;
}

bool MakeWritable(std::string_view name) {
  const std::string path(name);
  struct stat entry;
  // Masks off the file type and adds owner write to the existing permissions: 0100444 becomes
  // 0644.
  return stat(path.c_str(), &entry) == 0 &&
         chmod(path.c_str(), (entry.st_mode & 07777) | S_IWUSR) == 0;
}

bool IsHiddenFile(std::string_view) {
  return true;
}

bool FlushFolder(std::string_view folder) {
  const int fd =
      OpenRetrying(folder.empty() ? std::string(".") : std::string(folder), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool flushed = fsync(fd) == 0;
  close(fd);
  return flushed;
}

NewFolder CreateFolder(std::string_view name) {
  if (mkdir(std::string(name).c_str(), 0700) == 0) return NewFolder::Made;
  return errno == EEXIST ? NewFolder::Taken : NewFolder::Failed;
}

bool RemoveFolder(std::string_view name) {
  return rmdir(std::string(name).c_str()) == 0;
}

bool ChangeDirectory(std::string_view path) {
  return chdir(std::string(path).c_str()) == 0;
}

Text CurrentDirectory() {
  std::string path(256, '\0');
  for (;;) {
    if (getcwd(path.data(), path.size()) != nullptr) {
      // getcwd ends the path with a NUL; the padding after it must go, or it would count as part
      // of the text.
      path.resize(path.find('\0'));
      return path;
    }
    // ERANGE alone means the buffer was too short; a larger one would not cure other errors.
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
}

Text TemporaryDirectory() {
  const char* const variable = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so folder always has a last character for back() to look at.
  std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

// The lock belongs to the open file, so the system drops it when the process ends in any way.
// O_CLOEXEC from OpenRetrying keeps a program started by exec from inheriting the descriptor and
// holding the lock on. If the lock is refused, the new file is removed again.
FileHandle CreateHeldFile(std::string_view name) {
  const std::string path(name);
  FileHandle file(OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL, 0600));
  if (file.IsValid() && flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
    file.Reset();
    unlink(path.c_str());
  }
  return file;
}

// Never creates the file, and O_NOFOLLOW refuses a symbolic link as the last part of the name.
// LOCK_NB makes a living holder an immediate failure instead of a wait; on success the returned
// handle carries the lock.
FileHandle TakeHeldFile(std::string_view name) {
  FileHandle file(OpenRetrying(std::string(name), O_RDONLY | O_NOFOLLOW));
  if (file.IsValid() && flock(file.Get(), LOCK_EX | LOCK_NB) != 0) file.Reset();
  return file;
}

bool VisitFolder(std::string_view folder, std::string_view prefix,
                 bool (*visit)(const FolderEntry& entry, void* context), void* context) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(std::string(folder).c_str()), closedir);
  if (listing == nullptr) return false;
  while (const dirent* found = readdir(listing.get())) {
    FolderEntry entry;
    entry.Name = found->d_name;
    if (entry.Name == "." || entry.Name == ".." || !entry.Name.starts_with(prefix)) continue;
    struct stat status;
    // Looks the name up relative to the open folder and describes a link itself, not its target,
    // so links become Other. An entry that vanished since it was listed is skipped.
    if (fstatat(dirfd(listing.get()), found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entry.Kind = S_ISREG(status.st_mode)   ? EntryKind::File
                 : S_ISDIR(status.st_mode) ? EntryKind::Folder
                                           : EntryKind::Other;
    entry.Written = static_cast<uint64_t>(status.st_mtime);
    // Stopping early at the visitor's wish still counts as a folder that was read.
    if (!visit(entry, context)) break;
  }
  return true;
}

// Whole seconds since the epoch, the unit VisitFolder stores in Written, so the two compare
// directly.
uint64_t TimeSecondsAgo(uint32_t seconds) {
  return static_cast<uint64_t>(time(nullptr)) - seconds;
}

namespace posix_copy {

// write may take only part of the bytes: if 6 of 10 go out, the next round starts at the seventh
// with 4 left.
bool WriteAll(int fd, const void* bytes, size_t n) {
  const auto* at = static_cast<const char*>(bytes);
  while (n > 0) {
    const ssize_t w = write(fd, at, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Without progress the loop would never end, so zero counts as failure.
    if (w == 0) return false;
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Starts at the current position of in, so a caller wanting the whole file must rewind first.
// chunk must not be zero: a zero-length read returns 0, which would pass for the end of the file.
bool CopyToEnd(int in, int out, size_t chunk) {
  const std::unique_ptr<char[]> buffer(new char[chunk]);
  for (;;) {
    const ssize_t r = read(in, buffer.get(), chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return true;
    if (!WriteAll(out, buffer.get(), static_cast<size_t>(r))) return false;
  }
}

}  // namespace posix_copy
