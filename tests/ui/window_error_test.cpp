// An exception from a window's handler never unwinds into the system: the
// window procedure parks it, and it is raised again outside the callback.
#include <gtest/gtest.h>

#include "base/exception.h"
#include "ui/frame_state.h"
#include "ui/window.h"

namespace {

constexpr UINT kRaise = WM_APP + 7;
constexpr UINT kRaiseForeign = WM_APP + 8;

class RaisingWindow : public Window {
 public:
  RaisingWindow() {
    CreateBound({L"RaisingWindow", nullptr, nullptr}, 0, WS_OVERLAPPED, "", {0, 0, 50, 50}, nullptr,
                0);
  }

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kRaise)
      throw Exception{ExceptionKind::IoFailure, 5, "File access denied", 0x1234};
    if (message == kRaiseForeign) throw 42;
    return Window::HandleMessage(message, wParam, lParam);
  }
};

// One test: the parked error and the terminate flag last for the process.
TEST(WindowError, IsParkedAndRaisedOutsideTheCallback) {
  RaisingWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  EXPECT_FALSE(HasParkedError());

  EXPECT_EQ(SendMessageW(window.Handle(), kRaise, 0, 0), 0);
  EXPECT_TRUE(HasParkedError());
  EXPECT_TRUE(TerminateRequested());
  MSG quit;
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "nested loops end on the quit event";

  // A later one, even of a foreign kind, does not replace the first.
  SendMessageW(window.Handle(), kRaiseForeign, 0, 0);
  try {
    RaiseParkedError();
    ADD_FAILURE() << "nothing raised";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Kind, ExceptionKind::IoFailure);
    EXPECT_EQ(error.Code, 5);
    EXPECT_EQ(error.Message, "File access denied");
    EXPECT_EQ(error.CodePosition, 0x1234u);
  }
}

}  // namespace
