#include "patch/working_copy.h"

#include <utility>

#include "host/host.h"

namespace {

std::string& ExecutableOverride() {
  static std::string path;
  return path;
}

}  // namespace

std::string PatchExecutablePath() {
  const std::string& path = ExecutableOverride();
  return path.empty() ? OwnExecutablePath() : path;
}

void SetPatchExecutablePath(std::string path) {
  ExecutableOverride() = std::move(path);
}

std::string WorkingCopyName() {
  return Joined({NamePart(PatchExecutablePath()), "_backup"});
}

std::string WorkingCopyPath() {
  return Joined({TemporaryDirectory(), WorkingCopyName()});
}

bool MakeWorkingCopy() {
  return CopyFileReplacing(PatchExecutablePath(), WorkingCopyPath());
}

void LeaveWorkingCopyAtExit() {}
