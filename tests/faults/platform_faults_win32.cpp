#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "platform_faults.h"

namespace {

const wchar_t* const kVariables[2] = {L"TMP", L"TEMP"};

}  // namespace

SavedTemporaryFolder SetTemporaryFolder(const std::string& folder) {
  SavedTemporaryFolder saved;
  for (int i = 0; i < 2; ++i) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(kVariables[i], value, 1024);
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
    SetEnvironmentVariableW(kVariables[i],
                            saved.wasSet[i] ? WideFromUtf8(saved.values[i]).c_str() : nullptr);
  }
}

FileHold::FileHold(const std::string& path, Sharing sharing) {
  const DWORD share = sharing == Sharing::Nothing ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  handle_.Reset(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHold::~FileHold() = default;

bool CanHoldFiles() {
  return true;
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::wstring commandLine = L"\"" + WideFromUtf8(program) + L"\"";
  for (const std::string& argument : arguments)
    commandLine += L" \"" + WideFromUtf8(argument) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(WideFromUtf8(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  const KernelHandle child(process.hProcess);
  const KernelHandle thread(process.hThread);
  WaitForSingleObject(child.Get(), INFINITE);
  DWORD status = 0;
  const bool known = GetExitCodeProcess(child.Get(), &status) != 0;
  return known ? static_cast<int>(status) : -1;
}
