#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/file_handle.h"
#include "host/wide_text.h"
#include "host/win32.h"
#include "mkpatch/platform/file_platform.h"

namespace mkpatch {

BulkRoom::BulkRoom(size_t size) : data_(new char[size == 0 ? 1 : size]) {}

BulkRoom::~BulkRoom() {
  delete[] data_;
}
namespace {

std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return "Windows error " + std::to_string(error);
  return Utf8FromWide(message);
}

// The file's volume and index, which name it whatever path leads to it.
bool FileIdentity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
  const FileHandle file(CreateFileW(WideFromUtf8(name).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsValid()) return false;
  return GetFileInformationByHandle(file.Get(), &info) != FALSE;
}

}  // namespace

namespace {

// CON, NUL, COM1 and the like name a device in every folder and with any
// extension ("nul.txt"); trailing dots and spaces do not count.
bool IsReservedDeviceName(const std::string& name) {
  const size_t at = name.find_last_of(":\\/");
  std::string part = at == std::string::npos ? name : name.substr(at + 1);
  part = part.substr(0, part.find('.'));
  while (!part.empty() && part.back() == ' ') part.pop_back();
  for (char& c : part) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (part == device) return true;
  }
  return part.size() == 4 && (part.compare(0, 3, "COM") == 0 || part.compare(0, 3, "LPT") == 0) &&
         part[3] >= '1' && part[3] <= '9';
}

NodeKind KindOfHandle(HANDLE handle, DWORD attributes) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return attributes & FILE_ATTRIBUTE_DIRECTORY ? NodeKind::Folder : NodeKind::File;
    case FILE_TYPE_CHAR:
      return NodeKind::CharacterDevice;
    case FILE_TYPE_PIPE:
      return NodeKind::Pipe;
    default:
      return NodeKind::Other;
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

NodeKind KindOf(const std::string& name, std::string& why) {
  if (IsReservedDeviceName(name)) return NodeKind::CharacterDevice;
  const std::wstring wide = WideFromUtf8(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return NodeKind::Folder;
  }
  // A handle without read or write access tells a file from a device or a
  // pipe and reads nothing.
  const FileHandle handle(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.IsValid()) {
    const DWORD error = GetLastError();
    if (attributes != INVALID_FILE_ATTRIBUTES) return NodeKind::File;
    why = SystemErrorText(error);
    return NodeKind::None;
  }
  return KindOfHandle(handle.Get(), attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes);
}

std::FILE* OpenRegularForReading(const std::string& name, NodeKind& kind, uint64_t& size,
                                 std::string& why) {
  std::string ignored;
  if (IsReservedDeviceName(name)) {
    kind = NodeKind::CharacterDevice;
    return nullptr;
  }
  FileHandle handle(CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsValid()) {
    why = SystemErrorText(GetLastError());
    kind = KindOf(name, ignored);  // a folder cannot be opened this way
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER length;
  kind = KindOfHandle(handle.Get(), 0);
  if (kind == NodeKind::File && GetFileInformationByHandle(handle.Get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    kind = NodeKind::Folder;
  }
  if (kind != NodeKind::File) return nullptr;
  if (!GetFileSizeEx(handle.Get(), &length)) {
    why = SystemErrorText(GetLastError());
    kind = NodeKind::None;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    why = std::strerror(errno);
    kind = NodeKind::None;
    return nullptr;
  }
  handle.Release();  // the descriptor owns it now
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) {
    why = std::strerror(errno);
    kind = NodeKind::None;
    _close(fd);
    return nullptr;
  }
  size = static_cast<uint64_t>(length.QuadPart);
  return file;
}

std::FILE* CreateNewFile(const std::string& name, std::string& why) {
  const std::wstring wide = WideFromUtf8(name);
  // Shared for deletion, so that an interrupt can remove it while it is open.
  FileHandle handle(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsValid()) {
    const DWORD error = GetLastError();
    why = SystemErrorText(error);
    errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : EIO;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    why = std::strerror(errno);
    handle.Reset();
    DeleteFileW(wide.c_str());
    return nullptr;
  }
  handle.Release();  // the descriptor owns it now
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    why = std::strerror(errno);
    _close(fd);
    _wremove(wide.c_str());
  }
  return file;
}

bool FlushToDisk(std::FILE* file, std::string& why) {
  if (std::fflush(file) != 0 || _commit(_fileno(file)) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

bool RenameReplacing(const std::string& source, const std::string& target, std::string& why) {
  if (!MoveFileExW(WideFromUtf8(source).c_str(), WideFromUtf8(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    why = SystemErrorText(GetLastError());
    return false;
  }
  return true;
}

bool RemoveNamedFile(const std::string& name) {
  return DeleteFileW(WideFromUtf8(name).c_str()) != 0;
}

bool IsRegularFile(const std::string& name) {
  std::string why;
  return KindOf(name, why) == NodeKind::File;
}

bool IsRunningProcess(uint32_t process) {
  const HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, process);
  // A process of another user's that we may not open is one that runs.
  if (handle == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  CloseHandle(handle);
  return running;
}

namespace {

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

size_t LastDelimiter(const std::string& name) {
  return name.find_last_of(":\\/");
}

// The folder a new file of this name would be made in ("C:" is the current
// folder of drive C), and its name there.
std::string FolderOf(const std::string& name) {
  const size_t at = LastDelimiter(name);
  if (at == std::string::npos) return ".";
  if (name[at] == ':') return name.substr(0, at + 1) + ".";
  return name.substr(0, at + 1);
}

// In capitals, as the file system compares names (CompareStringOrdinal is
// not there before Vista).
std::wstring ComparedLastPart(const std::string& name) {
  std::wstring part = WideFromUtf8(LastNamePart(name));
  if (!part.empty()) CharUpperBuffW(part.data(), static_cast<DWORD>(part.size()));
  return part;
}

}  // namespace

std::string LastNamePart(const std::string& name) {
  const size_t at = LastDelimiter(name);
  return at == std::string::npos ? name : name.substr(at + 1);
}

// "C:fix.exe" is made in the current folder of drive C, spelled "C:"; a
// root keeps its backslash ("C:\\", "\\").
std::string SpelledFolder(const std::string& name) {
  const size_t at = LastDelimiter(name);
  if (at == std::string::npos) return "";
  if (name[at] == ':' || at == 0 || (at == 2 && name[1] == ':')) return name.substr(0, at + 1);
  return name.substr(0, at);
}

std::string NameInFolder(const std::string& folder, const std::string& file) {
  if (!folder.empty() && LastDelimiter(folder) == folder.size() - 1) return folder + file;
  // The separator the name itself uses.
  return folder + (folder.find('/') != std::string::npos ? "/" : "\\") + file;
}

bool IsSameFile(const std::string& first, const std::string& second) {
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  const bool firstExists = FileIdentity(first, a);
  const bool secondExists = FileIdentity(second, b);
  if (firstExists || secondExists) return firstExists && secondExists && SameIdentity(a, b);
  return ComparedLastPart(first) == ComparedLastPart(second) && FileIdentity(FolderOf(first), a) &&
         FileIdentity(FolderOf(second), b) && SameIdentity(a, b);
}

}  // namespace mkpatch
