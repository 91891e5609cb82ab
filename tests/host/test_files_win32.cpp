/*
 * Implements the test file helpers with wide Win32 calls. Names arrive as UTF-8 and are converted
 * just before each call, and FolderEntries converts found names back, so RemoveTree can join them
 * to the parent's path and call itself. UnsharedHold ties an exclusive handle to an object's
 * lifetime.
 */
#include <string>

#include "host/wide_text.h"
#include "host/win32.h"
#include "test_files.h"

const char kSeparator = '\\';

bool MakeFolder(const std::string& name) {
  return CreateDirectoryW(WideFromUtf8(name).c_str(), nullptr) != 0;
}

void RemoveTree(const std::string& name) {
  const std::wstring wide = WideFromUtf8(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // DeleteFileW refuses a read-only file, so the attribute is cleared first; the folder test below
  // uses the attributes read earlier.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    for (const std::string& child : FolderEntries(name)) RemoveTree(name + "\\" + child);
    RemoveDirectoryW(wide.c_str());
  } else {
    DeleteFileW(wide.c_str());
  }
}

bool WriteBytes(const std::string& name, std::string_view bytes) {
  const HANDLE file = CreateFileW(WideFromUtf8(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A call that succeeds but stores fewer bytes also counts as a failure.
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  return CloseHandle(file) && ok;
}

std::optional<std::string> ReadBytes(const std::string& name) {
  const HANDLE file =
      CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  DWORD r = 0;
  bool ok;
  while ((ok = ReadFile(file, chunk, sizeof chunk, &r, nullptr)) && r > 0) bytes.append(chunk, r);
  CloseHandle(file);
  // A successful read of 0 bytes is the end of the file; a failed read discards what was gathered.
  if (!ok) return std::nullopt;
  return bytes;
}

bool MarkReadOnly(const std::string& name) {
  return SetFileAttributesW(WideFromUtf8(name).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}

uint64_t AllocatedSize(const std::string& name) {
  DWORD high = 0;
  const DWORD low = GetCompressedFileSizeW(WideFromUtf8(name).c_str(), &high);
  // 0xFFFFFFFF can also be the low half of a real size, so only the last error tells failure
  // apart. With high 1 and low 0 the result is 4294967296.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
  return (static_cast<uint64_t>(high) << 32) | low;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(WideFromUtf8(folder + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled in the first entry, so it is handled before asking for the
  // next.
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8FromWide(name));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

unsigned long ProcessNumber() {
  return GetCurrentProcessId();
}

UnsharedHold::UnsharedHold(const std::string& name)
    : handle_(CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

UnsharedHold::~UnsharedHold() {
  if (held()) CloseHandle(handle_);
}

bool UnsharedHold::held() const {
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; the destructor relies on this
  // test to close only a handle that was opened.
  return handle_ != INVALID_HANDLE_VALUE;
}
