#include "host/wide_text.h"
#include "host/win32.h"
#include "test_files.h"

const char kSeparator = '\\';

uint64_t AllocatedSize(const std::string& path) {
  DWORD high = 0;
  const DWORD low = GetCompressedFileSizeW(WideFromUtf8(path).c_str(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
  return (static_cast<uint64_t>(high) << 32) | low;
}

unsigned long ProcessNumber() {
  return GetCurrentProcessId();
}

UnsharedHold::UnsharedHold(const std::string& path)
    : handle_(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

UnsharedHold::~UnsharedHold() {
  if (held()) CloseHandle(handle_);
}

bool UnsharedHold::held() const {
  return handle_ != INVALID_HANDLE_VALUE;
}
