// A window whose messages go to a C++ object. The object is bound to the
// window at WM_NCCREATE and unbound at WM_NCDESTROY; the window procedure
// only dispatches. An exception from a handler is parked (frame_state.h)
// and never unwinds into the system.
#pragma once

#include <string_view>

#include "base/exception.h"
#include "host/win32.h"

class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND Handle() const { return hwnd_; }

 protected:
  Window() = default;
  // Destroys the window if it is still there.
  virtual ~Window();

  struct ClassSettings {
    const wchar_t* name;
    HICON icon;
    HBRUSH background;
  };
  struct Placement {
    int left, top, width, height;
  };
  // Registers the class on first use and creates the window bound to this
  // object. Raises an error parked during creation.
  void CreateBound(const ClassSettings& windowClass, DWORD exStyle, DWORD style,
                   std::string_view text, const Placement& placement, HWND parent, int id);
  void DestroyBound();

  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
};

// What a window procedure parks for a C++ exception that is not ours.
Exception ForeignException(uintptr_t codePosition);

// A window or control the system would not create: it is short of the
// memory or handles it needs.
[[noreturn]] void RaiseWindowCreationFailure(uintptr_t codePosition);
