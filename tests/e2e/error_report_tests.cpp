// A failed file step ends the program with the error report: first line
// "Exception Exception in module <exe> at <8 hex digits>.", second line the
// message, exit status 1 once the box is dismissed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "driver/probe_query.h"
#include "driver/window_query.h"
#include "driver/window_search.h"
#include "error_report_check.h"
#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "stub_program.h"
#include "test_files.h"
#include "window_probe/window_probe.h"

namespace e2e {
namespace {

const std::string kOriginal = "0123456789ABCDEF";
const std::string kPayload = IpsPayload().Data(2, "ab").Run(8, 4, '-').Bytes();

enum class Step { Choose, Apply };
enum class Trouble {
  None,
  ReadOnly,
  HeldWithoutSharing,
  Removed,
};

struct FailureCase {
  const char* name;
  std::string payload;
  Step failingStep;
  Trouble trouble;  // done right before the failing click
  const char* message;
};
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

const FailureCase kCases[] = {
    {"NoPayload", "", Step::Choose, Trouble::None, "End of file"},
    {"NoTerminator", IpsPayload().Data(2, "ab").Unterminated(), Step::Choose, Trouble::None,
     "End of file"},
    {"CutInsideData", IpsPayload().Data(2, "abcdef").Unterminated().substr(0, 5 + 5 + 3),
     Step::Choose, Trouble::None, "End of file"},
    {"ReadOnlyOriginal", kPayload, Step::Choose, Trouble::ReadOnly, "File access denied"},
    {"OriginalHeldWithoutSharing", kPayload, Step::Choose, Trouble::HeldWithoutSharing,
     "I/O error 32"},
    {"ReadOnlyWhenPatching", kPayload, Step::Apply, Trouble::ReadOnly, "File access denied"},
    {"HeldWhenPatching", kPayload, Step::Apply, Trouble::HeldWithoutSharing, "I/O error 32"},
    {"RemovedWhenPatching", kPayload, Step::Apply, Trouble::Removed, "File not found"},
};

class ErrorReportTest : public testing::TestWithParam<FailureCase> {
 protected:
  ErrorReportTest() {
    MakeFolder(originalFolder_);
    WriteFile(original_, kOriginal);
    PlacePatchProgram(exe_, GetParam().payload);
  }

