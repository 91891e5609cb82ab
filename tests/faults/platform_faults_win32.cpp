/*
 * Does the same work through the Windows API: swaps the variables that name the temporary folder,
 * opens files with limited sharing, and runs child processes. A RunningProgram owns the process
 * handle from its constructor on; Kill and the destructor end in Wait, which stores the exit code
 * once and answers later calls from it.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "platform_faults.h"

namespace {

// The index here is also the slot in SavedTemporaryFolder, so saving and restoring must use the
// same order: 0 for TMP, 1 for TEMP.
const wchar_t* const kVariables[2] = {L"TMP", L"TEMP"};

}  // namespace

SavedTemporaryFolder SetTemporaryFolder(const std::string& folder) {
  SavedTemporaryFolder saved;
  for (int i = 0; i < 2; ++i) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(kVariables[i], value, 1024);
    // A value of 1023 characters fits and returns 1023. One of 1024 returns 1025, the size needed
    // with its terminator, and leaves nothing usable in the buffer.
    if (length > 0 && length < 1024) {
      saved.wasSet[i] = true;
      saved.values[i] = Utf8FromWide(value);
    }
    SetEnvironmentVariableW(kVariables[i], WideFromUtf8(folder).c_str());
  }
  return saved;
}

void RestoreTemporaryFolder(const SavedTemporaryFolder& saved) {
  for (int i = 0; i < 2; ++i) {
    // Null deletes the variable. The converted text is a temporary that lives until the call has
    // returned, so its pointer holds long enough.
    SetEnvironmentVariableW(kVariables[i],
                            saved.wasSet[i] ? WideFromUtf8(saved.values[i]).c_str() : nullptr);
  }
}

std::string ReadOnlyFolder() {
  // The tests run under Wine as an unprivileged user: its drive Z: is the
  // Unix root, whose system folders that user may not write.
  return "Z:\\usr\\";
}

FileHold::FileHold(const std::string& path, Sharing sharing) {
  // FILE_SHARE_DELETE is left out in both cases, so others can neither delete nor rename the file
  // while the handle is open.
  const DWORD share = sharing == Sharing::Nothing ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  handle_.Reset(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHold::~FileHold() = default;

bool CanHoldFiles() {
  return true;
}

RunningProgram::RunningProgram(const std::string& program,
                               const std::vector<std::string>& arguments) {
  std::wstring commandLine = L"\"" + WideFromUtf8(program) + L"\"";
  for (const std::string& argument : arguments)
    commandLine += L" \"" + WideFromUtf8(argument) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own writable buffer
  // and not a constant.
  if (!CreateProcessW(WideFromUtf8(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return;
  }
  process_.Reset(process.hProcess);
  const KernelHandle thread(process.hThread);
  id_ = process.dwProcessId;
}

RunningProgram::~RunningProgram() {
  Kill();
}

void RunningProgram::Kill() {
  // TerminateProcess returns before the process is gone, so Wait must follow. A program killed
  // this way reports 1, where POSIX reports -1.
  if (Started() && !ended_) TerminateProcess(process_.Get(), 1);
  Wait();
}

int RunningProgram::Wait() {
  if (!Started() || ended_) return status_;
  WaitForSingleObject(process_.Get(), INFINITE);
  DWORD status = 0;
  ended_ = true;
  status_ = GetExitCodeProcess(process_.Get(), &status) != 0 ? static_cast<int>(status) : -1;
  return status_;
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  return RunningProgram(program, arguments).Wait();
}
