#define WIN32_LEAN_AND_MEAN
#include <windows.h>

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

UnsharedHold::UnsharedHold(const std::string& path) {
  const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) handle_ = handle;
}

UnsharedHold::~UnsharedHold() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

bool CanHoldUnshared() {
  return true;
}
