// What only a window's own process can read (its font, its window menu),
// read there by the window probe library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Drops the files (full paths, UTF-8) on the window from inside its process,
// as the shell does; returns once WM_DROPFILES is posted to it.
void DropFiles(HWND window, const std::vector<std::string>& paths);
// Tells the window that its screen's scale is now this DPI, as Windows does
// when the window is dragged to a screen of another scale; returns once the
// window has handled it.
void ChangeDpi(HWND window, int dpi);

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

// One call of a program that changes a file, as the probe library logged it.
struct FileCall {
  std::string call;       // kernel32's name: "WriteFile", "CopyFileW", ...
  std::string target;     // the file's path (UTF-8); "from|to" for two names
  int64_t position = -1;  // where a WriteFile went, the length SetEndOfFile gave
  uint32_t size = 0;      // bytes of a WriteFile
};

// Counts a running program's calls that change files, inside it (the probe
// library replaces its imports of them, see window_probe.h), and ends it at
// one of them with the exit status KilledExitCode().
class WriteKill {
 public:
  // Counts in the process of this window, from now on; throws when it cannot.
  explicit WriteKill(HWND window);
  WriteKill(const WriteKill&) = delete;
  WriteKill& operator=(const WriteKill&) = delete;
  ~WriteKill();

  // Counts from zero again and ends the program before its k-th call from
  // now on (right after it, with after); k 0 only counts.
  void Arm(uint32_t k, bool after = false);
  // The calls since the last Arm; they can be read after the program ended.
  uint32_t Count() const;
  std::vector<FileCall> Calls() const;

  static DWORD KilledExitCode();

 private:
  KernelHandle mapping_;
  void* view_;
};

}  // namespace e2e
