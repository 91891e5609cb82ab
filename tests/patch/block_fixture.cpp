#include "block_fixture.h"

#include <filesystem>
#include <system_error>

#include "patch/executable_check.h"
#include "patch/operations.h"

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

std::string DialogEntry(const std::string& filter, const std::string& suggestion) {
  std::string entry = "dialog " + filter + " " + kTitle;
  if (!suggestion.empty()) entry += " " + suggestion;
  return entry;
}

std::string WrongFileNotice(const std::vector<std::pair<std::string, Bytes>>& expected,
                            const std::string& chosenName, const Bytes& chosen) {
  return "notice " + MismatchNotice(expected, chosenName, chosen);
}

Bytes Overwritten(Bytes bytes, size_t at, std::string_view with) {
  // Grows the copy with zeros only when the text reaches past the end: six bytes at 60 need 66, so
  // 64 bytes grow by two. The copy below relies on that room.
  if (bytes.size() < at + with.size()) bytes.resize(at + with.size(), 0);
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
  return bytes;
}

Bytes PatchOf(const std::vector<std::pair<uint32_t, std::string>>& records) {
  std::vector<Bytes> data;
  for (const auto& [at, bytes] : records) data.push_back(DataRecord(at, BytesOf(bytes)));
  return Payload(data);
}

PairBytes GamePair(bool undo) {
  PairBytes pair;
  pair.name = "game.dat";
  pair.original = BytesOf("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!?");
  pair.patch = PatchOf({{2, "AB"}, {60, "tail++"}});
  // The expected result is computed without the patch code, by writing the same two texts at the
  // same positions. A change to the records above must be repeated here.
  pair.patched = Overwritten(Overwritten(pair.original, 2, "AB"), 60, "tail++");
  pair.undo = undo;
  return pair;
}

bool IsMarkedReadOnly(const std::string& path) {
  std::error_code error;
  const fs::perms perms = fs::status(FsPath(path), error).permissions();
  // A status that cannot be read counts as not read-only.
  return !error && (perms & fs::perms::owner_write) == fs::perms::none;
}

FolderContent ContentOf(const TestFolder& folder) {
  FolderContent content;
  for (const std::string& name : folder.Names()) {
    const std::string path = folder.Path(name);
    std::error_code ignored;
    // Subfolders are not descended into; the fixed entry only records that one is there.
    content[name] = fs::is_directory(FsPath(path), ignored) ? kFolderEntry : ReadFile(path);
  }
  return content;
}

void BlockTest::SetUp() {
  OperationTest::SetUp();
  session_.OwnCheckBlock.reset();
}

void BlockTest::TearDown() {
  EXPECT_EQ(window_.PendingYesNoAnswers(), 0u) << "a Yes/No box was scripted but never shown";
  session_.OwnCheckBlock.reset();
  OperationTest::TearDown();
}

void BlockTest::UseBlock(const Bytes& payload) {
  UsePayload(payload);
  session_.OwnCheckBlock = CheckBlockOfExecutable(exePath_);
  ASSERT_TRUE(session_.OwnCheckBlock.has_value());
}

void BlockTest::ExpectLeft(const TestFolder& folder, const FolderContent& content) {
  EXPECT_EQ(ContentOf(folder), content);
  EXPECT_FALSE(Exists(workingCopyPath_));
  EXPECT_FALSE(WorkingCopyFolderExists());
}

std::vector<std::string> BlockTest::ChooseLogged(const std::string& path) {
  window_.ClearLog();
  Choose(path);
  std::vector<std::string> log = window_.Log();
  // Only a leading dialog entry is dropped; a log that starts otherwise is returned whole.
  if (!log.empty() && log.front().starts_with("dialog ")) log.erase(log.begin());
  return log;
}

std::vector<std::string> BlockTest::ApplyLogged(bool backup) {
  window_.ClearLog();
  Apply(backup);
  return window_.Log();
}

#ifdef __linux__
namespace {

bool SetImmutable(const std::string& path, bool on) {
  // Opening for reading is enough to change the flags, and an immutable file could not be opened
  // for writing to clear them.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that only the immutable one changes.
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

}  // namespace

WriteBarred::WriteBarred(const std::string& path) : path_(path), held_(SetImmutable(path, true)) {}

WriteBarred::~WriteBarred() {
  // An immutable file cannot be deleted, so the flag must go before the folder is cleaned up. It
  // is cleared only if this object managed to set it.
  if (held_) SetImmutable(path_, false);
}
#endif
