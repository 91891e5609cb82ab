/*
 * The Windows side of the test helpers: UTF-8 paths are widened for the W calls, and failures come
 * back as 0, false or a hold that is not held.
 */
#include "host/wide_text.h"
#include "host/win32.h"
#include "test_files.h"

const char kSeparator = '\\';

uint64_t AllocatedSize(const std::string& path) {
  DWORD high = 0;
  const DWORD low = GetCompressedFileSizeW(WideFromUtf8(path).c_str(), &high);
  // The low half of a real size may equal INVALID_FILE_SIZE, so only the last error tells a
  // failure from such a size.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
  return (static_cast<uint64_t>(high) << 32) | low;
}

unsigned long ProcessNumber() {
  return GetCurrentProcessId();
}

bool SetWrittenAgo(const std::string& path, uint32_t seconds) {
  // A folder opens only with backup semantics.
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // File times count 100-nanosecond ticks, 10,000,000 to the second: 60 seconds back takes off
  // 600,000,000.
  ticks.QuadPart -= uint64_t{seconds} * 10000000;
  FILETIME then;
  then.dwLowDateTime = ticks.LowPart;
  then.dwHighDateTime = ticks.HighPart;
  const bool set = SetFileTime(file, nullptr, nullptr, &then) != 0;
  CloseHandle(file);
  return set;
}

// Share mode 0 refuses other opens for reading or writing while the handle lives. The open itself
// fails if the file is already in use in a conflicting way, so check held() first.
UnsharedHold::UnsharedHold(const std::string& path)
    : handle_(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

UnsharedHold::~UnsharedHold() {
  if (held()) CloseHandle(handle_);
}

bool UnsharedHold::held() const {
  return handle_ != INVALID_HANDLE_VALUE;
}
