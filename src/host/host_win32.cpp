// Host services on Windows, through the wide API. No buffer here has a fixed
// length: a long name goes to the platform whole, for it to accept or refuse.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "host/file_handle.h"
#include "host/host.h"
#include "host/last_error_win32.h"
#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "host/win32.h"

namespace {

// Calls fill(buffer, capacity) for a function that returns the length it
// wrote, or, when the buffer is too short, the capacity it needs (NUL
// included) or the capacity it was given (a name cut short, unterminated).
// One copy of the loop for every query: fill is a plain function.
Text GrowingQuery(DWORD (*fill)(wchar_t* buffer, DWORD capacity)) {
  WideText buffer;
  buffer.resize(MAX_PATH + 1);
  for (;;) {
    const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return Utf8FromWide(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 0x10000) return {};  // beyond the longest name Windows has
    // What the platform asked for; the value may grow again meanwhile.
    buffer.resize(n > buffer.size() ? n : buffer.size() * 2);
  }
}

// A copy cut short (by a full disk, say) can leave the part it wrote under the
// target's name, where it would pass for a whole copy; a target that was not
// there before is removed again. The copy's error is kept for the caller.
bool CopyRemovingPart(std::string_view source, std::string_view target, BOOL failIfExists) {
  const WideText targetName = WideFromUtf8(target);
  const bool existed = GetFileAttributesW(targetName.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (CopyFileW(WideFromUtf8(source).c_str(), targetName.c_str(), failIfExists)) return true;
  const DWORD error = LastError();
  if (!existed && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
    DeleteFileW(targetName.c_str());
  }
  SetLastError(error);
  return false;
}

// A FILETIME as one number of 100-nanosecond ticks.
uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

Text OwnExecutablePath() {
  return GrowingQuery([](wchar_t* buffer, DWORD capacity) {
    return GetModuleFileNameW(nullptr, buffer, capacity);
  });
}

uint32_t OwnProcessId() {
  return GetCurrentProcessId();
}

Text LongPathName(const Text& path) {
  // A short name has a tilde in it; any other path stays as it was given.
  if (path.view().find('~') != std::string_view::npos) {
    const WideText name = WideFromUtf8(path);
    WideText full;
    full.resize(GetLongPathNameW(name.c_str(), nullptr, 0));
    const DWORD n = GetLongPathNameW(name.c_str(), full.data(), static_cast<DWORD>(full.size()));
    if (n != 0 && n < full.size()) return Utf8FromWide(std::wstring_view(full.data(), n));
  }
  return path;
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

Text LoadFileStart(std::string_view name, size_t limit) {
  // Others may read meanwhile; a file somebody holds open for writing is refused.
  FileHandle file(CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return {};
  // Read straight into the text, in large steps: a file may be megabytes
  // long, and the description is read before the window shows.
  Text text;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
    const uint64_t wanted =
        static_cast<uint64_t>(size.QuadPart) < limit ? static_cast<uint64_t>(size.QuadPart) : limit;
    // A text that does not fit in memory is one that cannot be read: nothing
    // is raised for it.
    if (wanted >= SIZE_MAX / 2) return {};
    void* room = std::malloc(static_cast<size_t>(wanted) + 1);
    if (room == nullptr) return {};
    std::free(room);
    text.resize(static_cast<size_t>(wanted));
  }
  // The recorded size is only a hint: read until the end or the limit.
  constexpr size_t kStep = 1024 * 1024;
  size_t got = 0;
  while (got < limit) {
    if (got == text.size()) text.resize(limit - got < 16 * 1024 ? limit : got + 16 * 1024);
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
  return LastErrorIsNameTaken() ? NewCopyResult::TargetExists : NewCopyResult::Failed;
}

bool RemoveFile(std::string_view name) {
  return DeleteFileW(WideFromUtf8(name).c_str()) != 0;
}

bool MakeWritable(std::string_view name) {
  return SetFileAttributesW(WideFromUtf8(name).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool IsHiddenFile(std::string_view name) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// Nothing is needed on Windows: NTFS logs a name's creation and removal in
// its own log, which FlushFileBuffers of the file writes out with it (and a
// folder could not be flushed without an administrator's rights).
bool FlushFolder(std::string_view) {
  return true;
}

NewFolder CreateFolder(std::string_view name) {
  if (CreateDirectoryW(WideFromUtf8(name).c_str(), nullptr)) return NewFolder::Made;
  return LastError() == ERROR_ALREADY_EXISTS ? NewFolder::Taken : NewFolder::Failed;
}

bool RemoveFolder(std::string_view name) {
  return RemoveDirectoryW(WideFromUtf8(name).c_str()) != 0;
}

bool ChangeDirectory(std::string_view path) {
  return SetCurrentDirectoryW(WideFromUtf8(path).c_str()) != 0;
}

Text CurrentDirectory() {
  return GrowingQuery(
      [](wchar_t* buffer, DWORD capacity) { return GetCurrentDirectoryW(capacity, buffer); });
}

Text TemporaryDirectory() {
  return GrowingQuery(
      [](wchar_t* buffer, DWORD capacity) { return GetTempPathW(capacity, buffer); });
}

FileHandle CreateHeldFile(std::string_view name) {
  // Without FILE_SHARE_DELETE nobody can delete it while the handle is open.
  return FileHandle(CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle TakeHeldFile(std::string_view name) {
  // Delete access, which the holder shares with nobody: granted only once
  // the holder is gone, and then shared with nobody in turn.
  return FileHandle(CreateFileW(WideFromUtf8(name).c_str(), DELETE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool VisitFolder(std::string_view folder, std::string_view prefix,
                 bool (*visit)(const FolderEntry& entry, void* context), void* context) {
  WIN32_FIND_DATAW found;
  const FindHandle search(
      FindFirstFileW(WideFromUtf8(Joined(folder, prefix, "*")).c_str(), &found));
  if (!search.IsValid()) return LastError() == ERROR_FILE_NOT_FOUND;
  do {
    const wchar_t* const name = found.cFileName;
    if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
    // The pattern matches without regard to case, as Windows compares names.
    FolderEntry entry{Utf8FromWide(name), EntryKind::File, Ticks(found.ftLastWriteTime)};
    const DWORD attributes = found.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) entry.Kind = EntryKind::Folder;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) entry.Kind = EntryKind::Other;
    if (!visit(entry, context)) break;
  } while (FindNextFileW(search.Get(), &found));
  return true;
}

uint64_t TimeSecondsAgo(uint32_t seconds) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Ticks(now) - uint64_t{seconds} * 10000000;
}
