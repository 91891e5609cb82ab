// One run of a windowed program under the driver's control: start it, find
// its main window, click, answer its boxes, close it, read its exit status.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/child_process.h"
#include "driver/dialogs.h"
#include "driver/wait.h"
#include "driver/wine_settings.h"
#include "host/win32.h"

namespace e2e {

class AppSession {
 public:
  // Starts the program (full path, UTF-8) in the given current directory.
  AppSession(const std::string& exePath, const std::string& currentDirectory,
             const std::string& arguments = {}, Launch launch = Launch::Running);

  DWORD ProcessId() const { return process_.Id(); }
  const ChildProcess& Process() const { return process_; }

  // The program's shown top-level window that is neither a dialog nor owned
  // by another window; null when none shows within the timeout.
  HWND WaitForMainWindow(Milliseconds timeout = kDefaultTimeout);
  HWND MainWindow() const { return main_; }
  // A direct child of the main window by class and text; throws when absent.
  HWND Control(const std::string& className, const std::string& text) const;

  // Posted, so that a handler that opens a modal box does not hold the driver.
  void Click(HWND button) const;

  // Reads and dismisses every message box that shows until done() holds,
  // in the order they came. Stops after the timeout.
  std::vector<MessageBoxInfo> DismissNoticesUntil(const std::function<bool()>& done,
                                                  Milliseconds timeout = kDefaultTimeout);

  // Asks the main window to close, as its title-bar button does.
  void Close() const;
  std::optional<DWORD> WaitForExit(Milliseconds timeout = kDefaultTimeout) {
    return process_.WaitForExit(timeout);
  }
  bool IsRunning() const { return process_.IsRunning(); }

 private:
  UnmanagedWindows unmanaged_;
  ChildProcess process_;
  HWND main_ = nullptr;
};

}  // namespace e2e
