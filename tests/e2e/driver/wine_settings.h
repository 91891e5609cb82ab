// Wine settings that the driver gives one program for the time it runs.
#pragma once

#include <string>

namespace e2e {

// Under Wine, lets the named executable's windows go unmanaged while this
// object lives; elsewhere does nothing.
//
// Wine 8 waits up to 2 s for a window manager to withdraw a managed window
// each time one is hidden or destroyed (a message box dismissed, the main
// window closed). Xvfb has no window manager, so every such step would
// take the full 2 s. Unmanaged windows are hidden at once.
class UnmanagedWindows {
 public:
  explicit UnmanagedWindows(const std::string& exeFileName);
  UnmanagedWindows(const UnmanagedWindows&) = delete;
  UnmanagedWindows& operator=(const UnmanagedWindows&) = delete;
  ~UnmanagedWindows();

 private:
  std::wstring key_;  // empty when not under Wine
};

bool RunsUnderWine();

// The display's scale for the programs started while this object lives, in
// dots per inch (HKCU\Control Panel\Desktop\LogPixels, which Wine reads
// when a process starts); the setting as it was comes back when it goes.
// The process that makes it keeps the scale it started with.
class DisplayScale {
 public:
  explicit DisplayScale(int dpi);
  DisplayScale(const DisplayScale&) = delete;
  DisplayScale& operator=(const DisplayScale&) = delete;
  ~DisplayScale();

 private:
  bool hadValue_ = false;
  unsigned long previous_ = 0;
};

// While this lives, the thread reads other windows' places and sizes in the
// screen's own pixels, whatever their scale, where the system would scale
// them for a thread that knows none; does nothing where it cannot.
class ScreenPixels {
 public:
  ScreenPixels();
  ScreenPixels(const ScreenPixels&) = delete;
  ScreenPixels& operator=(const ScreenPixels&) = delete;
  ~ScreenPixels();

 private:
  void* previous_ = nullptr;
};

}  // namespace e2e
