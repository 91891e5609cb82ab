// Reading one window of another process: class, text, place, styles, font.
// Messages are sent with a timeout, so a hung program fails the check
// instead of hanging the driver.
#pragma once

#include <ostream>
#include <string>

#include "host/win32.h"

namespace e2e {

struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Box&) const = default;
};
void PrintTo(const Box& box, std::ostream* out);

std::string ClassName(HWND window);
// The text the window itself answers to WM_GETTEXT, in UTF-8.
std::string WindowText(HWND window);
// Outer rectangle in screen coordinates.
Box OuterBox(HWND window);
// Outer rectangle in the client coordinates of the parent window.
Box BoxInParent(HWND window);
// Client area size; left and top are always 0.
Box ClientBox(HWND window);
DWORD Style(HWND window);
DWORD ExStyle(HWND window);
int ControlId(HWND window);
HWND Owner(HWND window);
DWORD ProcessOf(HWND window);
bool IsChecked(HWND window);
// The window holding the keyboard focus in the thread that owns this one.
HWND FocusInThreadOf(HWND window);

}  // namespace e2e
