// ByteFile on POSIX systems: errno is translated into the Windows numbering
// that IoCode uses where Windows has the same failure, and carried as itself
// (PosixIoCode) where it has none.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "base/exception.h"
#include "host/byte_file.h"

namespace {

// A failure in a transfer that writes: a full disk or quota is the user's "Disk full".
enum class Transfer { Other, Writing };

int32_t IoCodeOf(int error, Transfer transfer = Transfer::Other) {
  switch (error) {
    case ENOENT:
      return kIoFileNotFound;
    case ENOTDIR:
      return kIoPathNotFound;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kIoAccessDenied;
    case EBADF:  // a write to a file opened for reading only
      return kIoAccessDenied;
    case ETXTBSY:  // a running program, which Windows does not share for writing
      return kIoSharingViolation;
    case EEXIST:
      return kIoFileExists;
    case ENOSPC:
    case EDQUOT:
      if (transfer == Transfer::Writing) return kIoDiskFull;
      return PosixIoCode(error);
    default:
      return PosixIoCode(error);
  }
}

// A missing name is 2 when its folder exists and 3 when a folder on the way
// does not.
int32_t OpenFailureCode(int error, const std::string& name) {
  if (error != ENOENT) return IoCodeOf(error);
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return kIoFileNotFound;
  const std::string folder = slash == 0 ? std::string("/") : name.substr(0, slash);
  struct stat entry;
  if (stat(folder.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode)) return kIoPathNotFound;
  return kIoFileNotFound;
}

// Reads until n bytes have come or the end is reached; returns 0 or errno.
int ReadUpTo(int fd, void* destination, uint32_t n, uint32_t& got) {
  got = 0;
  char* const bytes = static_cast<char*>(destination);
  while (got < n) {
    const ssize_t r = read(fd, bytes + got, std::min(n - got, kLargestTransfer));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    got += static_cast<uint32_t>(r);
  }
  return 0;
}

// Returns 0 or errno.
int TruncateTo(int fd, off_t length) {
  while (ftruncate(fd, length) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Truncates to length unless the file has it already; returns 0 or errno.
int RestoreLength(int fd, off_t length) {
  struct stat entry;
  if (fstat(fd, &entry) != 0) return errno;
  return entry.st_size == length ? 0 : TruncateTo(fd, length);
}

}  // namespace

// The descriptor is gone even when close reports an error; EINTR is none.
bool FileHandleTraits::Close(Handle fd) noexcept {
  return close(fd) == 0 || errno == EINTR;
}

// POSIX has no share modes: a sole writer, and the creator of a new file,
// hold an advisory lock instead, which every other sole writer of ours
// respects; nothing is hidden.
void ByteFile::OpenWith(OpenMode mode, uintptr_t caller) {
  const int32_t code = TryOpen(mode);
  if (code != 0) RaiseFileIoError(code, caller);
}

int32_t ByteFile::TryOpen(OpenMode mode) {
  file_.Reset();
  if (!bound_) return kIoNotBound;
  int flags = O_RDWR;
  if (mode == OpenMode::Read) flags = O_RDONLY;
  if (mode == OpenMode::CreateNew || mode == OpenMode::CreateNewHidden) {
    flags = O_RDWR | O_CREAT | O_EXCL;
  }
  int fd;
  do {
    fd = open(name_.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenFailureCode(errno, name_);
  FileHandle file(fd);
  struct stat entry;
  if (fstat(fd, &entry) != 0) return IoCodeOf(errno);
  // A folder opens for reading here, never on Windows. No write permission
  // for anybody stands for the read-only attribute, which keeps out every
  // writer, the superuser included.
  if (S_ISDIR(entry.st_mode) || ((flags & O_CREAT) == 0 && flags != O_RDONLY &&
                                 (entry.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
    return kIoAccessDenied;
  }
  if (mode != OpenMode::ReadWrite && mode != OpenMode::Read) {
    int locked;
    do {
      locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // Held by another: as a file that another holder has open for writing on
    // Windows. A new file is ours whoever reached for it since; and a file
    // system without such locks keeps nobody out, as before.
    if (locked != 0 && errno == EWOULDBLOCK && mode == OpenMode::SoleWriter) {
      return kIoSharingViolation;
    }
  }
  file_ = std::move(file);
  return 0;
}

__attribute__((noinline)) void ByteFile::OpenExisting() {
  OpenWith(OpenMode::ReadWrite, TESSELK_CALLER_POSITION());
}

__attribute__((noinline)) void ByteFile::OpenForReading() {
  OpenWith(OpenMode::Read, TESSELK_CALLER_POSITION());
}

__attribute__((noinline)) void ByteFile::OpenAsSoleWriter() {
  OpenWith(OpenMode::SoleWriter, TESSELK_CALLER_POSITION());
}

__attribute__((noinline)) void ByteFile::CreateNew(NewFileKind kind) {
  OpenWith(kind == NewFileKind::Hidden ? OpenMode::CreateNewHidden : OpenMode::CreateNew,
           TESSELK_CALLER_POSITION());
}

__attribute__((noinline)) void ByteFile::SeekTo(uint64_t position) {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    RaiseFileIoError(IoCodeOf(EINVAL), TESSELK_CALLER_POSITION());
  }
  if (lseek(file_.Get(), static_cast<off_t>(position), SEEK_SET) < 0) {
    const int error = errno;
    RaiseFileIoError(IoCodeOf(error), TESSELK_CALLER_POSITION());
  }
}

__attribute__((noinline)) void ByteFile::ReadExact(void* destination, uint32_t n) {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  uint32_t got;
  const int error = ReadUpTo(file_.Get(), destination, n, got);
  if (error != 0) RaiseFileIoError(IoCodeOf(error), TESSELK_CALLER_POSITION());
  if (got < n) RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
}

__attribute__((noinline)) uint32_t ByteFile::ReadCounted(void* destination, uint32_t n) {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  uint32_t got;
  const int error = ReadUpTo(file_.Get(), destination, n, got);
  if (error != 0) RaiseFileIoError(IoCodeOf(error), TESSELK_CALLER_POSITION());
  return got;
}

__attribute__((noinline)) void ByteFile::WriteExact(const void* source, uint32_t n) {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  const char* const bytes = static_cast<const char*>(source);
  uint32_t done = 0;
  while (done < n) {
    const ssize_t w = write(file_.Get(), bytes + done, std::min(n - done, kLargestTransfer));
    if (w < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      RaiseFileIoError(IoCodeOf(error, Transfer::Writing), TESSELK_CALLER_POSITION());
    }
    if (w == 0) RaiseFileIoError(kIoDiskFull, TESSELK_CALLER_POSITION());
    done += static_cast<uint32_t>(w);
  }
}

__attribute__((noinline)) void ByteFile::Flush() {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  // The bytes and what reading them back needs (the length); the times may
  // follow later. Overwriting in place then needs no journal commit of the
  // file system's own.
  while (fdatasync(file_.Get()) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    RaiseFileIoError(IoCodeOf(error, Transfer::Writing), TESSELK_CALLER_POSITION());
  }
}

__attribute__((noinline)) void ByteFile::CloseByteFile() {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  if (!file_.Close()) {
    const int error = errno;
    RaiseFileIoError(IoCodeOf(error, Transfer::Writing), TESSELK_CALLER_POSITION());
  }
}

__attribute__((noinline)) uint64_t ByteFile::FileSize() {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  struct stat entry;
  if (fstat(file_.Get(), &entry) != 0) {
    const int error = errno;
    RaiseFileIoError(IoCodeOf(error), TESSELK_CALLER_POSITION());
  }
  return static_cast<uint64_t>(entry.st_size);
}

__attribute__((noinline)) void ByteFile::SetFileSize(uint64_t size) {
  const int32_t code = TrySetFileSize(size);
  if (code != 0) RaiseFileIoError(code, TESSELK_CALLER_POSITION());
}

int32_t ByteFile::TrySetFileSize(uint64_t size) {
  if (!IsOpen()) return kIoNotOpen;
  const int fd = file_.Get();
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return IoCodeOf(EFBIG);
  struct stat entry;
  if (fstat(fd, &entry) != 0) return IoCodeOf(errno);
  const off_t original = entry.st_size;
  const off_t wanted = static_cast<off_t>(size);
  if (wanted > original) {
    // ftruncate alone would leave a sparse gap and reserve nothing.
    int error;
    do {
      error = posix_fallocate(fd, original, wanted - original);
    } while (error == EINTR);
    if (error != 0) {
      // A failed reservation may have grown the file part-way. When the old
      // length cannot be put back, that is what the caller must learn.
      const int restoreError = RestoreLength(fd, original);
      if (restoreError != 0) return IoCodeOf(restoreError);
      return IoCodeOf(error, Transfer::Writing);
    }
  } else if (wanted < original) {
    const int error = TruncateTo(fd, wanted);
    if (error != 0) return IoCodeOf(error);
  }
  return 0;
}
