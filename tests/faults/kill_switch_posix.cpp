// The kill switch's stand-ins for the C library's calls that change files.
// Each one, in the armed process, counts the call, logs it and ends the
// process with SIGKILL where it is armed to; then, or in any other process,
// it hands the call on to the next definition (the sanitizer's, then the C
// library's).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kill_switch.h"

namespace kill_switch {
namespace {

constexpr uint32_t kLoggedCalls = 4096;

// Fixed arrays rather than std::string, because the parent reads the record after the child is
// dead: a string's heap block would lie in the child's own memory.
struct LoggedCall {
  char kind[20];
  // Longer text is cut to 487 characters, so a rename of two long paths can lose the end of the
  // second.
  char target[488];
  int64_t position;
  int64_t size;
};

struct Shared {
  pid_t armedProcess;  // 0: nobody counts
  Arming arming;
  uint32_t count;
  LoggedCall calls[kLoggedCalls];
};

// Null until Reset has mapped it; a child forked afterwards inherits both the pointer and the
// mapping.
Shared* shared = nullptr;

bool Counting() {
  return shared != nullptr && shared->armedProcess != 0 && shared->armedProcess == getpid();
}

void CopyText(char* to, size_t size, const char* from) {
  std::snprintf(to, size, "%s", from);
}

// Only files and folders count: the test's own pipes and terminal do not.
bool IsFileOrFolder(int fd) {
  struct stat entry;
  return fstat(fd, &entry) == 0 && (S_ISREG(entry.st_mode) || S_ISDIR(entry.st_mode));
}

// Asks the kernel for the descriptor's present path, so a file renamed since it was opened is
// logged under its new name.
void NameOf(int fd, char* name, size_t size) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, name, size - 1);
  // readlink writes no terminator, hence the spare byte kept above; when it fails n is -1 and the
  // name becomes empty.
  name[n > 0 ? n : 0] = '\0';
}

// SIGKILL cannot be caught, so no destructor or exit handler runs and no buffered output is
// flushed.
[[noreturn]] void EndHere() {
  kill(getpid(), SIGKILL);
  _exit(137);  // never reached: SIGKILL ends the process before kill returns
}

// Counts a call and logs it; returns its number, 0 when it is not counted.
// Ends the process when the call is the armed one and the moment is Before,
// or Halfway for a call that cannot be made in part.
uint32_t Tick(const char* kind, const char* target, int64_t position, int64_t size, bool halvable) {
  const int savedErrno = errno;
  // Numbers start at 1, which leaves 0 free to mean not counted here and count only in Arming.
  const uint32_t number = ++shared->count;
  // Logged before the process may end, so that the parent also finds the call that was cut off.
  if (number <= kLoggedCalls) {
    LoggedCall& logged = shared->calls[number - 1];
    CopyText(logged.kind, sizeof logged.kind, kind);
    CopyText(logged.target, sizeof logged.target, target);
    logged.position = position;
    logged.size = size;
  }
  const Moment moment = shared->arming.moment;
  if (number == shared->arming.at &&
      (moment == Moment::Before || (moment == Moment::Halfway && !halvable))) {
    EndHere();
  }
  errno = savedErrno;
  return number;
}

uint32_t TickFd(const char* kind, int fd, int64_t position, int64_t size, bool halvable = false) {
  if (!Counting() || !IsFileOrFolder(fd)) return 0;
  char name[488];
  NameOf(fd, name, sizeof name);
  return Tick(kind, name, position, size, halvable);
}

// Counts by name alone, without looking at whether the call will succeed: removing a file that is
// not there still takes a number.
uint32_t TickName(const char* kind, const char* name, const char* other = nullptr) {
  if (!Counting()) return 0;
  char both[488];
  if (other != nullptr) {
    std::snprintf(both, sizeof both, "%s -> %s", name, other);
    name = both;
  }
  return Tick(kind, name, -1, -1, false);
}

// The armed call has been made; with the moment After, the process ends now.
void Done(uint32_t number) {
  // The test for 0 comes first for two reasons: shared may still be null when nothing was counted,
  // and in a count-only run the armed number is 0 as well, so an uncounted call would match it.
  if (number != 0 && number == shared->arming.at && shared->arming.moment == Moment::After) {
    EndHere();
  }
}

// A write armed for Halfway writes half its bytes; true when it is that one.
bool EndsHalfway(uint32_t number) {
  return number != 0 && number == shared->arming.at && shared->arming.moment == Moment::Halfway;
}

