// Copies and moves that go through our own calls, so that every byte written
// is written by this program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/byte_file.h"
#include "host/file_handle.h"
#include "host/host.h"
#include "host/posix_copy.h"

NewCopyResult CopyOpenFileToNew(ByteFile& source, std::string_view target) {
  if (!source.IsOpen()) return NewCopyResult::Failed;
  const int in = source.RawHandle();
  const std::string name(target);
  int fd;
  do {
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? NewCopyResult::TargetExists : NewCopyResult::Failed;
  FileHandle out(fd);
  bool ok = lseek(in, 0, SEEK_SET) == 0 && posix_copy::CopyToEnd(in, out.Get(), kFilePiece);
  // On the disk before it gets a name that says it is whole.
  ok = ok && fsync(out.Get()) == 0;
  ok = out.Close() && ok;
  if (!ok) {
    unlink(name.c_str());
    return NewCopyResult::Failed;
  }
  return NewCopyResult::Copied;
}

// A hard link cannot replace a file; the old name goes once the new one stands.
MoveResult MoveToNewName(std::string_view source, std::string_view target) {
  const std::string from(source);
  const std::string to(target);
  if (link(from.c_str(), to.c_str()) != 0) {
    return errno == EEXIST ? MoveResult::TargetExists : MoveResult::Failed;
  }
  unlink(from.c_str());
  return MoveResult::Moved;
}

bool IsReadOnlyFile(std::string_view name) {
  struct stat entry;
  return stat(std::string(name).c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode) &&
         (entry.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}
