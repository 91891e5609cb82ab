// A program started by the driver. It is ended by force when its owner goes
// away while it still runs, so a failed check never leaves it behind.
#pragma once

#include <optional>
#include <string>

#include "driver/unique_handle.h"
#include "driver/wait.h"

namespace e2e {

class ChildProcess {
 public:
  // Starts the executable at this full path (UTF-8) with the given current
  // directory and command-line arguments. Throws std::runtime_error when it
  // cannot.
  static ChildProcess Start(const std::string& exePath, const std::string& currentDirectory,
                            const std::string& arguments = {});

  ChildProcess(ChildProcess&&) = default;
  ChildProcess& operator=(ChildProcess&&) = default;
  ~ChildProcess();

  DWORD Id() const { return id_; }
  HANDLE Handle() const { return process_.Get(); }
  bool IsRunning() const;
  // The exit status once the process has ended within the timeout.
  std::optional<DWORD> WaitForExit(Milliseconds timeout = kDefaultTimeout);

 private:
  ChildProcess(UniqueHandle process, DWORD id) : process_(std::move(process)), id_(id) {}

  UniqueHandle process_;
  DWORD id_ = 0;
};

}  // namespace e2e