int64_t Position(int fd) {
  return static_cast<int64_t>(lseek(fd, 0, SEEK_CUR));
}

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Maps the block on the first call and reuses it later. If the mapping fails, shared stays null
// and Arm has no effect.
void Reset() {
  if (shared == nullptr) {
    // MAP_SHARED lets the parent see the child's counts; a private mapping would give the child
    // its own copy at the first write.
    void* memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    shared = static_cast<Shared*>(memory);
  }
  shared->armedProcess = 0;
  shared->arming = Arming{};
  shared->count = 0;
}

// Leaves the count alone, so a second Arm without Reset goes on numbering where the first stopped.
void Arm(const Arming& arming) {
  if (shared == nullptr) return;
  shared->arming = arming;
  shared->armedProcess = getpid();
}

void Disarm() {
  if (shared != nullptr) shared->armedProcess = 0;
}

uint32_t Counted() {
  return shared != nullptr ? shared->count : 0;
}

std::vector<Call> Calls() {
  std::vector<Call> calls;
  if (shared == nullptr) return calls;
  // Both bounds matter: count runs on past the end of the array once more than 4096 calls were
  // made.
  for (uint32_t i = 0; i < shared->count && i < kLoggedCalls; ++i) {
    const LoggedCall& logged = shared->calls[i];
    calls.push_back(Call{logged.kind, logged.target, logged.position, logged.size});
  }
  return calls;
}

// The -1 marks choose the form. Position 0 and size 3 give "write 3 bytes at 0 of f", position -1
// and size 10 give "ftruncate to 10 bytes f", and both -1 give "fsync f".
std::string Describe(const Call& call) {
  std::string text = call.kind;
  if (call.position >= 0) {
    text += " " + std::to_string(call.size) + " bytes at " + std::to_string(call.position) + " of";
  } else if (call.size >= 0) {
    text += " to " + std::to_string(call.size) + " bytes";
  }
  return text + " " + call.target;
}

}  // namespace kill_switch

using kill_switch::Done;
using kill_switch::EndsHalfway;
using kill_switch::Next;
using kill_switch::Position;
using kill_switch::TickFd;
using kill_switch::TickName;

// A write armed for Halfway puts its first half through and ends the process.
#define KILL_SWITCH_HALFWAY(number, real, ...) \
  if (EndsHalfway(number)) {                   \
    real(__VA_ARGS__);                         \
    kill_switch::EndHere();                    \
  }

extern "C" {

ssize_t write(int fd, const void* bytes, size_t n) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  // The offset is read before the write moves it.
  const uint32_t number = TickFd("write", fd, Position(fd), static_cast<int64_t>(n), true);
  // The half is rounded down: 3 bytes write 1, and 1 byte writes none. The process ends inside the
  // macro, so the full write below is not reached.
  KILL_SWITCH_HALFWAY(number, real, fd, bytes, n / 2);
  const ssize_t written = real(fd, bytes, n);
  Done(number);
  return written;
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t at) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const uint32_t number = TickFd("pwrite", fd, at, static_cast<int64_t>(n), true);
  KILL_SWITCH_HALFWAY(number, real, fd, bytes, n / 2, at);
  const ssize_t written = real(fd, bytes, n, at);
  Done(number);
  return written;
}

ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t at) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  const uint32_t number = TickFd("pwrite64", fd, at, static_cast<int64_t>(n), true);
  KILL_SWITCH_HALFWAY(number, real, fd, bytes, n / 2, at);
  const ssize_t written = real(fd, bytes, n, at);
  Done(number);
  return written;
}

namespace {

int64_t TotalOf(const struct iovec* parts, int count) {
  int64_t total = 0;
  for (int i = 0; i < count; ++i) total += static_cast<int64_t>(parts[i].iov_len);
  return total;
}

}  // namespace

// A vectored write armed for Halfway is ended before it, as a call that is not a write.
ssize_t writev(int fd, const struct iovec* parts, int count) {
  static const auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  const uint32_t number = TickFd("writev", fd, Position(fd), TotalOf(parts, count));
  const ssize_t written = real(fd, parts, count);
  Done(number);
  return written;
}

ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t at) {
  static const auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  const uint32_t number = TickFd("pwritev", fd, at, TotalOf(parts, count));
  const ssize_t written = real(fd, parts, count, at);
  Done(number);
  return written;
}

