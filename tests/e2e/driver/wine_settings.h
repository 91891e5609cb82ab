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

}  // namespace e2e
