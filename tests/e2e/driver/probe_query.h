// What only a window's own process can read (its font, its window menu),
// read there by the window probe library.
#pragma once

#include <optional>
#include <string>

#include "host/unique_handle_win32.h"
#include "host/win32.h"

namespace e2e {

struct FontInfo {
  std::string face;  // UTF-8
  LOGFONTW log{};
};

// Where the window probe library lies (UTF-8); needed before the others.
void UseWindowProbe(const std::string& libraryPath);
// The window's font; nullopt when it draws with the system font.
std::optional<FontInfo> FontOf(HWND window);
// GetMenuState of the Size command in the window's window menu; nullopt
// when it has none.
std::optional<UINT> SizeCommandState(HWND window);

// Returns once the window's thread has taken every message posted to it
// before; a sent message cannot tell, as it is handled ahead of them.
void AwaitPostedMessages(HWND window);

// A hook of the probe library's on one thread, removed when this goes.
class ProbeHook {
 public:
  ProbeHook(int kind, const char* procName, DWORD threadId);
  ProbeHook(const ProbeHook&) = delete;
  ProbeHook& operator=(const ProbeHook&) = delete;
  ~ProbeHook();

 private:
  HHOOK hook_;
};

// While this lives, the system refuses to create the window with this
// caption (UTF-8, at most 63 characters) in the given thread, as it does
// when it runs short of memory or handles. Hook a suspended process's main
// thread before it runs to refuse a window of its start-up.
class WindowRefusal {
 public:
  WindowRefusal(DWORD threadId, const std::string& caption);

  // Whether a creation has been refused.
  bool Refused() const;

 private:
  KernelHandle mapping_;
  ProbeHook hook_;
};

}  // namespace e2e
