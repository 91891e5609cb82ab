// The program's main job, clicked through as a user does it: choose the
// original file, maybe ask for a backup, patch.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "driver/window_query.h"
#include "driver/window_search.h"
#include "host/wide_text.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

const std::string& kOriginal = kSampleOriginal;
const std::string& kPayload = kSamplePayload;
const std::string& kPatched = kSamplePatched;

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
class PatchTest : public testing::Test, protected PatchFolders {
 protected:
  PatchTest() {
    WriteFile(original_, kOriginal);
    PlacePatchProgram(exe_, kPayload);
  }
  ~PatchTest() override {
    const std::wstring path = WideFromUtf8(sharedCopy_);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }

  // Nothing of the run's is left in the temp folder.
  static void ExpectNoWorkingCopy(PatchRun& run) {
    EXPECT_FALSE(Exists(WorkingCopyFolderOf(run.ProcessId())));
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

  // Where every patch executable of that name once made its working copy.
  const std::string sharedCopy_ = TemporaryFolder() + "\\fix.exe_backup";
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
  ExpectNoWorkingCopy(run);
  EXPECT_EQ(ReadText(original_), kOriginal) << "choosing writes nothing";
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
  EXPECT_EQ(ReadText(original_), kPatched);
  if (GetParam().backup) {
    EXPECT_EQ(ReadText(backup_), kOriginal);
  } else {
    EXPECT_FALSE(Exists(backup_));
  }
  ExpectNoWorkingCopy(run);
  EXPECT_FALSE(Exists(sharedCopy_));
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
  EXPECT_EQ(ReadText(backup_), kOriginal);
  EXPECT_EQ(ReadText(backup_ + "2"), kPatched);
  EXPECT_EQ(ReadText(original_), kPatched);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

// Wine hands a click on a disabled button on to the window; the program
// must not act on it.
TEST_F(PatchTest, AClickOnTheDisabledPatchButtonDoesNothing) {
  PatchRun run(exe_, exeFolder_);
  ChooseOriginal(run);
  TickBackup(run);
  run.ClickUntilStatus(run.Form().patchButton, kDone);
  ASSERT_FALSE(IsWindowEnabled(run.Form().patchButton));
  WriteFile(original_, kOriginal);

  DWORD_PTR ignored = 0;
  EXPECT_NE(
      SendMessageTimeoutW(run.Form().patchButton, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored),
      0)
      << "the click is still being handled";
  EXPECT_FALSE(WaitForMessageBox(run.ProcessId(), Milliseconds(1000)).has_value());
  EXPECT_EQ(ReadText(original_), kOriginal);
  EXPECT_EQ(ReadText(backup_), kOriginal);
  EXPECT_FALSE(Exists(backup_ + "2")) << "a second backup";
  EXPECT_EQ(run.Form().Status(), kDone);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

TEST_F(PatchTest, ChoosingAgainAfterAnApplyEnablesPatchingAgain) {
  PatchRun run(exe_, exeFolder_);
  ChooseOriginal(run);
  run.ClickUntilStatus(run.Form().patchButton, kDone);
  ASSERT_FALSE(IsWindowEnabled(run.Form().patchButton));
  WriteFile(original_, kOriginal);
  ChooseOriginal(run);
  EXPECT_TRUE(IsWindowEnabled(run.Form().patchButton));
  ExpectNoWorkingCopy(run);
  const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{kFinished});
  EXPECT_EQ(ReadText(original_), kPatched);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

// The running executable is read directly: no working copy is made, not
// even while the apply's notice is up, and the file is patched.
TEST_F(PatchTest, NoWorkingCopyIsMadeWhileTheExecutableCanBeRead) {
  PatchRun run(exe_, exeFolder_);
  ChooseOriginal(run);
  ExpectNoWorkingCopy(run);
  run.Session().Click(run.Form().patchButton);
  const auto box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, kFinished);
  ExpectNoWorkingCopy(run);
  ASSERT_TRUE(DismissMessageBox(*box));
  ASSERT_TRUE(WaitUntil([&] { return run.Form().Status() == kDone; }));
  ExpectNoWorkingCopy(run);
  EXPECT_EQ(ReadText(original_), kPatched);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

// A copy that an older program left read-only under the name all patch
// executables of this name once shared is no concern of this one.
TEST_F(PatchTest, ACopyLeftUnderTheSharedNameIsNoHindrance) {
  WriteFile(sharedCopy_, "left over from another patch");
  MarkReadOnly(sharedCopy_);
  PatchRun run(exe_, exeFolder_);
  ChooseOriginal(run);
  const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{kFinished});
  EXPECT_EQ(ReadText(original_), kPatched);
  EXPECT_EQ(ReadText(sharedCopy_), "left over from another patch");
  EXPECT_EQ(run.CloseAndWait(), 0);
}

// As unpacked from a disc image: the copy of a read-only executable must
// not stay read-only, or the next run could neither replace nor remove it.
TEST_F(PatchTest, AReadOnlyPatchExecutableAppliesTwiceInARow) {
  MarkReadOnly(exe_);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    WriteFile(original_, kOriginal);
    PatchRun run(exe_, exeFolder_);
    ChooseOriginal(run);
    const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{kFinished});
    EXPECT_EQ(ReadText(original_), kPatched);
    ExpectNoWorkingCopy(run);
    EXPECT_EQ(run.CloseAndWait(), 0);
  }
  ClearReadOnly(exe_);
}

