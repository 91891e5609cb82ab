// The main window in the test's own process: the fixed size, including what
// the window menu shows when it is really opened.
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include "ui/elevation.h"
#include "ui/frame_state.h"

namespace {

// The copy started with an administrator's rights gets the file, quoted, and
// whether a backup was asked for.
TEST(ElevatedCopyTest, IsGivenTheFileAndTheBackupTick) {
  EXPECT_EQ(ElevatedCopyArguments("C:\\Игры\\game 1.dat", false), "\"C:\\Игры\\game 1.dat\"");
  EXPECT_EQ(ElevatedCopyArguments("C:\\Игры\\game 1.dat", true),
            "--backup \"C:\\Игры\\game 1.dat\"");
}

// Reads the window menu's Size command while the menu is open, then closes it.
UINT sizeStateWhileOpen = ~0u;
WNDPROC formProcedure = nullptr;

LRESULT CALLBACK WatchMenu(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ENTERIDLE && wParam == MSGF_MENU && sizeStateWhileOpen == ~0u) {
    sizeStateWhileOpen = GetMenuState(GetSystemMenu(hwnd, FALSE), SC_SIZE, MF_BYCOMMAND);
    EndMenu();
  }
  return CallWindowProcW(formProcedure, hwnd, message, wParam, lParam);
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

class MainFormTest : public testing::Test {
 protected:
  std::unique_ptr<MainForm> form_ = BuildMainForm();
  HWND window_ = form_->Handle();
};

TEST_F(MainFormTest, IsBuiltHiddenAsTheMainWindow) {
  EXPECT_EQ(MainWindow, window_);
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_FALSE(IsWindowVisible(form_->RecordGrid.Handle()));
  EXPECT_EQ(form_->Caption(), "ui_window_tests");
  EXPECT_EQ(form_->StatusLabel.ShownText(), "         Статус: ожидание...");
}

TEST_F(MainFormTest, AllowsNoOtherSize) {
  RECT outer;
  GetWindowRect(window_, &outer);
  MINMAXINFO limits{};
  SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const POINT size{outer.right - outer.left, outer.bottom - outer.top};
  EXPECT_EQ(limits.ptMinTrackSize.x, size.x);
  EXPECT_EQ(limits.ptMinTrackSize.y, size.y);
  EXPECT_EQ(limits.ptMaxTrackSize.x, size.x);
  EXPECT_EQ(limits.ptMaxTrackSize.y, size.y);

  // Every sizing border and corner answers as nothing; the caption still moves.
  const int midX = (outer.left + outer.right) / 2, midY = (outer.top + outer.bottom) / 2;
  const POINT borders[] = {{outer.left, midY},
                           {outer.right - 1, midY},
                           {midX, outer.bottom - 1},
                           {outer.left, outer.bottom - 1},
                           {outer.right - 1, outer.bottom - 1},
                           {outer.right - 1, outer.top}};
  for (const POINT& p : borders) {
    EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTNOWHERE)
        << p.x << "," << p.y;
  }
  const int captionY =
      outer.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(midX, captionY)), HTCAPTION);
}

TEST_F(MainFormTest, GreysTheSizeCommandBeforeAndWhileTheMenuIsOpen) {
  EXPECT_TRUE(GetMenuState(GetSystemMenu(window_, FALSE), SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);

  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  Pump();
  formProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchMenu)));
  PostMessageW(window_, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  Pump();
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(formProcedure));
  ASSERT_NE(sizeStateWhileOpen, ~0u) << "the window menu did not open";
  EXPECT_TRUE(sizeStateWhileOpen & MF_GRAYED);
}

}  // namespace
