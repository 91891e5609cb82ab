// Stand-ins for the C library's read, pread, write and pwrite that note the
// size of each call on a regular file while a TransferWatch lives, then
// hand it on to the next definition (the sanitizer's, then the C library's).
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "largest_transfer.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<uint64_t> largestRead{0};
std::atomic<uint64_t> largestWrite{0};
std::atomic<uint64_t> bytesRead{0};
std::atomic<uint64_t> bytesWritten{0};

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void Note(int fd, size_t asked, ssize_t done, std::atomic<uint64_t>& largest,
          std::atomic<uint64_t>& total) {
  if (!watching.load()) return;
  // The test's own pipes and terminal do not count.
  struct stat entry;
  if (fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode)) return;
  uint64_t seen = largest.load();
  while (asked > seen && !largest.compare_exchange_weak(seen, asked)) {
  }
  if (done > 0) total += static_cast<uint64_t>(done);
}

}  // namespace

extern "C" ssize_t read(int fd, void* bytes, size_t n) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read next = Next<Read>("read");
  const ssize_t done = next(fd, bytes, n);
  Note(fd, n, done, largestRead, bytesRead);
  return done;
}

extern "C" ssize_t pread(int fd, void* bytes, size_t n, off_t at) {
  using Read = ssize_t (*)(int, void*, size_t, off_t);
  static const Read next = Next<Read>("pread");
  const ssize_t done = next(fd, bytes, n, at);
  Note(fd, n, done, largestRead, bytesRead);
  return done;
}

extern "C" ssize_t write(int fd, const void* bytes, size_t n) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write next = Next<Write>("write");
  const ssize_t done = next(fd, bytes, n);
  Note(fd, n, done, largestWrite, bytesWritten);
  return done;
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t n, off_t at) {
  using Write = ssize_t (*)(int, const void*, size_t, off_t);
  static const Write next = Next<Write>("pwrite");
  const ssize_t done = next(fd, bytes, n, at);
  Note(fd, n, done, largestWrite, bytesWritten);
  return done;
}

TransferWatch::TransferWatch() {
  largestRead = 0;
  largestWrite = 0;
  bytesRead = 0;
  bytesWritten = 0;
  watching = true;
}

TransferWatch::~TransferWatch() {
  watching = false;
}

Transfers TransferWatch::Seen() const {
  return Transfers{largestRead.load(), largestWrite.load(), bytesRead.load(),
                   bytesWritten.load()};
}