int ftruncate(int fd, off_t length) noexcept {
  static const auto real = Next<int (*)(int, off_t)>("ftruncate");
  // The new length goes in as the size with no position, so Describe words it as "to 10 bytes".
  const uint32_t number = TickFd("ftruncate", fd, -1, length);
  const int result = real(fd, length);
  Done(number);
  return result;
}

int ftruncate64(int fd, off64_t length) noexcept {
  static const auto real = Next<int (*)(int, off64_t)>("ftruncate64");
  const uint32_t number = TickFd("ftruncate64", fd, -1, length);
  const int result = real(fd, length);
  Done(number);
  return result;
}

int truncate(const char* name, off_t length) noexcept {
  static const auto real = Next<int (*)(const char*, off_t)>("truncate");
  const uint32_t number = TickName("truncate", name);
  const int result = real(name, length);
  Done(number);
  return result;
}

// Logs the end of the range, so offset 8 and length 12 read as "to 20 bytes". The mode is handed
// on but not logged.
int fallocate(int fd, int mode, off_t offset, off_t length) {
  static const auto real = Next<int (*)(int, int, off_t, off_t)>("fallocate");
  const uint32_t number = TickFd("fallocate", fd, -1, offset + length);
  const int result = real(fd, mode, offset, length);
  Done(number);
  return result;
}

int posix_fallocate(int fd, off_t offset, off_t length) {
  static const auto real = Next<int (*)(int, off_t, off_t)>("posix_fallocate");
  const uint32_t number = TickFd("posix_fallocate", fd, -1, offset + length);
  const int result = real(fd, offset, length);
  Done(number);
  return result;
}

int posix_fallocate64(int fd, off64_t offset, off64_t length) {
  static const auto real = Next<int (*)(int, off64_t, off64_t)>("posix_fallocate64");
  const uint32_t number = TickFd("posix_fallocate64", fd, -1, offset + length);
  const int result = real(fd, offset, length);
  Done(number);
  return result;
}

// Counted although it changes no bytes, so that a run can be ended on either side of a sync.
int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  const uint32_t number = TickFd("fsync", fd, -1, -1);
  const int result = real(fd);
  Done(number);
  return result;
}

int fdatasync(int fd) {
  static const auto real = Next<int (*)(int)>("fdatasync");
  const uint32_t number = TickFd("fdatasync", fd, -1, -1);
  const int result = real(fd);
  Done(number);
  return result;
}

int sync_file_range(int fd, off64_t offset, off64_t length, unsigned int flags) {
  static const auto real = Next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
  const uint32_t number = TickFd("sync_file_range", fd, offset, length);
  const int result = real(fd, offset, length, flags);
  Done(number);
  return result;
}

ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t n,
                        unsigned int flags) {
  static const auto real =
      Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
  // A null outAt means that the kernel uses the descriptor's own offset. Either way the place is
  // read before the call, which moves it on.
  const uint32_t number = TickFd("copy_file_range", out, outAt != nullptr ? *outAt : Position(out),
                                 static_cast<int64_t>(n));
  const ssize_t copied = real(in, inAt, out, outAt, n, flags);
  Done(number);
  return copied;
}

}  // extern "C"

namespace {

// Judged by the flags, not by the result: O_CREAT on a file that is already there still counts.
bool Creates(int flags) {
  return (flags & (O_CREAT | O_TRUNC)) != 0;
}

// The caller passes a mode only with O_CREAT or O_TMPFILE, and reading an argument that is not
// there is undefined. O_TMPFILE is made of several bits, one of them O_DIRECTORY's, so all of them
// are compared; a test for any bit would also match a plain folder open.
mode_t ModeOf(int flags, va_list& rest) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(rest, unsigned int))
             : 0;
}

template <class Real>
int OpenCounted(const char* kind, Real real, const char* name, int flags, mode_t mode) {
  const uint32_t number = Creates(flags) ? TickName(kind, name) : 0;
  const int fd = real(name, flags, mode);
  Done(number);
  return fd;
}

// The name is logged as given, so a relative one is not joined to the folder's path.
template <class Real>
int OpenAtCounted(const char* kind, Real real, int folder, const char* name, int flags,
                  mode_t mode) {
  const uint32_t number = Creates(flags) ? TickName(kind, name) : 0;
  const int fd = real(folder, name, flags, mode);
  Done(number);
  return fd;
}

}  // namespace

