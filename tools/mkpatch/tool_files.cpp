#include "mkpatch/tool_files.h"

#include <cerrno>
#include <cstring>

#include "mkpatch/file_platform.h"
#include "mkpatch/interrupt.h"
#include "mkpatch/tool_error.h"

namespace mkpatch {

std::string ReadWholeFile(const std::string& name) {
  std::string why;
  std::FILE* file = OpenForReading(name, why);
  if (file == nullptr) throw Refusal{name + ": cannot open it: " + why};
  std::string bytes;
  char block[1 << 16];
  size_t count;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, count);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) throw Refusal{name + ": cannot read it: " + std::strerror(error)};
  return bytes;
}

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
  std::string why;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    temporary_ = target_ + ".mkpatch-" + std::to_string(attempt) + ".tmp";
    const InterruptsHeld held;
    file_ = CreateNewFile(temporary_, why);
    if (file_ != nullptr) {
      remembered_ = RememberTemporary(temporary_);
      return;
    }
    // Another run of the tool may have held the name a moment ago and let it
    // go since: that is a taken name too, not a failure.
    if (errno != EEXIST && !IsRegularFile(temporary_)) break;
  }
  const std::string name = temporary_;
  temporary_.clear();
  throw Refusal{target_ + ": cannot create the temporary file " + name + ": " + why};
}

// Also runs when a Refusal unwinds the stack. The name is forgotten only after the removal, so it
// stays on record until the file is gone.
PendingFile::~PendingFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) RemoveNamedFile(temporary_);
  ForgetTemporary(remembered_);
}

void PendingFile::Fail(const std::string& what, const std::string& why) {
  throw Refusal{target_ + ": " + what + " " + temporary_ + ": " + why + "; " + target_ +
                " is unchanged"};
}

void PendingFile::Write(std::string_view bytes) {
  if (file_ == nullptr) Fail("cannot write to", "it is closed");
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    Fail("cannot write to", std::strerror(errno));
  }
}

void PendingFile::Finish() {
  if (file_ == nullptr) return;
  std::string why;
  const bool flushed = FlushToDisk(file_, why);
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0 && flushed) why = std::strerror(errno);
  if (!flushed || !why.empty()) Fail("cannot write to", why);
}

void PendingFile::Commit() {
  Finish();
  std::string why;
  if (!RenameReplacing(temporary_, target_, why)) Fail("cannot rename", why);
  committed_ = true;
  ForgetTemporary(remembered_);
  remembered_ = -1;
}

}  // namespace mkpatch
