#include "mkpatch/platform/tool_files.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "host/host.h"
#include "mkpatch/platform/interrupt.h"
#include "mkpatch/shared/number_text.h"
#include "mkpatch/shared/tool_error.h"

namespace mkpatch {
namespace {

// The folder a new file of this name is made in, for a message.
std::string FolderText(const std::string& name) {
  const std::string folder = SpelledFolder(name);
  return folder.empty() ? "the current folder" : "the folder " + folder;
}

std::string ScratchPlace() {
  return "the temporary folder " + TemporaryDirectory();
}

// The part of a temporary file's name behind "TARGET.mkpatch-": the number
// of the process that writes it, then which of its files for that target.
std::string TemporaryTail(uint32_t process, int attempt) {
  return std::to_string(process) + "-" + std::to_string(attempt) + ".tmp";
}

// The writer's process number that such a tail names; nothing for any other
// name.
std::optional<uint32_t> WriterOf(std::string_view tail) {
  constexpr std::string_view kEnd = ".tmp";
  if (!tail.ends_with(kEnd)) return std::nullopt;
  tail.remove_suffix(kEnd.size());
  const size_t dash = tail.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 10 || dash + 1 == tail.size()) {
    return std::nullopt;
  }
  uint64_t process = 0;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (i == dash) continue;
    if (tail[i] < '0' || tail[i] > '9') return std::nullopt;
    if (i < dash) process = process * 10 + static_cast<uint64_t>(tail[i] - '0');
  }
  if (process > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(process);
}

// Removes the temporary files of this target that runs gone since (killed,
// or cut off by a power cut) left: files of exactly our names for it whose
// writer no longer runs. Another run's, while it runs, stay.
void RemoveLeftTemporaries(const std::string& target) {
  const std::string folder = SpelledFolder(target);
  const std::string listed = NameInFolder(folder.empty() ? "." : folder, "");
  const std::string prefix = LastNamePart(target) + ".mkpatch-";
  const uint32_t own = OwnProcessId();
  std::vector<std::string> left;
  VisitFolder(listed, prefix, [&](const FolderEntry& entry) {
    const std::optional<uint32_t> writer = WriterOf(entry.Name.view().substr(prefix.size()));
    if (entry.Kind == EntryKind::File && writer && *writer != own && !IsRunningProcess(*writer)) {
      left.push_back(NameInFolder(listed, entry.Name));
    }
    return true;
  });
  for (const std::string& name : left) RemoveNamedFile(name);
}

bool EndsInSeparator(const std::string& name) {
  return !name.empty() && LastNamePart(name).empty() && SpelledFolder(name) != name;
}

}  // namespace

std::string KindText(NodeKind kind) {
  switch (kind) {
    case NodeKind::File:
      return "a file";
    case NodeKind::Folder:
      return "a folder";
    case NodeKind::CharacterDevice:
      return "a character device";
    case NodeKind::BlockDevice:
      return "a block device";
    case NodeKind::Fifo:
      return "a FIFO";
    case NodeKind::Pipe:
      return "a pipe";
    case NodeKind::Socket:
      return "a socket";
    case NodeKind::None:
      return "nothing";
    case NodeKind::Other:
      break;
  }
  return "a special file";
}

void RequireRegularFile(const std::string& name) {
  std::string why;
  const NodeKind kind = KindOf(name, why);
  if (kind == NodeKind::None) throw Refusal{name + ": cannot open it: " + why};
  if (kind != NodeKind::File) throw Refusal{name + ": not a regular file (" + KindText(kind) + ")"};
}

void RequireOutputName(const std::string& name, const std::string& example) {
  const std::string giveName = "; give the file's name, e.g. ";
  const std::string last = LastNamePart(name);
  if (name == ".")
    throw Refusal{".: is the current folder" + giveName + NameInFolder(".", example)};
  if (name == "..") {
    throw Refusal{"..: is the folder above the current one" + giveName +
                  NameInFolder("..", example)};
  }
  std::string why;
  const NodeKind kind = KindOf(name, why);
  if (kind == NodeKind::Folder || last == "." || last == "..") {
    throw Refusal{name + ": is a folder" + giveName + NameInFolder(name, example)};
  }
  if (EndsInSeparator(name)) {
    throw Refusal{name + ": ends in a " + (name.back() == '/' ? "slash" : "backslash") +
                  ", so it names a folder" + giveName + NameInFolder(name, example)};
  }
  if (kind != NodeKind::File && kind != NodeKind::None) {
    throw Refusal{name + ": not a regular file (" + KindText(kind) +
                  "); give the output another name"};
  }
  if (kind == NodeKind::File) return;
  const std::string folder = SpelledFolder(name);
  if (folder.empty()) return;
  const NodeKind folderKind = KindOf(folder, why);
  if (folderKind == NodeKind::None) {
    throw Refusal{name + ": the folder " + folder + " does not exist"};
  }
  if (folderKind != NodeKind::Folder) {
    throw Refusal{name + ": " + folder + " is " + KindText(folderKind) + ", not a folder"};
  }
}

InputFile::InputFile(const std::string& name) : InputFile(name, name) {}

