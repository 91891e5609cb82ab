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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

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

// What a power cut could take back, kept by the armed process in memory
// shared with the parent (see kill_switch.h).
constexpr int64_t kSector = 512;
constexpr uint32_t kCutFiles = 64;
constexpr uint32_t kCutSectors = 16384;
constexpr uint32_t kCutNames = 256;
constexpr size_t kPathSize = 488;

struct CutFile {
  dev_t device;
  ino_t inode;
  int64_t flushedLength;
  char path[kPathSize];   // a name it has now: a stash's once it was removed
  char other[kPathSize];  // another, linked since; empty when none
};

struct CutSector {
  uint32_t file;
  bool live;  // false once the file was flushed
  int64_t index;
  uint32_t bytes;  // of the sector below the flushed length
};

enum class NameChange : uint8_t { Removal, FolderRemoval, Rename };

struct CutName {
  NameChange kind;
  bool live;  // false once its folder was flushed
  dev_t folderDevice;
  ino_t folderInode;
  char name[kPathSize];   // removed, or a rename's new name
  char from[kPathSize];   // a rename's old name
  char stash[kPathSize];  // the removed or replaced file; empty when none
};

struct CutRecord {
  char trouble[64];  // why the record is not whole; empty while it is
  bool keeping;
  pid_t keeper;  // the first process to arm the switch since KeepUnflushed
  char stashFolder[kPathSize];
  uint32_t stashes;
  uint32_t files;
  uint32_t sectors;
  uint32_t names;
  CutFile file[kCutFiles];
  CutSector sector[kCutSectors];
  CutName change[kCutNames];
  uint8_t bytes[kCutSectors][kSector];
};

CutRecord* cut = nullptr;

// The temporary folder as the test program found it, before any scene put its
// own in its place: beside the scenes, on their volume, for the hard links.
const std::string stashPlace = [] {
  const char* const folder = std::getenv("TMPDIR");
  return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp");
}();

void Trouble(const char* what) {
  if (cut->trouble[0] == '\0') CopyText(cut->trouble, sizeof cut->trouble, what);
}

// Only the process cut off keeps a record: not the restart after it.
bool Keeping() {
  return cut != nullptr && cut->keeping && cut->keeper == getpid() && Counting();
}

// The calls the record makes for itself go straight on, uncounted.
int RealOpen(const char* name, int flags) {
  static const auto real = Next<int (*)(const char*, int, ...)>("open");
  return real(name, flags, 0);
}
int RealLink(const char* from, const char* to) {
  static const auto real = Next<int (*)(const char*, const char*)>("link");
  return real(from, to);
}
int RealUnlink(const char* name) {
  static const auto real = Next<int (*)(const char*)>("unlink");
  return real(name);
}

// The file the descriptor is open on, recorded at its first change since it
// was last flushed; -1 when it is no regular file or the record is full.
int FileOf(int fd) {
  struct stat entry;
  if (fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode)) return -1;
  for (uint32_t i = 0; i < cut->files; ++i) {
    if (cut->file[i].device == entry.st_dev && cut->file[i].inode == entry.st_ino) {
      return static_cast<int>(i);
    }
  }
  if (cut->files == kCutFiles) {
    Trouble("more files than the record holds");
    return -1;
  }
  CutFile& file = cut->file[cut->files];
  file.device = entry.st_dev;
  file.inode = entry.st_ino;
  file.flushedLength = entry.st_size;
  NameOf(fd, file.path, sizeof file.path);
  file.other[0] = '\0';
  return static_cast<int>(cut->files++);
}

bool Saved(uint32_t file, int64_t index) {
  for (uint32_t i = 0; i < cut->sectors; ++i) {
    const CutSector& sector = cut->sector[i];
    if (sector.live && sector.file == file && sector.index == index) return true;
  }
  return false;
}