// A file where the process's folder for its copy would go: the copy takes
// the next name, and the file stays as it was.
TEST_F(PatchTest, AFileWhereTheWorkingCopyFolderGoesIsNoHindrance) {
  PatchRun run(exe_, exeFolder_);
  const std::string inTheWay = WorkingCopyFolderOf(run.ProcessId());
  WriteFile(inTheWay, "in the way");
  ChooseOriginal(run);
  const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{kFinished});
  EXPECT_EQ(ReadText(original_), kPatched);
  EXPECT_EQ(ReadText(inTheWay), "in the way");
  EXPECT_FALSE(Exists(inTheWay + "-2"));
  EXPECT_EQ(run.CloseAndWait(), 0);
  DeleteFileW(WideFromUtf8(inTheWay).c_str());
}

// The temporary folder as the environment names it for the programs started
// while the object lives.
class TemporaryFolderOverride {
 public:
  explicit TemporaryFolderOverride(const std::string& folder) {
    for (int i = 0; i < 2; ++i) {
      wchar_t value[1024];
      const DWORD length = GetEnvironmentVariableW(kNames[i], value, 1024);
      if (length > 0 && length < 1024) saved_[i] = value;
      SetEnvironmentVariableW(kNames[i], WideFromUtf8(folder).c_str());
    }
  }
  ~TemporaryFolderOverride() {
    for (int i = 0; i < 2; ++i) {
      SetEnvironmentVariableW(kNames[i], saved_[i].empty() ? nullptr : saved_[i].c_str());
    }
  }
  TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
  TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

 private:
  static constexpr const wchar_t* kNames[2] = {L"TMP", L"TEMP"};
  std::wstring saved_[2];
};

// Without a temporary folder the payload is read from the executable itself.
TEST_F(PatchTest, AMissingTemporaryFolderIsNoHindrance) {
  const std::string missing = folder_.Path("no temporary folder");
  std::optional<PatchRun> run;
  {
    const TemporaryFolderOverride temporary(missing);
    run.emplace(exe_, exeFolder_);
  }
  ChooseOriginal(*run);
  TickBackup(*run);
  const auto boxes = run->ClickUntilStatus(run->Form().patchButton, kDone);
  EXPECT_EQ(Texts(boxes), (std::vector<std::string>{
                              "Создана резервная копия файла: game.dat_backup", kFinished}));
  EXPECT_EQ(ReadText(original_), kPatched);
  EXPECT_EQ(ReadText(backup_), kOriginal);
  EXPECT_EQ(run->CloseAndWait(), 0);
  EXPECT_FALSE(Exists(missing));
  EXPECT_EQ(ReadText(exe_).size(), ReadText(StubPath()).size() + kPayload.size());
}

// Killed while its apply's notice is up, a run leaves nothing in the
// temporary folder; a folder that a killed run of a build that made working
// copies left there (its lock held by nobody) goes with the next choice.
TEST_F(PatchTest, AFolderAKilledRunLeftIsRemovedByTheNextChoice) {
  // No process has a number that is not a multiple of four.
  const std::string left = TemporaryFolder() + "\\tesselk-999991";
  ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(left).c_str(), nullptr));
  WriteFile(left + "\\tesselk.lock", "");
  WriteFile(left + "\\fix.exe_backup", ReadText(exe_));
  {
    PatchRun killed(exe_, exeFolder_);
    ChooseOriginal(killed);
    EXPECT_FALSE(Exists(left));
    killed.Session().Click(killed.Form().patchButton);
    ASSERT_TRUE(WaitForMessageBox(killed.ProcessId()).has_value());
    ExpectNoWorkingCopy(killed);
    TerminateProcess(killed.Session().Process().Handle(), 1);
    ASSERT_TRUE(killed.Session().WaitForExit().has_value());
    ExpectNoWorkingCopy(killed);
  }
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
  EXPECT_EQ(ReadText(original_), kOriginal);

  // Closing before patching leaves nothing behind in the temp folder.
  EXPECT_EQ(run.CloseAndWait(), 0);
  ExpectNoWorkingCopy(run);
  EXPECT_EQ(ReadText(original_), kOriginal);
}

}  // namespace
}  // namespace e2e
