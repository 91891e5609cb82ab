// A patch executable that mkpatch built with a check block and signed:
// clicked through under Wine, it patches the file it was made for byte-exact.
//
//   e2e_signed [GOOGLETEST FLAGS] WINDOW_PROBE.dll SIGNED.exe ORIGINAL MODIFIED
#include <gtest/gtest.h>

#include <cstdio>

#include "driver/command_line.h"
#include "driver/probe_query.h"
#include "host/wide_text.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

// main fills these three paths before RUN_ALL_TESTS, since a TEST body can take no arguments of
// its own.
std::string gSigned;
std::string gOriginal;
std::string gModified;

const std::string kChosen = "Статус: файл выбран!";
// The leading spaces belong to the status text: the comparison is exact, so trimming them would
// keep the wait from matching.
const std::string kDone = "      Статус: выполнено!";

TEST(SignedPatchTest, PatchesTheOriginalByteExact) {
  TestFolder folder;
  const std::string exeFolder = folder.Path("patch");
  const std::string dataFolder = folder.Path("Игра");
  MakeFolder(exeFolder);
  MakeFolder(dataFolder);
  const std::string exe = exeFolder + "\\fix.exe";
  const std::string original = dataFolder + "\\game.dat";
  const std::string workingCopy = TemporaryFolder() + "\\fix.exe_backup";
  WriteFile(exe, ReadFile(gSigned));
  WriteFile(original, ReadFile(gOriginal));
  const std::string originalBytes = ReadText(gOriginal);
  const std::string modifiedBytes = ReadText(gModified);
  // Without this stop, an empty modified file could let the final comparison succeed on two empty
  // strings.
  ASSERT_TRUE(!originalBytes.empty() && !modifiedBytes.empty());

  PatchRun run(exe, exeFolder);
  ASSERT_TRUE(run.ChooseFile(original)) << "no open-file dialog";
  std::vector<MessageBoxInfo> boxes =
      run.Session().DismissNoticesUntil([&] { return run.Form().Status() == kChosen; });
  // GoogleTest evaluates the streamed text only when the expectation fails, so front() is not
  // reached on an empty vector.
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  ASSERT_EQ(run.Form().Status(), kChosen);
  boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Операция завершена!");
  // The patch is applied in place: the test's own copy of the original must now hold the modified
  // bytes.
  EXPECT_EQ(ReadText(original), modifiedBytes);
  // The backup box is never ticked in this test, so no backup may appear beside the file.
  EXPECT_FALSE(Exists(original + "_backup"));
  EXPECT_EQ(ReadText(exe), ReadText(gSigned)) << "the executable itself is never written";
  EXPECT_EQ(run.CloseAndWait(), 0);
  const std::wstring copy = WideFromUtf8(workingCopy);
  DeleteFileW(copy.c_str());
}

}  // namespace
}  // namespace e2e

int main() {
  const auto arguments = e2e::InitTestsAndTakeArguments();
  // Four must remain once the GoogleTest flags are taken out. Status 2 keeps wrong usage apart
  // from RUN_ALL_TESTS, which returns 0 or 1.
  if (arguments.size() != 4) {
    fprintf(stderr,
            "usage: e2e_signed [GOOGLETEST FLAGS] WINDOW_PROBE.dll SIGNED.exe ORIGINAL MODIFIED\n");
    return 2;
  }
  e2e::UseWindowProbe(arguments[0]);
  e2e::gSigned = arguments[1];
  e2e::gOriginal = arguments[2];
  e2e::gModified = arguments[3];
  return RUN_ALL_TESTS();
}