  void MakeTrouble() {
    switch (GetParam().trouble) {
      case Trouble::None:
        break;
      case Trouble::ReadOnly:
        MarkReadOnly(original_);
        break;
      case Trouble::HeldWithoutSharing:
        holder_.Reset(CreateFileW(WideFromUtf8(original_).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder_.IsValid());
        break;
      case Trouble::Removed:
        ASSERT_TRUE(DeleteFileW(WideFromUtf8(original_).c_str()));
        break;
    }
  }

  TestFolder folder_;
  const std::string exe_ = folder_.Path("fail.exe");
  const std::string originalFolder_ = folder_.Path("data");
  const std::string original_ = originalFolder_ + "\\game.dat";
  KernelHandle holder_;
};

TEST_P(ErrorReportTest, EndsTheProgramWithTheReport) {
  const FailureCase& c = GetParam();
  PatchRun run(exe_, folder_.Folder());
  if (c.failingStep == Step::Choose) {
    MakeTrouble();
    ASSERT_TRUE(run.ChooseFile(original_));
  } else {
    ASSERT_TRUE(run.ChooseFile(original_));
    ASSERT_TRUE(WaitUntil([&] { return run.Form().Status() == "Статус: файл выбран!"; }));
    MakeTrouble();
    run.Session().Click(run.Form().patchButton);
  }
  // The working copy went on the way out of the operation, before the report.
  EXPECT_TRUE(WaitForMessageBox(run.ProcessId()).has_value());
  EXPECT_FALSE(Exists(WorkingCopyFolderOf(run.ProcessId())));
  ExpectErrorReport(run.Session(), exe_, c.message);
  EXPECT_FALSE(Exists(WorkingCopyFolderOf(run.ProcessId())));
  if (c.trouble != Trouble::Removed) {
    holder_.Reset(nullptr);
    EXPECT_EQ(ReadText(original_), kOriginal);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrorReportTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A window that the system will not create during start-up, named by the
// text it is created with.
struct StartUpCase {
  const char* name;
  const char* refusedText;
};
void PrintTo(const StartUpCase& c, std::ostream* out) {
  *out << c.name;
}

class StartUpErrorTest : public testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpErrorTest, ReportsBeforeTheWindowIsEverShown) {
  TestFolder folder;
  const std::string exe = PlacedPatchProgram(folder.Path("start.exe"), kPayload);
  AppSession session(exe, folder.Folder(), {}, Launch::Suspended);
  WindowRefusal refusal(session.Process().MainThreadId(), GetParam().refusedText);
  session.Process().Resume();

  const auto box = WaitForMessageBox(session.ProcessId());
  ASSERT_TRUE(box.has_value()) << "no error report";
  for (HWND window : TopLevelWindowsOf(session.ProcessId())) {
    if (window != box->window) {
      EXPECT_FALSE(IsWindowVisible(window)) << ClassName(window);
    }
  }
  ExpectErrorReport(session, exe, "Out of memory");
  EXPECT_TRUE(refusal.Refused());
}

INSTANTIATE_TEST_SUITE_P(Windows, StartUpErrorTest,
                         testing::Values(StartUpCase{"MainWindow", "Morvane tesselk"},
                                         StartUpCase{"StatusLabel", "Label1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fault in the program's own code is reported from a thread of its own,
// with the faulting address, the module and the address it read.
TEST(FaultReportTest, ReportsAnAccessViolationInTheProgramsCode) {
  TestFolder folder;
  const std::string exe = PlacedPatchProgram(folder.Path("fault.exe"), kPayload);
  PatchRun run(exe, folder.Folder());
  const HWND window = run.Form().window;
  ProbeHook spoiler(WH_GETMESSAGE, window_probe::kSpoilHookName,
                    GetWindowThreadProcessId(window, nullptr));
  PostMessageW(window, RegisterWindowMessageW(window_probe::kSpoilMessage), 0, 0);
  ExpectErrorReportMatching(run.Session(), exe,
                            "Access violation at address [0-9A-F]{8} in module 'fault\\.exe'\\. "
                            "Read of address 00000010");
}

// The overflow is reported from a thread of its own, as the faulting one has
// no stack left.
TEST(FaultReportTest, ReportsAStackOverflow) {
  TestFolder folder;
  const std::string exe = PlacedPatchProgram(folder.Path("deep.exe"), kPayload);
  PatchRun run(exe, folder.Folder());
  const HWND window = run.Form().window;
  ProbeHook overflow(WH_GETMESSAGE, window_probe::kOverflowHookName,
                     GetWindowThreadProcessId(window, nullptr));
  PostMessageW(window, RegisterWindowMessageW(window_probe::kOverflowMessage), 0, 0);
  ExpectErrorReport(run.Session(), exe, "Stack overflow");
}

// With the address space taken and the run-time's heap left with scraps,
// the first block that "Выбрать файл" asks for (the dialog's name buffer)
// fails before any dialog opens. The report's own text fits in the scraps;
// with not even those left, the report is the fallback text alone.
struct MemoryCase {
  const char* name;
  WPARAM scrapsBelow;  // free runs of the run-time's heap left (0: none)
  bool reportTextFits;
};
void PrintTo(const MemoryCase& c, std::ostream* out) {
  *out << c.name;
}

class OutOfMemoryTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(OutOfMemoryTest, ChoosingAFileEndsTheProgram) {
  TestFolder folder;
  const std::string exe = PlacedPatchProgram(folder.Path("short.exe"), kPayload);
  PatchRun run(exe, folder.Folder());
  const HWND window = run.Form().window;
  ProbeHook exhaust(WH_GETMESSAGE, window_probe::kExhaustHookName,
                    GetWindowThreadProcessId(window, nullptr));
  PostMessageW(window, RegisterWindowMessageW(window_probe::kExhaustMessage),
               GetParam().scrapsBelow, 0);
  run.Session().Click(run.Form().chooseButton);
  const auto box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value()) << "no error report";
  EXPECT_FALSE(IsWindowEnabled(window));
  EXPECT_FALSE(Exists(WorkingCopyFolderOf(run.ProcessId())));
  if (GetParam().reportTextFits) {
    ExpectErrorReport(run.Session(), exe, "Out of memory");
  } else {
    ExpectFallbackReport(run.Session(), "Out of memory");
  }
}

INSTANTIATE_TEST_SUITE_P(Heaps, OutOfMemoryTest,
                         testing::Values(MemoryCase{"ScrapsLeft", 32 * 1024, true},
                                         MemoryCase{"NothingLeft", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
