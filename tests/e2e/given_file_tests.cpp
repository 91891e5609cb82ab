// The original file named outside the dialog: on the command line, as
// Explorer passes a file dropped on the program's icon, and dropped on the
// window. One file is chosen as if picked in the dialog, and no dialog shows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver/dialogs.h"
#include "driver/probe_query.h"
#include "driver/window_query.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

const std::string kWaiting = "         Статус: ожидание...";
const std::string kChosen = "Статус: файл выбран!";
const std::string kDone = "      Статус: выполнено!";
const std::string kOneFile = "Выберите один файл.";
const std::string kChooseFirst = "Выберите оригинальный файл!";
const std::string kFinished = "Операция завершена!";

// fix.exe in its folder, the original with a space in its name in the
// folder "Игра" beside it.
class GivenFiles : protected PatchFolders {
 protected:
  GivenFiles() {
    WriteFile(original_, kSampleOriginal);
    PlacePatchProgram(exe_, kSamplePayload);
  }

  // Reads and dismisses the notices until this many have come and the status
  // reads as given; each is owned by the window, which is on screen.
  static std::vector<std::string> NoticesUntil(PatchRun& run, size_t count,
                                               const std::string& status) {
    std::vector<std::string> texts;
    WaitUntil([&] {
      if (const auto box = FindMessageBox(run.ProcessId())) {
        texts.push_back(box->text);
        EXPECT_EQ(box->owner, run.Form().window);
        EXPECT_EQ(box->title, "fix");
        EXPECT_TRUE(IsWindowVisible(run.Form().window));
        DismissMessageBox(*box);
        return false;
      }
      return texts.size() >= count && run.Form().Status() == status;
    });
    return texts;
  }

  // "Патчить!" writes the sample's records into the chosen file.
  void ExpectPatchApplies(PatchRun& run) {
    const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kFinished);
    EXPECT_EQ(ReadText(original_), kSamplePatched);
  }

  const std::string original_ = dataFolder_ + "\\мой файл.dat";
};

struct CommandLineCase {
  const char* name;
  std::string arguments;  // relative names resolve against the patch's folder
  std::vector<std::string> notices;
  std::string status;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase>, protected GivenFiles {};

TEST_P(CommandLineTest, ChoosesOneExistingFileWithoutTheDialog) {
  const CommandLineCase& c = GetParam();
  PatchRun run(exe_, exeFolder_, c.arguments);
  EXPECT_EQ(NoticesUntil(run, c.notices.size(), c.status), c.notices);
  EXPECT_EQ(run.Form().Status(), c.status);
  EXPECT_EQ(FindOpenFileDialog(run.ProcessId()), nullptr);
  // As at start-up, unless the choice was taken.
  EXPECT_TRUE(IsWindowEnabled(run.Form().patchButton));
  if (c.status == kChosen) {
    ExpectPatchApplies(run);
  } else {
    run.Session().Click(run.Form().patchButton);
    EXPECT_EQ(NoticesUntil(run, 1, kWaiting), std::vector<std::string>{kChooseFirst});
    EXPECT_EQ(ReadText(original_), kSampleOriginal);
  }
  EXPECT_EQ(run.CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        CommandLineCase{"RelativeNameInQuotes", "\"..\\Игра\\мой файл.dat\"", {}, kChosen},
        CommandLineCase{"TwoNames", "\"..\\Игра\\мой файл.dat\" other.dat", {kOneFile}, kWaiting},
        CommandLineCase{"NoSuchFile", "missing.dat", {kChooseFirst}, kWaiting},
        CommandLineCase{"AFolder", "..\\Игра", {kChooseFirst}, kWaiting}),
    [](const auto& info) { return std::string(info.param.name); });

class BackupArgumentTest : public testing::Test, protected GivenFiles {};

// "--backup" before the file, as the copy started with an administrator's
// rights is given it: the check box is ticked, and the apply makes the backup.
TEST_F(BackupArgumentTest, TicksTheBackupBoxBeforeTheFileIsChosen) {
  PatchRun run(exe_, exeFolder_, "--backup \"..\\Игра\\мой файл.dat\"");
  EXPECT_EQ(NoticesUntil(run, 0, kChosen), std::vector<std::string>{});
  EXPECT_TRUE(IsChecked(run.Form().backupCheck));
  const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Создана резервная копия файла: мой файл.dat_backup");
  EXPECT_EQ(boxes[1].text, kFinished);
  EXPECT_EQ(ReadText(original_), kSamplePatched);
  EXPECT_EQ(ReadText(original_ + "_backup"), kSampleOriginal);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

class DropTest : public testing::Test, protected GivenFiles {};

// A drop while a notice is up is ignored; one file is chosen; two files
// are refused and leave that choice as it was.
TEST_F(DropTest, ChoosesOneDroppedFileAndKeepsItAgainstSeveral) {
  const std::string other = dataFolder_ + "\\other.dat";
  WriteFile(other, kSampleOriginal);
  PatchRun run(exe_, exeFolder_);
  const MainFormView& form = run.Form();

  run.Session().Click(form.aboutButton);
  const auto about = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(about.has_value());
  DropFiles(form.window, {original_});
  AwaitPostedMessages(form.window);
  ASSERT_TRUE(DismissMessageBox(*about));
  AwaitPostedMessages(form.window);
  EXPECT_FALSE(FindMessageBox(run.ProcessId()).has_value());
  EXPECT_EQ(form.Status(), kWaiting);

  DropFiles(form.window, {original_});
  EXPECT_EQ(NoticesUntil(run, 0, kChosen), std::vector<std::string>{});
  EXPECT_EQ(FindOpenFileDialog(run.ProcessId()), nullptr);

  DropFiles(form.window, {other, original_});
  EXPECT_EQ(NoticesUntil(run, 1, kChosen), std::vector<std::string>{kOneFile});
  EXPECT_TRUE(IsWindowEnabled(form.patchButton));
  ExpectPatchApplies(run);
  EXPECT_EQ(ReadText(other), kSampleOriginal);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

}  // namespace
}  // namespace e2e
