// A handle onto one existing file, opened for reading and writing (or for
// reading only) and addressed in bytes. Every failed operation raises FileIoError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/file_handle.h"

// IoCode values of our own; every other code is the platform's error number
// in the Windows numbering.
enum IoCode : int32_t {
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoTooManyOpenFiles = 4,
  kIoAccessDenied = 5,
  kIoSharingViolation = 32,
  kIoEndOfFile = 100,
  kIoDiskFull = 101,
  kIoNotBound = 102,
  kIoNotOpen = 103,
};

// The largest position a file is addressed at: a read or scan stops there,
// and a larger file is none the program handles (see ByteFile::SeekTo).
inline constexpr uint64_t kLargestPosition = 0x7FFFFFFF;

class ByteFile {
 public:
  ByteFile() = default;
  ~ByteFile();  // closes an open file, never throws
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  // The moved-from file is left closed and without a name.
  ByteFile(ByteFile&& other) noexcept;
  ByteFile& operator=(ByteFile&& other) noexcept;

  // Stores the name (UTF-8); no file access. Leaves the file closed: an open
  // file is closed quietly first.
  void BindName(std::string_view name);
  // Opens the bound name, which must exist, for reading and writing, shared
  // with other readers and writers. Position 0.
  void OpenExisting();
  // The same for reading only; every write to it fails.
  void OpenForReading();
  // A position beyond the end is no error.
  void SeekTo(uint32_t position);
  // Exactly n bytes or kIoEndOfFile.
  void ReadExact(void* destination, uint32_t n);
  // Up to n bytes; returns how many came. The end of the file is no error.
  uint32_t ReadCounted(void* destination, uint32_t n);
  // Exactly n bytes or kIoDiskFull; writing past the end extends the file
  // with zero bytes in the gap. The bytes reach the platform before it returns.
  void WriteExact(const void* source, uint32_t n);
  void CloseByteFile();

  // Size of the open file in bytes.
  uint64_t FileSize();
  // Sets the length of the open file, reserving the space when it grows, so
  // that a full disk fails here rather than in a later write (kIoDiskFull).
  // The position stays. On failure the file keeps its old length; when that
  // cannot be put back, the failure to do so is what is thrown.
  void SetFileSize(uint64_t size);
  // The same, with the IoCode of a failure as its result instead (0 when
  // the length was set).
  int32_t TrySetFileSize(uint64_t size);

  bool IsOpen() const { return file_.IsValid(); }
  const std::string& BoundName() const { return name_; }

 private:
  // Opens the bound name with the platform's access bits; a failure is
  // raised at caller.
  void OpenWith(uint32_t access, uintptr_t caller);

  std::string name_;
  bool bound_ = false;
  FileHandle file_;
};
