/*
 * Reads the state of single windows, mostly with plain system calls that need no reply from the
 * window's thread. Text and check state have to be asked for by message, and these go through Ask,
 * which throws when the window fails to answer in time. The rectangle functions share FromRect,
 * which turns edges into a position and a size.
 */
#include "driver/window_query.h"

#include <stdexcept>
#include <vector>

#include "host/wide_text.h"

namespace e2e {
namespace {

constexpr UINT kAnswerTimeoutMs = 5000;

LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR answer = 0;
  // Wine 8 returns 0 without an error for some answers that are 0 (WM_GETFONT
  // of a control without a font of its own); only a set error is a failure.
  SetLastError(ERROR_SUCCESS);
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerTimeoutMs,
                           &answer) &&
      GetLastError() != ERROR_SUCCESS) {
    const DWORD error = GetLastError();
    throw std::runtime_error("window did not answer message " + std::to_string(message) +
                             " (error " + std::to_string(error) + ")");
  }
  return static_cast<LRESULT>(answer);
}

Box FromRect(const RECT& r) {
  return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

void PrintTo(const Box& box, std::ostream* out) {
  *out << "(" << box.left << ", " << box.top << "; " << box.width << " x " << box.height << ")";
}

std::string ClassName(HWND window) {
  wchar_t name[256] = {};
  const int n = GetClassNameW(window, name, 256);
  return Utf8FromWide(std::wstring_view(name, n > 0 ? static_cast<size_t>(n) : 0));
}

std::string WindowText(HWND window) {
  // The text may change between the two messages, so the result is cut to what both allow. With
  // length 5 the buffer holds 6; if only 3 characters are then copied, 3 are returned.
  const auto length = static_cast<size_t>(Ask(window, WM_GETTEXTLENGTH, 0, 0));
  std::vector<wchar_t> text(length + 1);
  const auto copied = static_cast<size_t>(
      Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
  return Utf8FromWide(std::wstring_view(text.data(), copied < length ? copied : length));
}

Box OuterBox(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return FromRect(r);
}

Box BoxInParent(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  // Maps the rectangle as two points from the screen: (110, 220) to (160, 240) in a parent whose
  // client area starts at (100, 200) becomes (10, 20; 50 x 20). With no parent it stays in screen
  // coordinates.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return FromRect(r);
}

Box ClientBox(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return FromRect(r);
}

DWORD Style(HWND window) {
  return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

DWORD ExStyle(HWND window) {
  return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
}

int ControlId(HWND window) {
  return GetDlgCtrlID(window);
}

HWND Owner(HWND window) {
  return GetWindow(window, GW_OWNER);
}

DWORD ProcessOf(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process;
}

bool IsChecked(HWND window) {
  // A three-state box in its indeterminate state counts as not checked.
  return Ask(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

HWND FocusInThreadOf(HWND window) {
  GUITHREADINFO info{};
  // The call fails unless the size is set. Null means either that failure or a thread without a
  // focused window.
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

}  // namespace e2e