// Saves the sectors of [begin, end) below the flushed length not saved since
// the last flush, read through a descriptor of its own (fd may be write-only).
void SaveSectors(int fd, int64_t begin, int64_t end) {
  if (!Keeping()) return;
  const int savedErrno = errno;
  const int file = FileOf(fd);
  if (file >= 0) {
    const int64_t flushed = cut->file[file].flushedLength;
    if (end > flushed) end = flushed;
    int reader = -1;
    for (int64_t index = begin / kSector; index * kSector < end; ++index) {
      if (Saved(static_cast<uint32_t>(file), index)) continue;
      if (cut->sectors == kCutSectors) {
        Trouble("more sectors than the record holds");
        break;
      }
      if (reader < 0) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        reader = RealOpen(link, O_RDONLY | O_CLOEXEC);
        if (reader < 0) {
          Trouble("a file that cannot be read");
          break;
        }
      }
      const uint32_t slot = cut->sectors;
      const int64_t size = std::min(kSector, flushed - index * kSector);
      std::memset(cut->bytes[slot], 0, kSector);
      if (pread(reader, cut->bytes[slot], static_cast<size_t>(size), index * kSector) < 0) {
        Trouble("a sector that cannot be read");
        break;
      }
      cut->sector[slot] =
          CutSector{static_cast<uint32_t>(file), true, index, static_cast<uint32_t>(size)};
      ++cut->sectors;
    }
    if (reader >= 0) close(reader);
  }
  errno = savedErrno;
}

// Every byte a file holds now and past a new length, for a shortening.
void SaveShortened(int fd, int64_t length) {
  struct stat entry;
  if (Keeping() && fstat(fd, &entry) == 0 && length < entry.st_size) {
    SaveSectors(fd, length, entry.st_size);
  } else if (Keeping()) {
    const int savedErrno = errno;
    FileOf(fd);  // its length changes: the flushed one is kept
    errno = savedErrno;
  }
}

// After a flush that held: a file's sectors are on the disk, and so is its
// length; a folder's name changes are.
void Flushed(int fd) {
  if (!Keeping()) return;
  struct stat entry;
  const int savedErrno = errno;
  const bool known = fstat(fd, &entry) == 0;
  errno = savedErrno;
  if (!known) return;
  if (S_ISDIR(entry.st_mode)) {
    for (uint32_t i = 0; i < cut->names; ++i) {
      CutName& change = cut->change[i];
      if (change.folderDevice == entry.st_dev && change.folderInode == entry.st_ino) {
        change.live = false;
      }
    }
    return;
  }
  for (uint32_t i = 0; i < cut->files; ++i) {
    CutFile& file = cut->file[i];
    if (file.device != entry.st_dev || file.inode != entry.st_ino) continue;
    file.flushedLength = entry.st_size;
    for (uint32_t j = 0; j < cut->sectors; ++j) {
      if (cut->sector[j].file == i) cut->sector[j].live = false;
    }
  }
}

// A name as the parent can use it: relative ones against the folder or the
// current directory.
void FullName(int folder, const char* name, char* full, size_t size) {
  if (name[0] == '/') {
    CopyText(full, size, name);
    return;
  }
  char base[kPathSize];
  if (folder == AT_FDCWD) {
    if (getcwd(base, sizeof base) == nullptr) base[0] = '\0';
  } else {
    NameOf(folder, base, sizeof base);
  }
  std::snprintf(full, size, "%s/%s", base, name);
}

// "/a/b/" as "/a/b", so that its folder is "/a".
void WithoutTrailingSlash(char* name) {
  for (size_t n = std::strlen(name); n > 1 && name[n - 1] == '/'; --n) name[n - 1] = '\0';
}

// Keeps the file under the name with a hard link in the stash; its record,
// if any, goes by the stash's name from now. Empty when there is none.
void Stash(const char* name, char* stash, size_t size) {
  stash[0] = '\0';
  struct stat entry;
  if (lstat(name, &entry) != 0 || S_ISDIR(entry.st_mode)) return;
  char candidate[kPathSize + 16];
  std::snprintf(candidate, sizeof candidate, "%s/%u", cut->stashFolder, ++cut->stashes);
  if (std::strlen(candidate) >= size || RealLink(name, candidate) != 0) {
    Trouble("a removed file that cannot be stashed");  // on another volume, say
    return;
  }
  CopyText(stash, size, candidate);
}

// A record's file under a name from now on (the one it was moved to, or its stash).
void Moved(const struct stat& entry, const char* name) {
  for (uint32_t i = 0; i < cut->files; ++i) {
    CutFile& file = cut->file[i];
    if (file.device == entry.st_dev && file.inode == entry.st_ino) {
      CopyText(file.path, sizeof file.path, name);
    }
  }
}

