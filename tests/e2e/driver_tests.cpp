// The driver checked against a window of known shape, so that a failing
// check of the program points at the program and not at the driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/app_session.h"
#include "driver/command_line.h"
#include "driver/probe_query.h"
#include "driver/window_query.h"
#include "driver/window_search.h"
#include "host/wide_text.h"
#include "probe_window.h"
#include "test_files.h"

namespace e2e {
namespace {

// A null module handle means the running executable, so this is the test binary's own path.
// Started again with --probe, the same binary becomes the window that the tests drive.
std::string OwnPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return Utf8FromWide(path);
}

class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so no test works on a null main_; TearDown still
    // runs.
    ASSERT_NE(probe_.WaitForMainWindow(), nullptr) << "the probe window never showed";
    main_ = probe_.MainWindow();
  }
  void TearDown() override {
    // A test that has already seen the probe exit leaves nothing to close. Otherwise the wait lets
    // the process end before the members are destroyed.
    if (!probe_.IsRunning()) return;
    probe_.Close();
    probe_.WaitForExit();
  }

  // Declared before probe_, whose initialiser uses it. Members are destroyed in reverse order, so
  // the folder outlives the session.
  TestFolder folder_;
  AppSession probe_{OwnPath(), folder_.Folder(), "--probe"};
  HWND main_ = nullptr;
};

TEST_F(DriverTest, ReadsTheWindowAndItsControls) {
  EXPECT_EQ(WindowText(main_), probe::kCaption);
  EXPECT_EQ(ClientBox(main_), (Box{0, 0, probe::kClientWidth, probe::kClientHeight}));
  EXPECT_EQ(OuterBox(main_).left, probe::kLeft);
  EXPECT_EQ(OuterBox(main_).top, probe::kTop);

  struct Expected {
    const char* className;
    const char* text;
    Box box;
    bool visible;
  };
  const Expected expected[] = {
      {"Edit", "строка 1\r\nline 2", {10, 10, 200, 40}, true},
      {"Button", "Привет", {10, 60, 80, 25}, true},
      {"Button", "Файл", {100, 60, 80, 25}, true},
      {"Button", "Сбой", {190, 60, 80, 25}, true},
      {"Button", " Флажок", {10, 90, 120, 22}, true},
      {"Static", "до", {140, 95, 60, 17}, true},
      {"Static", "скрыта", {210, 95, 60, 17}, false},
      {"Edit", "поле", {220, 10, 70, 20}, true},
  };
  const auto children = ChildrenInZOrder(main_);
  // Has to be fatal: the loop indexes expected by child, and a ninth child would read past the
  // table's eight rows.
  ASSERT_EQ(children.size(), std::size(expected));
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(ClassName(children[i]), expected[i].className);
    EXPECT_EQ(WindowText(children[i]), expected[i].text);
    EXPECT_EQ(BoxInParent(children[i]), expected[i].box);
    EXPECT_EQ(IsWindowVisible(children[i]) != FALSE, expected[i].visible);
  }
  const DWORD memoStyle = Style(children[0]);
  // Comparing the masked value with the whole mask proves that all three bits are set; a test for
  // nonzero would pass with just one.
  EXPECT_EQ(memoStyle & (ES_MULTILINE | ES_READONLY | WS_TABSTOP),
            DWORD{ES_MULTILINE | ES_READONLY | WS_TABSTOP});
  EXPECT_EQ(memoStyle & WS_VSCROLL, 0u);
  EXPECT_NE(ExStyle(children[0]) & WS_EX_CLIENTEDGE, 0u);
}

TEST_F(DriverTest, ReadsFontMenuAndFocus) {
  HWND memo = ChildrenInZOrder(main_).at(0);
  const auto font = FontOf(memo);
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->face, "MS Sans Serif");
  // A positive lfHeight asks for a cell height and a negative one for a character height, so the
  // sign matters here as much as the number.
  EXPECT_EQ(font->log.lfHeight, 11);
  EXPECT_EQ(font->log.lfCharSet, DEFAULT_CHARSET);
  EXPECT_FALSE(FontOf(probe_.Control("Button", "Привет")).has_value());
  // MF_ENABLED is zero, so it takes the optional to tell an enabled Size command from a window
  // without one, such as the memo.
  EXPECT_EQ(SizeCommandState(main_), std::optional<UINT>(MF_ENABLED));
  EXPECT_EQ(SizeCommandState(memo), std::nullopt);
  EXPECT_TRUE(WaitUntil([&] { return FocusInThreadOf(main_) == memo; }));
}

TEST_F(DriverTest, ClickOpensAnOwnedMessageBoxThatIsDismissed) {
  probe_.Click(probe_.Control("Button", "Привет"));
  const auto box = WaitForMessageBox(probe_.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->title, probe::kCaption);
  EXPECT_EQ(box->text, "Привет,\r\nмир");
  EXPECT_EQ(box->owner, main_);
  EXPECT_TRUE(DismissMessageBox(*box));
  EXPECT_TRUE(WaitUntil([&] { return ChildWithText(main_, "Static", "после") != nullptr; }));
}

