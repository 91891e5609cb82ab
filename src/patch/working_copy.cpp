#include "patch/working_copy.h"

#include <utility>

#include "base/text.h"
#include "base/texts.h"
#include "host/host.h"

namespace {

std::string& ExecutableOverride() {
  static std::string path;
  return path;
}

void (*madeHook)() = nullptr;

}  // namespace

std::string PatchExecutablePath() {
  const std::string& path = ExecutableOverride();
  return path.empty() ? OwnExecutablePath() : path;
}

void SetPatchExecutablePath(std::string path) {
  ExecutableOverride() = std::move(path);
}

std::string WorkingCopyName() {
  return Joined({NamePart(PatchExecutablePath()), kBackupSuffix});
}

std::string WorkingCopyFolder() {
  const std::string temporary = TemporaryDirectory();
  // The temporary folder's own delimiter, so that the path reads as one.
  const std::string_view delimiter = temporary.empty()
                                         ? std::string_view("/")
                                         : std::string_view(temporary).substr(temporary.size() - 1);
  return Joined(
      {temporary, "tesselk-", DecimalText(static_cast<int32_t>(OwnProcessId())), delimiter});
}

std::string WorkingCopyPath() {
  return Joined({WorkingCopyFolder(), WorkingCopyName()});
}

bool MakeWorkingCopy() {
  if (!CreateFolder(WorkingCopyFolder())) return false;
  const std::string path = WorkingCopyPath();
  // A copy left read-only by a run that crashed would not be replaced.
  MakeWritable(path);
  if (!CopyFileReplacing(PatchExecutablePath(), path) || !MakeWritable(path)) return false;
  if (madeHook != nullptr) madeHook();
  return true;
}

ByteFile& WorkingCopyFile() {
  static ByteFile file;
  return file;
}

bool RemoveWorkingCopy() noexcept {
  // Binding a name closes an open file quietly.
  WorkingCopyFile().BindName({});
  const bool removed = RemoveFile(WorkingCopyPath());
  RemoveFolder(WorkingCopyFolder());
  return removed;
}

void SetWorkingCopyMadeHook(void (*hook)()) {
  madeHook = hook;
}
