#include "operation_fixture.h"

#include <filesystem>

#include "host/host.h"
#include "patch/operations.h"
#include "patch/working_copy.h"

void OperationTest::SetUp() {
  session_ = Session{};
  session_.StartDirectory = CurrentDirectory();
  exePath_ = folder_.Path("fix-" + folder_.Tag() + ".exe");
  SetPatchExecutablePath(exePath_);
  // Nothing is in the way here: the copy takes the first folder name.
  workingCopyFolder_ = WorkingCopyFolderChoice(1);
  workingCopyPath_ = workingCopyFolder_ + WorkingCopyName();
}

void OperationTest::TearDown() {
  EXPECT_EQ(window_.UnscriptedDialogs(), 0)
      << "the dialog was shown without an answer in the script";
  RemoveIfPresent(workingCopyPath_);
  std::error_code ignored;
  std::filesystem::remove(FsPath(workingCopyFolder_), ignored);
  SetPatchExecutablePath("");
  ReadPatchExecutableThroughCopy(false);
}

bool OperationTest::WorkingCopyFolderExists() const {
  std::error_code ignored;
  return std::filesystem::exists(FsPath(workingCopyFolder_), ignored);
}

void OperationTest::UsePayload(const Bytes& payload, size_t imageSize) {
  WriteFile(exePath_, PatchExecutable(payload, imageSize));
}

std::string OperationTest::Original(const Bytes& content, const std::string& name) {
  const std::string path = folder_.Path(name);
  WriteFile(path, content);
  return path;
}

void OperationTest::Choose(const std::string& path) {
  window_.WillAnswer(path);
  ChooseAndList(window_, session_);
}

void OperationTest::ChooseCancelled() {
  window_.WillAnswer(std::nullopt);
  ChooseAndList(window_, session_);
}

void OperationTest::Apply(bool backup) {
  window_.CheckBackup(backup);
  ApplyPatch(window_, session_);
}