TEST_F(DriverTest, WaitsUntilPostedTypingIsHandled) {
  HWND field = probe_.Control("Edit", "поле");
  // Posted rather than sent, so the character waits in the probe's queue. Without
  // AwaitPostedMessages the text could be read too early. It goes in ahead of "поле", which gives
  // "ыполе".
  PostMessageW(field, WM_CHAR, L'ы', 1);
  AwaitPostedMessages(field);
  EXPECT_EQ(WindowText(field), "ыполе");
}

TEST_F(DriverTest, TicksTheCheckBox) {
  HWND check = probe_.Control("Button", " Флажок");
  // Shows that the box starts clear, so the tick seen later comes from the click.
  EXPECT_FALSE(IsChecked(check));
  probe_.Click(check);
  EXPECT_TRUE(WaitUntil([&] { return IsChecked(check); }));
}

TEST_F(DriverTest, AnswersAndCancelsTheOpenFileDialog) {
  const std::string chosen = folder_.Path("файл.dat");
  WriteFile(chosen, "x");
  probe_.Click(probe_.Control("Button", "Файл"));
  HWND dialog = WaitForOpenFileDialog(probe_.ProcessId());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Owner(dialog), main_);
  ASSERT_TRUE(AnswerOpenFileDialog(dialog, chosen));
  auto box = WaitForMessageBox(probe_.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, chosen);
  ASSERT_TRUE(DismissMessageBox(*box));

  // The first box has to be dismissed before this click, because a message box keeps its owner
  // disabled while it is up. The second round takes the cancel path, where the box says "отмена"
  // instead of echoing a path.
  probe_.Click(probe_.Control("Button", "Файл"));
  dialog = WaitForOpenFileDialog(probe_.ProcessId());
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(CancelOpenFileDialog(dialog));
  box = WaitForMessageBox(probe_.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, "отмена");
  EXPECT_TRUE(DismissMessageBox(*box));
}

TEST_F(DriverTest, CollectsNoticesInOrderAndReadsTheExitStatus) {
  probe_.Click(probe_.Control("Button", "Привет"));
  // The label is the end condition and the box stands in its way, so the call has to dismiss that
  // box to return with exactly one notice.
  const auto notices = probe_.DismissNoticesUntil(
      [&] { return ChildWithText(main_, "Static", "после") != nullptr; });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "Привет,\r\nмир");
  probe_.Close();
  EXPECT_EQ(probe_.WaitForExit(), std::optional<DWORD>(probe::kExitStatus));
}

TEST_F(DriverTest, ReadsAnUnownedReportAndTheStatusAfterIt) {
  probe_.Click(probe_.Control("Button", "Сбой"));
  const auto box = WaitForMessageBox(probe_.ProcessId());
  ASSERT_TRUE(box.has_value());
  // Unlike the greeting, this box belongs to no window. Nothing calls Close here: the probe ends
  // by itself with status 1 after the dismissal.
  EXPECT_EQ(box->owner, nullptr);
  EXPECT_EQ(box->title, "Error");
  EXPECT_EQ(box->text, "Отчёт");
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_EQ(probe_.WaitForExit(), std::optional<DWORD>(1));
}

// Does without the fixture, whose SetUp demands a main window. Starting suspended lets the refusal
// be in place before the main thread can create anything.
TEST(DriverRefusalTest, MakesTheSystemRefuseAWindowOfStartUp) {
  TestFolder folder;
  AppSession probe(OwnPath(), folder.Folder(), "--probe", Launch::Suspended);
  WindowRefusal refusal(probe.Process().MainThreadId(), probe::kCaption);
  probe.Process().Resume();
  // The status shows that the probe noticed the missing window, and Refused() that the refusal
  // really took place.
  EXPECT_EQ(probe.WaitForExit(), std::optional<DWORD>(probe::kNoWindowStatus));
  EXPECT_TRUE(refusal.Refused());
}

}  // namespace
}  // namespace e2e

// Arguments: --probe to show the probe window; otherwise the path of the
// window probe library, after GoogleTest's own flags.
int main(int argc, char** argv) {
  // Checked before GoogleTest is set up, so the child process runs no tests and its exit status is
  // the probe's own.
  if (argc > 1 && std::string(argv[1]) == "--probe") return probe::RunProbeWindow();
  const auto arguments = e2e::InitTestsAndTakeArguments();
  if (arguments.size() != 1) {
    fprintf(stderr, "usage: e2e_driver [GOOGLETEST FLAGS] WINDOW_PROBE.dll\n");
    return 2;
  }
  e2e::UseWindowProbe(arguments[0]);
  return RUN_ALL_TESTS();
}