// A name that went: a file that has no other is the stash's now.
void Removed(const char* name, const char* stash) {
  struct stat entry;
  if (lstat(stash, &entry) != 0) return;
  if (entry.st_nlink <= 1) {
    Moved(entry, stash);
    return;
  }
  for (uint32_t i = 0; i < cut->files; ++i) {
    CutFile& file = cut->file[i];
    if (std::strcmp(file.path, name) == 0 && file.other[0] != '\0') {
      CopyText(file.path, sizeof file.path, file.other);
    }
  }
}

// A second name of a recorded file.
void Linked(int fromFolder, const char* from, int toFolder, const char* to) {
  if (!Keeping()) return;
  const int savedErrno = errno;
  char full[kPathSize];
  FullName(fromFolder, from, full, sizeof full);
  struct stat entry;
  if (lstat(full, &entry) != 0) {
    errno = savedErrno;
    return;
  }
  FullName(toFolder, to, full, sizeof full);
  for (uint32_t i = 0; i < cut->files; ++i) {
    CutFile& file = cut->file[i];
    if (file.device == entry.st_dev && file.inode == entry.st_ino) {
      CopyText(file.other, sizeof file.other, full);
    }
  }
  errno = savedErrno;
}

// Begins a name change: its record, before the call. Null when not kept.
CutName* BeginNameChange(NameChange kind, int folder, const char* name, int fromFolder = AT_FDCWD,
                         const char* from = nullptr) {
  if (!Keeping()) return nullptr;
  if (cut->names == kCutNames) {
    Trouble("more name changes than the record holds");
    return nullptr;
  }
  const int savedErrno = errno;
  CutName& change = cut->change[cut->names];
  change.kind = kind;
  change.live = true;
  FullName(folder, name, change.name, sizeof change.name);
  WithoutTrailingSlash(change.name);
  change.from[0] = '\0';
  if (from != nullptr) FullName(fromFolder, from, change.from, sizeof change.from);
  WithoutTrailingSlash(change.from);
  char parent[kPathSize];
  CopyText(parent, sizeof parent, change.name);
  char* slash = std::strrchr(parent, '/');
  if (slash != nullptr) *(slash == parent ? slash + 1 : slash) = '\0';
  struct stat folderEntry;
  if (stat(parent, &folderEntry) != 0) {
    errno = savedErrno;
    return nullptr;
  }
  change.folderDevice = folderEntry.st_dev;
  change.folderInode = folderEntry.st_ino;
  change.stash[0] = '\0';
  if (kind != NameChange::FolderRemoval) Stash(change.name, change.stash, sizeof change.stash);
  errno = savedErrno;
  return &change;
}

// Ends it after the call: kept when the call held, forgotten otherwise.
void EndNameChange(CutName* change, int result) {
  if (change == nullptr) return;
  const int savedErrno = errno;
  if (result != 0) {
    if (change->stash[0] != '\0') RealUnlink(change->stash);
  } else {
    if (change->stash[0] != '\0') Removed(change->name, change->stash);
    struct stat entry;
    if (change->kind == NameChange::Rename && lstat(change->name, &entry) == 0) {
      Moved(entry, change->name);
    }
    ++cut->names;
  }
  errno = savedErrno;
}

// Where a write goes: the end for a descriptor opened to append.
int64_t WriteAt(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  struct stat entry;
  if (flags >= 0 && (flags & O_APPEND) != 0 && fstat(fd, &entry) == 0) return entry.st_size;
  return static_cast<int64_t>(lseek(fd, 0, SEEK_CUR));
}

