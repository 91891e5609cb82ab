// The main window driven by the keyboard alone, with keys typed as a user
// types them: Tab and Shift+Tab move the focus in the order of the window,
// past a disabled button; Enter and Space press the button that has it.
#include <gtest/gtest.h>

#include <string>

#include "driver/dialogs.h"
#include "driver/probe_query.h"
#include "driver/window_query.h"
#include "driver/window_search.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

// Typed into the foreground window, Shift held down around it if asked.
void Type(WORD key, bool shift = false) {
  INPUT keys[4] = {};
  UINT count = 0;
  const auto add = [&](WORD code, DWORD flags) {
    keys[count].type = INPUT_KEYBOARD;
    keys[count].ki.wVk = code;
    keys[count].ki.dwFlags = flags;
    ++count;
  };
  if (shift) add(VK_SHIFT, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  SendInput(count, keys, sizeof(INPUT));
}

class KeyboardTest : public testing::Test, protected PatchFolders {
 protected:
  std::string Focused() const {
    HWND focus = FocusInThreadOf(form_.window);
    return focus == nullptr ? "nothing" : WindowText(focus);
  }

  // The window active again after a box closed over it, which puts the
  // focus in the description. Wine without a window manager leaves that to
  // the user: restored from the task bar.
  void ReturnToWindow() {
    ShowWindow(form_.window, SW_MINIMIZE);
    ShowWindow(form_.window, SW_RESTORE);
    ASSERT_TRUE(WaitUntil([&] {
      return GetForegroundWindow() == form_.window &&
             FocusInThreadOf(form_.window) == form_.descriptionMemo;
    })) << "the focus is on "
        << Focused();
  }

  // Tab (or Shift+Tab) moves the focus to this control.
  void ExpectTabTo(bool shift, HWND control) {
    Type(VK_TAB, shift);
    EXPECT_TRUE(
        WaitUntil([&] { return FocusInThreadOf(form_.window) == control; }, Milliseconds(3000)))
        << (shift ? "Shift+Tab" : "Tab") << " left the focus on " << Focused() << ", not on "
        << WindowText(control);
  }

  const bool written_ = WriteFile(original_, kSampleOriginal);
  PatchRun run_{PlacedPatchProgram(exe_, kSamplePayload), exeFolder_};
  const MainFormView& form_ = run_.Form();
};

TEST_F(KeyboardTest, MovesThroughTheWindowAndPressesButtons) {
  ReturnToWindow();
  for (HWND control : {form_.chooseButton, form_.patchButton, form_.aboutButton, form_.backupCheck,
                       form_.descriptionMemo})
    ExpectTabTo(false, control);
  ExpectTabTo(true, form_.backupCheck);

  // Space ticks the check box and clears it again.
  Type(VK_SPACE);
  EXPECT_TRUE(WaitUntil([&] { return IsChecked(form_.backupCheck); }, Milliseconds(3000)));
  Type(VK_SPACE);
  EXPECT_TRUE(WaitUntil([&] { return !IsChecked(form_.backupCheck); }, Milliseconds(3000)));

  // Enter and Space each press "О программе...".
  ExpectTabTo(true, form_.aboutButton);
  for (WORD key : {WORD{VK_RETURN}, WORD{VK_SPACE}}) {
    Type(key);
    const auto about = WaitForMessageBox(run_.ProcessId());
    ASSERT_TRUE(about.has_value()) << "no About box for key " << key;
    EXPECT_EQ(about->text.rfind("Патч создан программой", 0), 0u);
    ASSERT_TRUE(DismissMessageBox(*about));
    ReturnToWindow();
    ExpectTabTo(true, form_.backupCheck);
    ExpectTabTo(true, form_.aboutButton);
  }

  // Enter on "Выбрать файл" asks for the file.
  ExpectTabTo(true, form_.patchButton);
  ExpectTabTo(true, form_.chooseButton);
  Type(VK_RETURN);
  HWND dialog = WaitForOpenFileDialog(run_.ProcessId());
  ASSERT_NE(dialog, nullptr) << "Enter opened no dialog";
  ASSERT_TRUE(AnswerOpenFileDialog(dialog, original_));
  ASSERT_TRUE(WaitUntil([&] { return form_.Status() == "Статус: файл выбран!"; }));

  // Enter on "Патчить!" patches; the button is then disabled and skipped.
  ReturnToWindow();
  ExpectTabTo(false, form_.chooseButton);
  ExpectTabTo(false, form_.patchButton);
  Type(VK_RETURN);
  const auto boxes = run_.Session().DismissNoticesUntil(
      [&] { return form_.Status() == "      Статус: выполнено!"; });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Операция завершена!");
  EXPECT_EQ(ReadText(original_), kSamplePatched);
  ASSERT_FALSE(IsWindowEnabled(form_.patchButton));

  ReturnToWindow();
  for (HWND control :
       {form_.chooseButton, form_.aboutButton, form_.backupCheck, form_.descriptionMemo})
    ExpectTabTo(false, control);
  for (HWND control : {form_.backupCheck, form_.aboutButton, form_.chooseButton})
    ExpectTabTo(true, control);
  EXPECT_EQ(run_.CloseAndWait(), 0);
}

}  // namespace
}  // namespace e2e
