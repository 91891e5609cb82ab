#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/file_handle.h"
#include "host/wide_text.h"
#include "host/win32.h"
#include "mkpatch/file_platform.h"

namespace mkpatch {
namespace {

// The system allocates the buffer and stores its address in text, hence the cast. On failure text
// stays null and length 0, the message comes out empty, and the number is reported instead.
std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", length);
  LocalFree(text);
  // System messages end in a full stop and a line break; without them the text fits inside a
  // longer message: "Access is denied.\r\n" becomes "Access is denied".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return "Windows error " + std::to_string(error);
  return Utf8FromWide(message);
}

// The file's volume and index, which name it whatever path leads to it.
bool FileIdentity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
  // No access rights are asked for, since only the identity is wanted. FILE_FLAG_BACKUP_SEMANTICS
  // is what lets a folder be opened, which IsSameFile needs for the results of FolderOf.
  const FileHandle file(CreateFileW(WideFromUtf8(name).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsValid()) return false;
  return GetFileInformationByHandle(file.Get(), &info) != FALSE;
}

}  // namespace

std::FILE* OpenForReading(const std::string& name, std::string& why) {
  std::FILE* file = _wfopen(WideFromUtf8(name).c_str(), L"rb");
  if (file == nullptr) why = std::strerror(errno);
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
    // Gives callers an errno as the POSIX open does: EEXIST for a name already taken, EIO for
    // every other cause. It is set last, so that making the message cannot overwrite it.
    errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : EIO;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    why = std::strerror(errno);
    // Closed before the deletion, since a deleted file keeps its name until its last handle is
    // closed. CREATE_NEW ensures that the file was made here.
    handle.Reset();
    DeleteFileW(wide.c_str());
    return nullptr;
  }
  handle.Release();  // the descriptor owns it now
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    why = std::strerror(errno);
    _close(fd);
    // The new file goes again, and the null stream is returned below as the failure.
    _wremove(wide.c_str());
  }
  return file;
}

bool FlushToDisk(std::FILE* file, std::string& why) {
  // The order matters: fflush hands the stream's buffer to the system, and only then can _commit
  // force it to the disk.
  if (std::fflush(file) != 0 || _commit(_fileno(file)) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

bool RenameReplacing(const std::string& source, const std::string& target, std::string& why) {
  // Write-through returns only once the move is on the disk. Without MOVEFILE_COPY_ALLOWED a move
  // to another volume fails, so both names must be on the same one.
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
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  // The file index is one 64-bit number in two halves and is unique only within its volume, so all
  // three fields must agree.
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

size_t LastDelimiter(const std::string& name) {
  return name.find_last_of(":\\/");
}

// The folder a new file of this name would be made in ("C:" is the current
// folder of drive C), and its name there.
std::string FolderOf(const std::string& name) {
  // "fix.exe" gives ".", "C:fix.exe" gives "C:." and "C:\\a\\fix.exe" gives "C:\\a\\".
  const size_t at = LastDelimiter(name);
  if (at == std::string::npos) return ".";
  if (name[at] == ':') return name.substr(0, at + 1) + ".";
  return name.substr(0, at + 1);
}

// In capitals, as the file system compares names (CompareStringOrdinal is
// not there before Vista).
std::wstring LastPart(const std::string& name) {
  const size_t at = LastDelimiter(name);
  std::wstring part = WideFromUtf8(at == std::string::npos ? name : name.substr(at + 1));
  if (!part.empty()) CharUpperBuffW(part.data(), static_cast<DWORD>(part.size()));
  return part;
}

}  // namespace

bool IsSameFile(const std::string& first, const std::string& second) {
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  const bool firstExists = FileIdentity(first, a);
  const bool secondExists = FileIdentity(second, b);
  if (firstExists || secondExists) return firstExists && secondExists && SameIdentity(a, b);
  return LastPart(first) == LastPart(second) && FileIdentity(FolderOf(first), a) &&
         FileIdentity(FolderOf(second), b) && SameIdentity(a, b);
}

}  // namespace mkpatch
