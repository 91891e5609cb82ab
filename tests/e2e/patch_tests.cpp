// The program's main job, clicked through as a user does it: choose the
// original file, maybe ask for a backup, patch.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "driver/files.h"
#include "driver/window_query.h"
#include "driver/window_search.h"
#include "host/wide_text.h"
#include "stub_program.h"

namespace e2e {
namespace {

const std::string kOriginal = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
// Two overlapping data records (the later stays), a run that runs one byte
// past the end, and a data record past the end that leaves a zero gap.
const std::string kPayload =
    IpsPayload().Data(2, "ab").Data(3, "X").Run(0x10, 17, 'z').Data(40, "end").Bytes();
const std::string kPatched =
    "01aX456789ABCDEF" + std::string(17, 'z') + std::string(7, '\0') + "end";

const std::string kWaiting = "         Статус: ожидание...";
const std::string kChosen = "Статус: файл выбран!";
const std::string kDone = "      Статус: выполнено!";
const std::string kChooseFirst = "Выберите оригинальный файл!";
const std::string kFinished = "Операция завершена!";

std::vector<std::string> Texts(const std::vector<MessageBoxInfo>& boxes) {
  std::vector<std::string> texts;
  for (const auto& box : boxes) texts.push_back(box.text);
  return texts;
}

size_t ShownControls(HWND window) {
  size_t shown = 0;
  for (HWND child : ChildrenInZOrder(window)) shown += IsWindowVisible(child) ? 1 : 0;
  return shown;
}

// A patch executable fix.exe in a folder of its own, started there, and an
// original file in a folder beside it.
class PatchTest : public testing::Test {
 protected:
  PatchTest() {
    MakeFolder(exeFolder_);
    MakeFolder(dataFolder_);
    WriteWholeFile(original_, kOriginal);
    PlacePatchProgram(exe_, kPayload);
    RemoveWorkingCopy();
  }
  ~PatchTest() override { RemoveWorkingCopy(); }

  void RemoveWorkingCopy() const {
    const std::wstring path = WideFromUtf8(workingCopy_);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }

  // Chooses the original file and expects the listing to complete quietly.
  void ChooseOriginal(PatchRun& run) {
    ASSERT_TRUE(run.ChooseFile(original_)) << "no open-file dialog";
    const auto boxes =
        run.Session().DismissNoticesUntil([&] { return run.Form().Status() == kChosen; });
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{});
    ASSERT_EQ(run.Form().Status(), kChosen);
  }

  void TickBackup(PatchRun& run) {
    run.Session().Click(run.Form().backupCheck);
    ASSERT_TRUE(WaitUntil([&] { return IsChecked(run.Form().backupCheck); }));
  }

