#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operation_fixture.h"
#include "patch/operations.h"
#include "patch/working_copy.h"

namespace {

using PatchStateTest = OperationTest;

enum class Click { Choose, Cancel, Apply };

TEST_F(PatchStateTest, FileChosenAndPatchButtonFollowTheClicks) {
  UsePayload(Payload({DataRecord(0, BytesOf("Z"))}));
  const std::string original = Original(BytesOf("abc"));
  const std::string kChooseFile = "Выберите оригинальный файл!";
  struct Step {
    Click click;
    bool fileChosen;
    bool patchButton;
    std::vector<std::string> notices;
  } steps[] = {
      {Click::Apply, false, true, {kChooseFile}},  // the button is enabled from the start
      {Click::Choose, true, true, {}},
      {Click::Cancel, false, true, {kChooseFile}},
      {Click::Apply, false, true, {kChooseFile}},
      {Click::Choose, true, true, {}},
      {Click::Apply, true, false, {"Операция завершена!"}},
      {Click::Choose, true, true, {}},
  };
  for (const Step& step : steps) {
    const size_t number = static_cast<size_t>(&step - steps) + 1;
    window_.ClearLog();
    switch (step.click) {
      case Click::Choose:
        Choose(original);
        break;
      case Click::Cancel:
        ChooseCancelled();
        break;
      case Click::Apply:
        Apply();
        break;
    }
    EXPECT_EQ(session_.FileChosen(), step.fileChosen) << "step " << number;
    EXPECT_EQ(window_.PatchButtonEnabled(), step.patchButton) << "step " << number;
    EXPECT_EQ(window_.Notices(), step.notices) << "step " << number;
    // The working copy lives only while an operation runs.
    EXPECT_FALSE(Exists(workingCopyPath_)) << "step " << number;
    EXPECT_FALSE(WorkingCopyFolderExists()) << "step " << number;
  }
  EXPECT_EQ(ReadFile(original), BytesOf("Zbc"));
}

}  // namespace
