/*
 * Starts a process from UTF-8 paths and follows it through its handle, which becomes signalled
 * when the process ends. The running check, the wait for the exit status and the destructor all
 * wait on that handle, with different time limits. A failed start throws, so Start returns only a
 * process that was created.
 */
#include "driver/child_process.h"

#include <stdexcept>
#include <vector>

#include "host/wide_text.h"

namespace e2e {

ChildProcess ChildProcess::Start(const std::string& exePath, const std::string& currentDirectory,
                                 const std::string& arguments, Launch launch) {
  const std::wstring exe = WideFromUtf8(exePath);
  const std::wstring folder = WideFromUtf8(currentDirectory);
  std::wstring quoted = L"\"" + exe + L"\"";
  if (!arguments.empty()) quoted += L" " + WideFromUtf8(arguments);
  // CreateProcessW may write into the command line, so it gets a mutable, null-terminated copy.
  std::vector<wchar_t> commandLine(quoted.begin(), quoted.end());
  commandLine.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The application name is given in full: a name without an extension is
  // then taken as it stands instead of getting ".exe" appended.
  const DWORD flags = launch == Launch::Suspended ? CREATE_SUSPENDED : 0;
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                      folder.c_str(), &startup, &info)) {
    // Read first, before building the message can overwrite it.
    const DWORD error = GetLastError();
    throw std::runtime_error("CreateProcessW failed with " + std::to_string(error) + " for " +
                             exePath);
  }
  return ChildProcess(info);
}

ChildProcess::~ChildProcess() {
  if (process_.IsValid() && IsRunning()) {
    TerminateProcess(process_.Get(), 255);
    // TerminateProcess only starts the ending, so up to five seconds are given for it to finish.
    WaitForSingleObject(process_.Get(), 5000);
  }
}

bool ChildProcess::IsRunning() const {
  return WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProcess::WaitForExit(Milliseconds timeout) {
  if (WaitForSingleObject(process_.Get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  // Asked only after the end, since a running process reports STILL_ACTIVE, 259, as its status.
  DWORD status = 0;
  if (!GetExitCodeProcess(process_.Get(), &status)) return std::nullopt;
  return status;
}

}  // namespace e2e
