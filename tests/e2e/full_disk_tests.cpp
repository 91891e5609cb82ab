// The original file on a volume with too little room left. Runs only when
// the run was given a folder there (full_disk_test.sh mounts 64 KiB).
#include <gtest/gtest.h>

#include <string>

#include "driver/dialogs.h"
#include "driver/window_query.h"
#include "error_report_check.h"
#include "host/wide_text.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

class FullDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    if (FullDiskFolder().empty()) GTEST_SKIP() << "no folder on a nearly full volume was given";
    // The first record fits; the run needs 96 KiB, more than the volume holds.
    PlacePatchProgram(exe_, IpsPayload().Data(0, "ZZ").Run(0x8000, 0xFFFF, 'x').Bytes());
  }
  void TearDown() override {
    if (FullDiskFolder().empty()) return;
    for (const std::string& path : {original_, original_ + "_backup"})
      DeleteFileW(WideFromUtf8(path).c_str());
  }

  // Chooses the original and ticks the backup box if asked, then patches.
  void ChooseAndPatch(PatchRun& run, bool backup) {
    ASSERT_TRUE(run.ChooseFile(original_));
    ASSERT_TRUE(WaitUntil([&] { return run.Form().Status() == "Статус: файл выбран!"; }));
    if (backup) {
      run.Session().Click(run.Form().backupCheck);
      ASSERT_TRUE(WaitUntil([&] { return IsChecked(run.Form().backupCheck); }));
    }
    run.Session().Click(run.Form().patchButton);
  }

  TestFolder folder_;
  const std::string exe_ = folder_.Path("full.exe");
  const std::string original_ = FullDiskFolder() + "\\game.dat";
};

// The way out has put the file back and closed it before the report shows:
// while the box is up the player can move the file away, and it is the file
// as it was.
TEST_F(FullDiskTest, ReportsDiskFullAndLeavesTheOriginalAsItWas) {
  const std::string before(1000, 'o');
  WriteFile(original_, before);
  const std::string moved = FullDiskFolder() + "\\moved.dat";
  {
    PatchRun run(exe_, folder_.Folder());
    ChooseAndPatch(run, false);
    ASSERT_TRUE(WaitForMessageBox(run.ProcessId()).has_value());
    EXPECT_TRUE(MoveFileW(WideFromUtf8(original_).c_str(), WideFromUtf8(moved).c_str()))
        << "the file is still held: error " << GetLastError();
    EXPECT_FALSE(Exists(original_ + "_journal"));
    ExpectErrorReport(run.Session(), exe_, "Disk full");
    EXPECT_FALSE(Exists(WorkingCopyFolderOf(run.ProcessId())));
  }
  EXPECT_EQ(ReadText(moved), before);
  DeleteFileW(WideFromUtf8(moved).c_str());
}

TEST_F(FullDiskTest, ABackupWithoutRoomStopsThePatch) {
  // Two copies of 40,000 bytes do not fit in 64 KiB.
  const std::string before(40000, 'o');
  WriteFile(original_, before);
  PatchRun run(exe_, folder_.Folder());
  ChooseAndPatch(run, true);
  const auto box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, "Резервная копия файла game.dat_backup не создана!");
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_EQ(run.Form().Status(), "Статус: файл выбран!");
  EXPECT_TRUE(IsWindowEnabled(run.Form().patchButton));
  EXPECT_EQ(run.CloseAndWait(), 0);
  EXPECT_EQ(ReadText(original_), before);
}

}  // namespace
}  // namespace e2e