// A shortening of a file given by name: truncate, open with O_TRUNC.
void SaveTruncatedByName(int folder, const char* name, int64_t length) {
  if (!Keeping()) return;
  const int savedErrno = errno;
  char full[kPathSize];
  FullName(folder, name, full, sizeof full);
  const int fd = RealOpen(full, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    SaveShortened(fd, length);
    close(fd);
  }
  errno = savedErrno;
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

void Arm(const Arming& arming) {
  if (shared == nullptr) return;
  shared->arming = arming;
  shared->armedProcess = getpid();
  if (cut != nullptr && cut->keeping && cut->keeper == 0) cut->keeper = getpid();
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

namespace {

bool IsThere(const std::string& name) {
  struct stat entry;
  return lstat(name.c_str(), &entry) == 0;
}

std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

void Rename(std::vector<std::string>& paths, const std::string& from, const std::string& to) {
  for (std::string& path : paths) {
    if (path == from) path = to;
  }
}

// A stashed file back under its name, as a copy: the stash stays as it was
// for the next seed.
bool PutBack(const char* stash, const std::string& name) {
  std::error_code failed;
  return stash[0] != '\0' && std::filesystem::copy_file(stash, name, failed);
}

// Takes back one name change when its names allow it.
bool TakeBack(const CutName& change, std::vector<std::string>& paths) {
  const std::string name = change.name;
  switch (change.kind) {
    case NameChange::Removal:
      if (IsThere(name) || !IsThere(FolderOf(name)) || !PutBack(change.stash, name)) return false;
      Rename(paths, change.stash, name);
      return true;
    case NameChange::FolderRemoval:
      return !IsThere(name) && IsThere(FolderOf(name)) && mkdir(name.c_str(), 0700) == 0;
    case NameChange::Rename: {
      const std::string from = change.from;
      if (!IsThere(name) || IsThere(from) || !IsThere(FolderOf(from)) ||
          std::rename(name.c_str(), from.c_str()) != 0) {
        return false;
      }
      Rename(paths, name, from);
      if (PutBack(change.stash, name)) Rename(paths, change.stash, name);
      return true;
    }
  }
  return false;
}

int64_t LengthOf(const std::string& path) {
  struct stat entry;
  return stat(path.c_str(), &entry) == 0 ? static_cast<int64_t>(entry.st_size) : -1;
}

}  // namespace

void KeepUnflushed() {
  if (cut == nullptr) {
    void* memory = mmap(nullptr, sizeof(CutRecord), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) return;
    cut = static_cast<CutRecord*>(memory);
  }
  namespace fs = std::filesystem;
  std::error_code failed;
  if (cut->stashFolder[0] == '\0') {
    std::string folder = stashPlace + "/kill-switch-stash-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return;
    CopyText(cut->stashFolder, sizeof cut->stashFolder, folder.c_str());
  } else {
    for (const fs::directory_entry& entry : fs::directory_iterator(cut->stashFolder, failed)) {
      fs::remove(entry.path(), failed);
    }
  }
  cut->trouble[0] = '\0';
  cut->stashes = 0;
  cut->files = 0;
  cut->sectors = 0;
  cut->names = 0;
  cut->keeper = 0;
  cut->keeping = true;
}

void StopKeepingUnflushed() {
  if (cut == nullptr) return;
  cut->keeping = false;
  std::error_code failed;
  if (cut->stashFolder[0] != '\0') std::filesystem::remove_all(cut->stashFolder, failed);
  cut->stashFolder[0] = '\0';
}

Cut CutPower(uint32_t seed) {
  Cut outcome;
  if (cut == nullptr) return outcome;
  outcome.recorded = cut->trouble[0] == '\0';
  std::string trouble = cut->trouble;
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < cut->files; ++i) paths.push_back(cut->file[i].path);
  const std::string stashes = std::string(cut->stashFolder) + "/";
  const auto gone = [&](const std::string& path) { return path.starts_with(stashes); };

  uint32_t liveSectors = 0;
  for (uint32_t i = 0; i < cut->sectors; ++i) liveSectors += cut->sector[i].live ? 1 : 0;
  std::vector<uint32_t> live;  // the name changes not flushed, oldest first
  for (uint32_t i = 0; i < cut->names; ++i) {
    if (cut->change[i].live) live.push_back(i);
  }
  bool lengthsChanged = false;
  for (uint32_t i = 0; i < cut->files; ++i) {
    lengthsChanged |= !gone(paths[i]) && LengthOf(paths[i]) != cut->file[i].flushedLength;
  }
  if (liveSectors == 0 && live.empty() && !lengthsChanged) {
    outcome.nothingToTakeBack = true;
    return outcome;
  }

  // The two ends first (see kill_switch.h), then draws.
  const bool metadataStays = seed % 4 == 1;
  const bool allBack = seed % 4 == 2;
  std::mt19937 random(seed);
  const double loss = metadataStays ? 0.5 : allBack || random() % 2 != 0 ? 1.0 : 0.5;
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  const auto lost = [&] { return draw(random) < loss; };

  // In each folder, its changes from a random point on, newest first.
  std::vector<bool> takeBack(live.size(), false);
  std::vector<bool> drawn(live.size(), false);
  for (size_t i = 0; i < live.size(); ++i) {
    if (drawn[i]) continue;
    std::vector<size_t> folder;
    for (size_t j = i; j < live.size(); ++j) {
      const CutName& a = cut->change[live[i]];
      const CutName& b = cut->change[live[j]];
      if (a.folderDevice == b.folderDevice && a.folderInode == b.folderInode) {
        folder.push_back(j);
        drawn[j] = true;
      }
    }
    const size_t from = metadataStays ? folder.size()
                        : allBack     ? 0
                                      : random() % (folder.size() + 1);
    for (size_t j = from; j < folder.size(); ++j) takeBack[folder[j]] = true;
  }
  uint32_t namesTaken = 0;
  for (size_t i = live.size(); i-- > 0;) {
    if (takeBack[i] && TakeBack(cut->change[live[i]], paths)) ++namesTaken;
  }

  uint32_t sectorsTaken = 0;
  uint32_t lengthsBack = 0;
  static const uint8_t zeros[kSector] = {};
  for (uint32_t f = 0; f < cut->files; ++f) {
    if (gone(paths[f])) continue;
    const int fd = open(paths[f].c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat entry;
    const int64_t now = fstat(fd, &entry) == 0 ? static_cast<int64_t>(entry.st_size) : 0;
    const int64_t flushed = cut->file[f].flushedLength;
    const bool lengthBack = now != flushed && !metadataStays && (allBack || random() % 2 == 0);
    if (lengthBack) {
      if (ftruncate(fd, flushed) != 0) trouble = "a length that cannot be put back";
      ++lengthsBack;
    }
    const int64_t length = lengthBack ? flushed : now;
    for (uint32_t i = 0; i < cut->sectors; ++i) {
      const CutSector& sector = cut->sector[i];
      if (!sector.live || sector.file != f) continue;
      const int64_t begin = sector.index * kSector;
      if (begin >= length) continue;
      // What a lost shortening cut off comes back with the length.
      const bool cutOff = lengthBack && begin + sector.bytes > now;
      if (!cutOff && !lost()) continue;
      const int64_t size = std::min<int64_t>(sector.bytes, length - begin);
      if (pwrite(fd, cut->bytes[i], static_cast<size_t>(size), begin) != size) {
        trouble = "a sector that cannot be put back";
      }
      ++sectorsTaken;
    }
    // Written past the flushed length, never put on the disk: zeros.
    for (int64_t at = flushed; !lengthBack && at < now;) {
      const int64_t end = std::min<int64_t>((at / kSector + 1) * kSector, now);
      if (lost() && pwrite(fd, zeros, static_cast<size_t>(end - at), at) != end - at) {
        trouble = "a sector that cannot be zeroed";
      }
      at = end;
    }
    close(fd);
  }
  outcome.taken = "seed " + std::to_string(seed) + ": " + std::to_string(sectorsTaken) + " of " +
                  std::to_string(liveSectors) + " sectors back, " + std::to_string(lengthsBack) +
                  " lengths back, " + std::to_string(namesTaken) + " of " +
                  std::to_string(live.size()) + " name changes taken back";
  if (!trouble.empty()) {
    outcome.recorded = false;
    outcome.taken += " (" + trouble + ")";
  }
  return outcome;
}

}  // namespace kill_switch

using kill_switch::BeginNameChange;
using kill_switch::CutName;
using kill_switch::Done;
using kill_switch::EndNameChange;
using kill_switch::EndsHalfway;
using kill_switch::Flushed;
using kill_switch::Linked;
using kill_switch::NameChange;
using kill_switch::Next;
using kill_switch::Position;
using kill_switch::SaveSectors;
using kill_switch::SaveShortened;
using kill_switch::SaveTruncatedByName;
using kill_switch::TickFd;
using kill_switch::TickName;
using kill_switch::WriteAt;

// A write armed for Halfway puts its first half through and ends the process.
#define KILL_SWITCH_HALFWAY(number, real, ...) \
  if (EndsHalfway(number)) {                   \
    real(__VA_ARGS__);                         \
    kill_switch::EndHere();                    \
  }

extern "C" {

ssize_t write(int fd, const void* bytes, size_t n) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  const uint32_t number = TickFd("write", fd, Position(fd), static_cast<int64_t>(n), true);
  SaveSectors(fd, WriteAt(fd), WriteAt(fd) + static_cast<int64_t>(n));
  KILL_SWITCH_HALFWAY(number, real, fd, bytes, n / 2);
  const ssize_t written = real(fd, bytes, n);
  Done(number);
  return written;
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t at) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const uint32_t number = TickFd("pwrite", fd, at, static_cast<int64_t>(n), true);
  SaveSectors(fd, at, at + static_cast<int64_t>(n));
  KILL_SWITCH_HALFWAY(number, real, fd, bytes, n / 2, at);
  const ssize_t written = real(fd, bytes, n, at);
  Done(number);
  return written;
}

ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t at) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  const uint32_t number = TickFd("pwrite64", fd, at, static_cast<int64_t>(n), true);
  SaveSectors(fd, at, at + static_cast<int64_t>(n));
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
  SaveSectors(fd, WriteAt(fd), WriteAt(fd) + TotalOf(parts, count));
  const ssize_t written = real(fd, parts, count);
  Done(number);
  return written;
}

ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t at) {
  static const auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  const uint32_t number = TickFd("pwritev", fd, at, TotalOf(parts, count));
  SaveSectors(fd, at, at + TotalOf(parts, count));
  const ssize_t written = real(fd, parts, count, at);
  Done(number);
  return written;
}

