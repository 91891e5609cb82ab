// A patch that needs more room than the volume of the original file has:
// "Disk full", and the original file as it was. Runs only when the run was
// given a folder on a nearly full volume (full_disk_test.sh mounts one).
#include <gtest/gtest.h>

#include <string>

#include "driver/files.h"
#include "error_report_check.h"
#include "host/wide_text.h"
#include "stub_program.h"

namespace e2e {
namespace {

TEST(FullDisk, ReportsDiskFullAndLeavesTheOriginalAsItWas) {
  if (FullDiskFolder().empty()) GTEST_SKIP() << "no folder on a nearly full volume was given";
  const std::string original = FullDiskFolder() + "\\game.dat";
  const std::string before(1000, 'o');
  WriteWholeFile(original, before);

  TempFolder folder;
  const std::string exe = folder / "full.exe";
  // The first record fits; the run needs 96 KiB, more than the volume holds.
  PlacePatchProgram(exe, IpsPayload().Data(0, "ZZ").Run(0x8000, 0xFFFF, 'x').Bytes());
  const std::string workingCopy = UserTempFolder() + "\\full.exe_backup";
  {
    PatchRun run(exe, folder.Path());
    ASSERT_TRUE(run.ChooseFile(original));
    ASSERT_TRUE(WaitUntil([&] { return run.Form().Status() == "Статус: файл выбран!"; }));
    run.Session().Click(run.Form().patchButton);
    ExpectErrorReport(run.Session(), exe, "Disk full");
  }
  EXPECT_EQ(ReadWholeFile(original), before);
  DeleteFileW(WideFromUtf8(original).c_str());
  DeleteFileW(WideFromUtf8(workingCopy).c_str());
}

}  // namespace
}  // namespace e2e
