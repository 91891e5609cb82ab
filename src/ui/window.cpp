/*
 * Creates native windows and routes their messages to C++ objects. CreateBound hands the object to
 * CreateWindowExW; WindowProcedure picks it up at WM_NCCREATE, keeps its pointer in the window's
 * user data and passes messages to HandleMessage from then on. The two links, hwnd_ and the user
 * data, are set together there and cleared together at WM_NCDESTROY.
 */
#include "ui/window.h"

#include "base/exception.h"
#include "base/report_text.h"
#include "host/wide_text.h"
#include "ui/frame_state.h"

namespace {

// The code that GCC's SEH-based unwinder gives a C++ exception.
constexpr uint32_t kForeignExceptionCode = 0x20474343;

}  // namespace

Window::~Window() {
  // By now any derived part is gone, so messages sent during this call reach
  // Window::HandleMessage. A derived class that must handle WM_DESTROY itself has to call
  // DestroyBound in its own destructor.
  DestroyBound();
}

void Window::CreateBound(const ClassSettings& windowClass, DWORD exStyle, DWORD style,
                         std::string_view text, const Placement& placement, HWND parent, int id) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW settings{};
  if (!GetClassInfoExW(instance, windowClass.name, &settings)) {
    settings.cbSize = sizeof settings;
    settings.lpfnWndProc = WindowProcedure;
    settings.hInstance = instance;
    settings.hIcon = windowClass.icon;
    settings.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    settings.hbrBackground = windowClass.background;
    settings.lpszClassName = windowClass.name;
    RegisterClassExW(&settings);
  }
  const HWND created =
      CreateWindowExW(exStyle, windowClass.name, WideFromUtf8(text).c_str(), style, placement.left,
                      placement.top, placement.width, placement.height, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
  // Comes before the null check: an exception at WM_NCCREATE leaves the result 0, which makes
  // creation fail, and the parked error tells why.
  RaiseParkedError();
  if (created == nullptr) RaiseWindowCreationFailure(TESSELK_CALLER_POSITION());
}

void Window::DestroyBound() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefaultHandling(message, wParam, lParam);
}

LRESULT Window::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* self;
  if (message == WM_NCCREATE) {
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  // Messages such as WM_GETMINMAXINFO can arrive before WM_NCCREATE, when no object is bound yet.
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);

  LRESULT result = 0;
#if defined(__cpp_exceptions)
  // Where raising throws, nothing may unwind into the system.
  try {
    result = self->HandleMessage(message, wParam, lParam);
  } catch (const Exception& error) {
    ParkError(error);
  } catch (...) {
    ParkError(ForeignException(reinterpret_cast<uintptr_t>(&WindowProcedure)));
  }
#else
  // Raising reports and ends the process where the error arose.
  result = self->HandleMessage(message, wParam, lParam);
#endif
  // Unbinding waits until the handler has run, since DefaultHandling needs hwnd_; the object must
  // outlive that handler.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
  }
  return result;
}

Exception ForeignException(uintptr_t codePosition) {
  return Exception{ExceptionKind::ExternalException, 0,
                   ExternalExceptionText(kForeignExceptionCode), codePosition};
}

void RaiseWindowCreationFailure(uintptr_t codePosition) {
  RaiseOutOfMemory(codePosition);
}