int ftruncate(int fd, off_t length) noexcept {
  static const auto real = Next<int (*)(int, off_t)>("ftruncate");
  const uint32_t number = TickFd("ftruncate", fd, -1, length);
  SaveShortened(fd, length);
  const int result = real(fd, length);
  Done(number);
  return result;
}

int ftruncate64(int fd, off64_t length) noexcept {
  static const auto real = Next<int (*)(int, off64_t)>("ftruncate64");
  const uint32_t number = TickFd("ftruncate64", fd, -1, length);
  SaveShortened(fd, length);
  const int result = real(fd, length);
  Done(number);
  return result;
}

int truncate(const char* name, off_t length) noexcept {
  static const auto real = Next<int (*)(const char*, off_t)>("truncate");
  const uint32_t number = TickName("truncate", name);
  SaveTruncatedByName(AT_FDCWD, name, length);
  const int result = real(name, length);
  Done(number);
  return result;
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  static const auto real = Next<int (*)(int, int, off_t, off_t)>("fallocate");
  const uint32_t number = TickFd("fallocate", fd, -1, offset + length);
  // Only a plain reservation leaves the bytes as they are.
  if ((mode & ~FALLOC_FL_KEEP_SIZE) != 0) SaveSectors(fd, offset, INT64_MAX);
  SaveShortened(fd, INT64_MAX);
  const int result = real(fd, mode, offset, length);
  Done(number);
  return result;
}