extern "C" {

int open(const char* name, int flags, ...) {
  static const auto real = Next<int (*)(const char*, int, ...)>("open");
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = ModeOf(flags, rest);
  va_end(rest);
  return OpenCounted("open", real, name, flags, mode);
}

int open64(const char* name, int flags, ...) {
  static const auto real = Next<int (*)(const char*, int, ...)>("open64");
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = ModeOf(flags, rest);
  va_end(rest);
  return OpenCounted("open64", real, name, flags, mode);
}

int openat(int folder, const char* name, int flags, ...) {
  static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = ModeOf(flags, rest);
  va_end(rest);
  return OpenAtCounted("openat", real, folder, name, flags, mode);
}

int openat64(int folder, const char* name, int flags, ...) {
  static const auto real = Next<int (*)(int, const char*, int, ...)>("openat64");
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = ModeOf(flags, rest);
  va_end(rest);
  return OpenAtCounted("openat64", real, folder, name, flags, mode);
}

// The fortified forms, which take no mode.
int __open_2(const char* name, int flags) {
  static const auto real = Next<int (*)(const char*, int)>("__open_2");
  // Logged under the plain name, so the log reads the same whether or not a build uses the
  // fortified headers.
  const uint32_t number = Creates(flags) ? TickName("open", name) : 0;
  const int fd = real(name, flags);
  Done(number);
  return fd;
}

int __open64_2(const char* name, int flags) {
  static const auto real = Next<int (*)(const char*, int)>("__open64_2");
  const uint32_t number = Creates(flags) ? TickName("open64", name) : 0;
  const int fd = real(name, flags);
  Done(number);
  return fd;
}

int creat(const char* name, mode_t mode) {
  static const auto real = Next<int (*)(const char*, mode_t)>("creat");
  const uint32_t number = TickName("creat", name);
  const int fd = real(name, mode);
  Done(number);
  return fd;
}

int rename(const char* from, const char* to) noexcept {
  static const auto real = Next<int (*)(const char*, const char*)>("rename");
  const uint32_t number = TickName("rename", from, to);
  const int result = real(from, to);
  Done(number);
  return result;
}

// The folders' descriptors are handed on but not logged, so relative names appear bare.
int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
  static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
  const uint32_t number = TickName("renameat", from, to);
  const int result = real(fromFolder, from, toFolder, to);
  Done(number);
  return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned int flags) noexcept {
  static const auto real =
      Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  const uint32_t number = TickName("renameat2", from, to);
  const int result = real(fromFolder, from, toFolder, to, flags);
  Done(number);
  return result;
}

int link(const char* from, const char* to) noexcept {
  static const auto real = Next<int (*)(const char*, const char*)>("link");
  const uint32_t number = TickName("link", from, to);
  const int result = real(from, to);
  Done(number);
  return result;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
  static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  const uint32_t number = TickName("linkat", from, to);
  const int result = real(fromFolder, from, toFolder, to, flags);
  Done(number);
  return result;
}

int symlink(const char* target, const char* name) noexcept {
  static const auto real = Next<int (*)(const char*, const char*)>("symlink");
  // The link's own name goes first, the reverse of the call's arguments, so the log reads from the
  // link to what it points at.
  const uint32_t number = TickName("symlink", name, target);
  const int result = real(target, name);
  Done(number);
  return result;
}

int unlink(const char* name) noexcept {
  static const auto real = Next<int (*)(const char*)>("unlink");
  const uint32_t number = TickName("unlink", name);
  const int result = real(name);
  Done(number);
  return result;
}

// Can remove a folder too, with AT_REMOVEDIR; the log shows unlinkat for both.
int unlinkat(int folder, const char* name, int flags) noexcept {
  static const auto real = Next<int (*)(int, const char*, int)>("unlinkat");
  const uint32_t number = TickName("unlinkat", name);
  const int result = real(folder, name, flags);
  Done(number);
  return result;
}

int mkdir(const char* name, mode_t mode) noexcept {
  static const auto real = Next<int (*)(const char*, mode_t)>("mkdir");
  const uint32_t number = TickName("mkdir", name);
  const int result = real(name, mode);
  Done(number);
  return result;
}

int mkdirat(int folder, const char* name, mode_t mode) noexcept {
  static const auto real = Next<int (*)(int, const char*, mode_t)>("mkdirat");
  const uint32_t number = TickName("mkdirat", name);
  const int result = real(folder, name, mode);
  Done(number);
  return result;
}

int rmdir(const char* name) noexcept {
  static const auto real = Next<int (*)(const char*)>("rmdir");
  const uint32_t number = TickName("rmdir", name);
  const int result = real(name);
  Done(number);
  return result;
}

}  // extern "C"
