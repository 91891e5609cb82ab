// Host services on Windows, through the wide API. No buffer here has a fixed
// length: a long name goes to the platform whole, for it to accept or refuse.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/file_handle.h"
#include "host/host.h"
#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "host/win32.h"

namespace {

// Calls fill(buffer, capacity) for a function that returns the length it
// wrote, or, when the buffer is too short, the capacity it needs (NUL
// included) or the capacity it was given (a name cut short, unterminated).
template <typename Fill>
std::string GrowingQuery(Fill fill) {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return Utf8FromWide(buffer);
    }
    if (buffer.size() >= 0x10000) return {};  // beyond the longest name Windows has
    // What the platform asked for; the value may grow again meanwhile.
    buffer.resize(n > buffer.size() ? n : buffer.size() * 2);
  }
}

// A copy cut short (by a full disk, say) can leave the part it wrote under the
// target's name, where it would pass for a whole copy; a target that was not
// there before is removed again. The copy's error is kept for the caller.
bool CopyRemovingPart(std::string_view source, std::string_view target, BOOL failIfExists) {
  const std::wstring targetName = WideFromUtf8(target);
  const bool existed = GetFileAttributesW(targetName.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (CopyFileW(WideFromUtf8(source).c_str(), targetName.c_str(), failIfExists)) return true;
  const DWORD error = GetLastError();
  if (!existed && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
    DeleteFileW(targetName.c_str());
  }
  SetLastError(error);
  return false;
}

}  // namespace

std::string OwnExecutablePath() {
  return GrowingQuery([](wchar_t* buffer, DWORD capacity) {
    return GetModuleFileNameW(nullptr, buffer, capacity);
  });
}

uint32_t OwnProcessId() {
  return GetCurrentProcessId();
}

bool IsExistingFile(std::string_view name) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

uint64_t NamedFileSize(std::string_view name) {
  WIN32_FIND_DATAW entry;
  const FindHandle search(FindFirstFileW(WideFromUtf8(name).c_str(), &entry));
  if (!search.IsValid()) return 0;
  return (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
}

std::string LoadWholeFile(std::string_view name) {
  // Others may read meanwhile; a file somebody holds open for writing is refused.
  FileHandle file(CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return {};
  // Read straight into the text, in large steps: a description file may be
  // megabytes long, and it is read before the window shows.
  std::string text;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
    // A text that does not fit in memory is one that cannot be read: nothing
    // is raised for it.
    if (static_cast<uint64_t>(size.QuadPart) >= text.max_size()) return {};
    void* room = std::malloc(static_cast<size_t>(size.QuadPart) + 1);
    if (room == nullptr) return {};
    std::free(room);
    text.resize(static_cast<size_t>(size.QuadPart));
  }
  // The recorded size is only a hint: read until the end.
  constexpr size_t kStep = 1024 * 1024;
  size_t got = 0;
  for (;;) {
    if (got == text.size()) text.resize(got + 16 * 1024);
    const size_t room = text.size() - got;
    DWORD r = 0;
    if (!ReadFile(file.Get(), text.data() + got, static_cast<DWORD>(room < kStep ? room : kStep),
                  &r, nullptr)) {
      return {};
    }
    if (r == 0) break;
    got += r;
  }
  text.resize(got);
  return text;
}

bool CopyFileReplacing(std::string_view source, std::string_view target) {
  return CopyRemovingPart(source, target, FALSE);
}

NewCopyResult CopyFileToNew(std::string_view source, std::string_view target) {
  if (CopyRemovingPart(source, target, TRUE)) return NewCopyResult::Copied;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
    return NewCopyResult::TargetExists;
  }
  return NewCopyResult::Failed;
}

bool RemoveFile(std::string_view name) {
  return DeleteFileW(WideFromUtf8(name).c_str()) != 0;
}

bool MakeWritable(std::string_view name) {
  return SetFileAttributesW(WideFromUtf8(name).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool CreateFolder(std::string_view name) {
  const std::wstring folder = WideFromUtf8(name);
  if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RemoveFolder(std::string_view name) {
  return RemoveDirectoryW(WideFromUtf8(name).c_str()) != 0;
}

bool ChangeDirectory(std::string_view path) {
  return SetCurrentDirectoryW(WideFromUtf8(path).c_str()) != 0;
}

std::string CurrentDirectory() {
  return GrowingQuery(
      [](wchar_t* buffer, DWORD capacity) { return GetCurrentDirectoryW(capacity, buffer); });
}

std::string TemporaryDirectory() {
  return GrowingQuery(
      [](wchar_t* buffer, DWORD capacity) { return GetTempPathW(capacity, buffer); });
}