int posix_fallocate(int fd, off_t offset, off_t length) {
  static const auto real = Next<int (*)(int, off_t, off_t)>("posix_fallocate");
  const uint32_t number = TickFd("posix_fallocate", fd, -1, offset + length);
  SaveShortened(fd, INT64_MAX);
  const int result = real(fd, offset, length);
  Done(number);
  return result;
}

int posix_fallocate64(int fd, off64_t offset, off64_t length) {
  static const auto real = Next<int (*)(int, off64_t, off64_t)>("posix_fallocate64");
  const uint32_t number = TickFd("posix_fallocate64", fd, -1, offset + length);
  SaveShortened(fd, INT64_MAX);
  const int result = real(fd, offset, length);
  Done(number);
  return result;
}

int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  const uint32_t number = TickFd("fsync", fd, -1, -1);
  const int result = real(fd);
  if (result == 0) Flushed(fd);
  Done(number);
  return result;
}

int fdatasync(int fd) {
  static const auto real = Next<int (*)(int)>("fdatasync");
  const uint32_t number = TickFd("fdatasync", fd, -1, -1);
  const int result = real(fd);
  if (result == 0) Flushed(fd);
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
  const uint32_t number = TickFd("copy_file_range", out, outAt != nullptr ? *outAt : Position(out),
                                 static_cast<int64_t>(n));
  const int64_t at = outAt != nullptr ? *outAt : WriteAt(out);
  SaveSectors(out, at, at + static_cast<int64_t>(n));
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

// An open that empties a file takes its bytes, as a shortening to nothing.
void SaveIfEmptied(int folder, const char* name, int flags) {
  if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY) {
    SaveTruncatedByName(folder, name, 0);
  }
}

