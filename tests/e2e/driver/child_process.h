// A program started by the driver. It is ended by force when its owner goes
// away while it still runs, so a failed check never leaves it behind.
#pragma once

#include <optional>
#include <string>

#include "driver/wait.h"
#include "host/unique_handle_win32.h"

namespace e2e {

enum class Launch { Running, Suspended };

class ChildProcess {
 public:
  // Starts the executable at this full path (UTF-8) with the given current
  // directory and command-line arguments; a suspended one waits for Resume.
  // Throws std::runtime_error when it cannot.
  static ChildProcess Start(const std::string& exePath, const std::string& currentDirectory,
                            const std::string& arguments = {}, Launch launch = Launch::Running);

  ChildProcess(ChildProcess&&) = default;
  ChildProcess& operator=(ChildProcess&&) = default;
  ~ChildProcess();

  DWORD Id() const { return id_; }
  DWORD MainThreadId() const { return threadId_; }
  HANDLE Handle() const { return process_.Get(); }
  void Resume() const { ResumeThread(thread_.Get()); }
  bool IsRunning() const;
  // The exit status once the process has ended within the timeout.
  std::optional<DWORD> WaitForExit(Milliseconds timeout = kDefaultTimeout);

 private:
  explicit ChildProcess(const PROCESS_INFORMATION& info)
      : process_(info.hProcess),
        thread_(info.hThread),
        id_(info.dwProcessId),
        threadId_(info.dwThreadId) {}

  KernelHandle process_;
  KernelHandle thread_;
  DWORD id_ = 0;
  DWORD threadId_ = 0;
};

}  // namespace e2e