  TempFolder folder_;
  const std::string exeFolder_ = folder_ / "patch";
  const std::string exe_ = exeFolder_ + "\\fix.exe";
  const std::string dataFolder_ = folder_ / "Игра";
  const std::string original_ = dataFolder_ + "\\game.dat";
  const std::string backup_ = original_ + "_backup";
  const std::string workingCopy_ = UserTempFolder() + "\\fix.exe_backup";
};

struct RoadCase {
  const char* name;
  bool backup;
};
void PrintTo(const RoadCase& c, std::ostream* out) {
  *out << c.name;
}

class PatchRoadTest : public PatchTest, public testing::WithParamInterface<RoadCase> {};

TEST_P(PatchRoadTest, PatchesTheOriginalInPlace) {
  PatchRun run(exe_, exeFolder_);
  const size_t shown = ShownControls(run.Form().window);
  EXPECT_EQ(run.Form().Status(), kWaiting);
  ChooseOriginal(run);
  EXPECT_TRUE(IsWindowEnabled(run.Form().patchButton));
  EXPECT_EQ(ReadWholeFile(workingCopy_), ReadWholeFile(exe_)) << "working copy in the temp folder";
  EXPECT_EQ(ReadWholeFile(original_), kOriginal) << "choosing writes nothing";
  if (GetParam().backup) TickBackup(run);

  const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
  std::vector<std::string> expected;
  if (GetParam().backup) expected.push_back("Создана резервная копия файла: game.dat_backup");
  expected.push_back(kFinished);
  EXPECT_EQ(Texts(boxes), expected);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.title, "fix");
    EXPECT_EQ(box.owner, run.Form().window);
  }
  EXPECT_EQ(run.Form().Status(), kDone);
  EXPECT_FALSE(IsWindowEnabled(run.Form().patchButton));
  EXPECT_EQ(ShownControls(run.Form().window), shown) << "the record grid stays hidden";
  EXPECT_EQ(ReadWholeFile(original_), kPatched);
  if (GetParam().backup) {
    EXPECT_EQ(ReadWholeFile(backup_), kOriginal);
  } else {
    EXPECT_FALSE(Exists(backup_));
  }
  EXPECT_FALSE(Exists(workingCopy_));
  EXPECT_FALSE(Exists(exeFolder_ + "\\fix.exe_backup"));
  EXPECT_EQ(run.CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, PatchRoadTest,
                         testing::Values(RoadCase{"WithoutBackup", false},
                                         RoadCase{"WithBackup", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatchTest, ASecondApplyKeepsTheFirstBackup) {
  {
    PatchRun run(exe_, exeFolder_);
    ChooseOriginal(run);
    TickBackup(run);
    run.ClickUntilStatus(run.Form().patchButton, kDone);
    ASSERT_EQ(run.CloseAndWait(), 0);
  }
  PatchRun run(exe_, exeFolder_);
  ChooseOriginal(run);
  TickBackup(run);
  const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
  EXPECT_EQ(Texts(boxes), (std::vector<std::string>{
                              "Создана резервная копия файла: game.dat_backup2", kFinished}));
  EXPECT_EQ(ReadWholeFile(backup_), kOriginal);
  EXPECT_EQ(ReadWholeFile(backup_ + "2"), kPatched);
  EXPECT_EQ(ReadWholeFile(original_), kPatched);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

TEST_F(PatchTest, ChoosingAgainAfterAnApplyEnablesPatchingAgain) {
  PatchRun run(exe_, exeFolder_);
  ChooseOriginal(run);
  run.ClickUntilStatus(run.Form().patchButton, kDone);
  ASSERT_FALSE(IsWindowEnabled(run.Form().patchButton));
  WriteWholeFile(original_, kOriginal);
  ChooseOriginal(run);
  EXPECT_TRUE(IsWindowEnabled(run.Form().patchButton));
  EXPECT_TRUE(Exists(workingCopy_));
  const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{kFinished});
  EXPECT_EQ(ReadWholeFile(original_), kPatched);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

TEST_F(PatchTest, AStaleWorkingCopyIsReplaced) {
  WriteWholeFile(workingCopy_, "left over from another patch");
  PatchRun run(exe_, exeFolder_);
  ChooseOriginal(run);
  EXPECT_EQ(ReadWholeFile(workingCopy_), ReadWholeFile(exe_));
  const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{kFinished});
  EXPECT_EQ(ReadWholeFile(original_), kPatched);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

TEST_F(PatchTest, AWorkingCopyThatCannotBeMadeStopsTheListing) {
  WriteWholeFile(workingCopy_, "left over");
  SetReadOnly(workingCopy_, true);
  PatchRun run(exe_, exeFolder_);
  ASSERT_TRUE(run.ChooseFile(original_));
  auto box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, "Резервная копия файла fix.exe_backup не создана!");
  EXPECT_EQ(box->owner, run.Form().window);
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_EQ(run.Form().Status(), kWaiting);

  run.Session().Click(run.Form().patchButton);
  box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, kChooseFirst);
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_EQ(run.CloseAndWait(), 0);
  EXPECT_EQ(ReadWholeFile(original_), kOriginal);
}

TEST_F(PatchTest, ACancelledChoiceForgetsTheEarlierOne) {
  PatchRun run(exe_, exeFolder_);
  ChooseOriginal(run);

  run.Session().Click(run.Form().chooseButton);
  HWND dialog = WaitForOpenFileDialog(run.ProcessId());
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(CancelOpenFileDialog(dialog));
  auto box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, kChooseFirst);
  EXPECT_EQ(box->owner, run.Form().window);
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_EQ(run.Form().Status(), kChosen);
  EXPECT_TRUE(IsWindowEnabled(run.Form().patchButton));

  run.Session().Click(run.Form().patchButton);
  box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, kChooseFirst);
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_EQ(ReadWholeFile(original_), kOriginal);

  // Closing before patching leaves the working copy behind.
  EXPECT_EQ(run.CloseAndWait(), 0);
  EXPECT_TRUE(Exists(workingCopy_));
  EXPECT_EQ(ReadWholeFile(original_), kOriginal);
}

}  // namespace
}  // namespace e2e