InputFile::InputFile(const std::string& name, const std::string& shown) : name_(shown) {
  std::string why;
  NodeKind kind = NodeKind::None;
  file_ = OpenRegularForReading(name, kind, size_, why);
  if (file_ != nullptr) return;
  if (kind != NodeKind::File && kind != NodeKind::None) {
    throw Refusal{name_ + ": not a regular file (" + KindText(kind) + ")"};
  }
  throw Refusal{name_ + ": cannot open it: " + why};
}

InputFile::~InputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

size_t InputFile::Read(char* buffer, size_t count) {
  const size_t got = std::fread(buffer, 1, count, file_);
  if (got == 0 && std::ferror(file_) != 0) {
    throw Refusal{name_ + ": cannot read it: " + std::strerror(errno)};
  }
  read_ += got;
  if (read_ > size_) {
    throw Refusal{name_ + ": grew while it was read (it was " + Counted(size_, "byte", "bytes") +
                  " long); try again when nothing writes to it"};
  }
  return got;
}

size_t InputFile::ReadUpTo(char* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    const size_t part = Read(buffer + got, count - got);
    if (part == 0) break;
    got += part;
  }
  return got;
}

std::string ReadWholeFile(const std::string& name) {
  return ReadWholeFile(name, UINT64_MAX, "");
}

namespace {

// Straight into the text, in as few reads as the platform allows; a file
// that has grown since it was opened is refused by the read after its length.
std::string ReadAll(InputFile& file) {
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  bytes.resize(file.ReadUpTo(bytes.data(), bytes.size()));
  char more[4096];
  while (const size_t count = file.Read(more, sizeof more)) bytes.append(more, count);
  return bytes;
}

}  // namespace

std::string ReadWholeFile(const std::string& name, uint64_t limit, std::string_view why) {
  InputFile file(name);
  if (file.Size() > limit) {
    throw Refusal{name + ": is " + Counted(file.Size(), "byte", "bytes") + " long; " +
                  std::string(why)};
  }
  return ReadAll(file);
}

FileBytes::FileBytes(const std::string& name) {
  InputFile file(name);
  room_ = std::make_unique<BulkRoom>(static_cast<size_t>(file.Size()));
  size_ = file.ReadUpTo(room_->Data(), static_cast<size_t>(file.Size()));
  // Refused if it has grown since it was opened.
  char more[1];
  file.Read(more, sizeof more);
}

std::string ReadBack(const PendingFile& file) {
  InputFile input(file.TemporaryName(), file.Shown());
  return ReadAll(input);
}

PendingFile::PendingFile(std::string target) : PendingFile(std::move(target), Role::Output) {}

PendingFile PendingFile::Scratch(const std::string& purpose) {
  return PendingFile(TemporaryDirectory() + "mkpatch-" + purpose, Role::Scratch);
}

PendingFile::PendingFile(std::string target, Role role)
    : target_(std::move(target)),
      role_(role),
      shown_(role == Role::Scratch ? "a scratch copy in " + ScratchPlace() : target_),
      targetExisted_(role == Role::Output && IsRegularFile(target_)) {
  RemoveLeftTemporaries(target_);
  std::string why = "every name for a temporary file there is taken";
  const uint32_t process = OwnProcessId();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    temporary_ = target_ + ".mkpatch-" + TemporaryTail(process, attempt);
    const InterruptsHeld held;
    std::string failure;
    file_ = CreateNewFile(temporary_, failure);
    if (file_ != nullptr) {
      remembered_ = RememberTemporary(temporary_);
      return;
    }
    // Another run of the tool may have held the name a moment ago and let it
    // go since: that is a taken name too, not a failure.
    if (errno != EEXIST && !IsRegularFile(temporary_)) {
      why = failure;
      break;
    }
  }
  temporary_.clear();
  if (role_ == Role::Scratch) {
    throw Refusal{"cannot make a scratch copy in " + ScratchPlace() + ": " + why};
  }
  throw Refusal{target_ + ": cannot write in " + FolderText(target_) + ": " + why};
}

PendingFile::~PendingFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) RemoveNamedFile(temporary_);
  ForgetTemporary(remembered_);
}

void PendingFile::Fail(const std::string& what, const std::string& why) {
  if (role_ == Role::Scratch) {
    throw Refusal{"cannot write a scratch copy in " + ScratchPlace() + ": " + why};
  }
  throw Refusal{target_ + ": " + what + ": " + why +
                (targetExisted_ ? "; " + target_ + " is unchanged" : std::string())};
}

void PendingFile::Write(std::string_view bytes) {
  if (file_ == nullptr) Fail("cannot write it", "it is closed");
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    Fail("cannot write it", std::strerror(errno));
  }
}

void PendingFile::Finish() {
  if (file_ == nullptr) return;
  std::string why;
  const bool flushed = FlushToDisk(file_, why);
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0 && flushed) why = std::strerror(errno);
  if (!flushed || !why.empty()) Fail("cannot write it", why);
}

void PendingFile::Commit() {
  Finish();
  std::string why;
  bool renamed;
  {
    // The rename and what follows it are one step to an interruption: once
    // the output is in place, what the command was run for is done, and an
    // interruption no longer undoes it.
    const InterruptsHeld held;
    renamed = RenameReplacing(temporary_, target_, why);
    if (renamed) OutputsInPlace();
  }
  if (!renamed) Fail("cannot put it in place", why);
  committed_ = true;
  ForgetTemporary(remembered_);
  remembered_ = -1;
}

}  // namespace mkpatch