template <class Real>
int OpenCounted(const char* kind, Real real, const char* name, int flags, mode_t mode) {
  const uint32_t number = Creates(flags) ? TickName(kind, name) : 0;
  if (number != 0) SaveIfEmptied(AT_FDCWD, name, flags);
  const int fd = real(name, flags, mode);
  Done(number);
  return fd;
}

template <class Real>
int OpenAtCounted(const char* kind, Real real, int folder, const char* name, int flags,
                  mode_t mode) {
  const uint32_t number = Creates(flags) ? TickName(kind, name) : 0;
  if (number != 0) SaveIfEmptied(folder, name, flags);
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
  const uint32_t number = Creates(flags) ? TickName("open", name) : 0;
  if (number != 0) SaveIfEmptied(AT_FDCWD, name, flags);
  const int fd = real(name, flags);
  Done(number);
  return fd;
}

int __open64_2(const char* name, int flags) {
  static const auto real = Next<int (*)(const char*, int)>("__open64_2");
  const uint32_t number = Creates(flags) ? TickName("open64", name) : 0;
  if (number != 0) SaveIfEmptied(AT_FDCWD, name, flags);
  const int fd = real(name, flags);
  Done(number);
  return fd;
}

int creat(const char* name, mode_t mode) {
  static const auto real = Next<int (*)(const char*, mode_t)>("creat");
  const uint32_t number = TickName("creat", name);
  SaveIfEmptied(AT_FDCWD, name, O_WRONLY | O_TRUNC);
  const int fd = real(name, mode);
  Done(number);
  return fd;
}

int rename(const char* from, const char* to) noexcept {
  static const auto real = Next<int (*)(const char*, const char*)>("rename");
  const uint32_t number = TickName("rename", from, to);
  CutName* const change = BeginNameChange(NameChange::Rename, AT_FDCWD, to, AT_FDCWD, from);
  const int result = real(from, to);
  EndNameChange(change, result);
  Done(number);
  return result;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
  static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
  const uint32_t number = TickName("renameat", from, to);
  CutName* const change = BeginNameChange(NameChange::Rename, toFolder, to, fromFolder, from);
  const int result = real(fromFolder, from, toFolder, to);
  EndNameChange(change, result);
  Done(number);
  return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned int flags) noexcept {
  static const auto real =
      Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  const uint32_t number = TickName("renameat2", from, to);
  // An exchange of two names is not taken back.
  CutName* const change = (flags & RENAME_EXCHANGE) != 0
                              ? nullptr
                              : BeginNameChange(NameChange::Rename, toFolder, to, fromFolder, from);
  const int result = real(fromFolder, from, toFolder, to, flags);
  EndNameChange(change, result);
  Done(number);
  return result;
}

int link(const char* from, const char* to) noexcept {
  static const auto real = Next<int (*)(const char*, const char*)>("link");
  const uint32_t number = TickName("link", from, to);
  const int result = real(from, to);
  if (result == 0) Linked(AT_FDCWD, from, AT_FDCWD, to);
  Done(number);
  return result;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
  static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  const uint32_t number = TickName("linkat", from, to);
  const int result = real(fromFolder, from, toFolder, to, flags);
  if (result == 0) Linked(fromFolder, from, toFolder, to);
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
  CutName* const change = BeginNameChange(NameChange::Removal, AT_FDCWD, name);
  const int result = real(name);
  EndNameChange(change, result);
  Done(number);
  return result;
}

int unlinkat(int folder, const char* name, int flags) noexcept {
  static const auto real = Next<int (*)(int, const char*, int)>("unlinkat");
  const uint32_t number = TickName("unlinkat", name);
  CutName* const change = BeginNameChange(
      (flags & AT_REMOVEDIR) != 0 ? NameChange::FolderRemoval : NameChange::Removal, folder, name);
  const int result = real(folder, name, flags);
  EndNameChange(change, result);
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
  CutName* const change = BeginNameChange(NameChange::FolderRemoval, AT_FDCWD, name);
  const int result = real(name);
  EndNameChange(change, result);
  Done(number);
  return result;
}

}  // extern "C"
