// A handle onto one existing file, opened for reading and writing (or for
// reading only) and addressed in bytes. Every failed operation raises FileIoError.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/way_out.h"
#include "host/file_handle.h"

// IoCode values of our own; every other code is the platform's error number
// in the Windows numbering.
enum IoCode : int32_t {
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoTooManyOpenFiles = 4,
  kIoAccessDenied = 5,
  kIoSharingViolation = 32,
  kIoFileExists = 80,
  kIoEndOfFile = 100,
  kIoDiskFull = 101,
  kIoNotBound = 102,
  kIoNotOpen = 103,
};

// The largest position a file is addressed at: a read or scan stops there,
// and a larger file is none the program handles (see ByteFile::SeekTo).
inline constexpr uint64_t kLargestPosition = 0x7FFFFFFF;

// No single read or write asks the platform for more: larger ones fail on
// some network file systems.
inline constexpr uint32_t kLargestTransfer = 4 * 1024 * 1024;

// The piece in which a file is read or copied through: large enough that the
// platform's cost per call vanishes, small enough that a file of any size is
// never held whole.
inline constexpr uint32_t kFilePiece = 1024 * 1024;
static_assert(kFilePiece <= kLargestTransfer, "a piece is one call");

// What a created file is to the user: an ordinary file, or one of ours that
// the file manager does not show (where the platform has such an attribute).
enum class NewFileKind { Plain, Hidden };

class ByteFile {
 public:
  ByteFile();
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
  // For reading and writing while nobody else may write it (others may go on
  // reading it); a file that another holder has open for writing is refused
  // as held (kIoSharingViolation). On POSIX, without share modes, only
  // another sole writer or creator keeps it so, by an advisory lock.
  void OpenAsSoleWriter();
  // Creates the bound name, which must not exist yet (kIoFileExists), for
  // reading and writing; others may read it meanwhile, nobody may write it.
  void CreateNew(NewFileKind kind);
  // The ways to open: as OpenExisting, OpenForReading, OpenAsSoleWriter and
  // CreateNew (plain or hidden) open.
  enum class OpenMode { ReadWrite, Read, SoleWriter, CreateNew, CreateNewHidden };
  // Opens the bound name so, reporting a failure as its IoCode instead of
  // raising it; 0 when the file is open.
  int32_t TryOpen(OpenMode mode);

  // A position beyond the end is no error.
  void SeekTo(uint64_t position);
  // Exactly n bytes or kIoEndOfFile.
  void ReadExact(void* destination, uint32_t n);
  // Up to n bytes; returns how many came. The end of the file is no error.
  uint32_t ReadCounted(void* destination, uint32_t n);
  // Exactly n bytes or kIoDiskFull; writing past the end extends the file
  // with zero bytes in the gap. The bytes reach the platform before it returns.
  void WriteExact(const void* source, uint32_t n);
  void CloseByteFile();
  // Puts everything written so far on the disk itself before it returns.
  void Flush();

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

  // Closes an open file, reporting nothing: for the way out.
  void CloseQuietly() noexcept { file_.Reset(); }

  bool IsOpen() const { return file_.IsValid(); }
  // The platform's handle, for the host's own services.
  FileHandle::Handle RawHandle() const { return file_.Get(); }
  const Text& BoundName() const { return name_; }

 private:
  void OpenWith(OpenMode mode, uintptr_t caller);

  Text name_;
  bool bound_ = false;
  FileHandle file_;
};

#ifndef TESSELK_COUNTS_OURS
inline ByteFile::ByteFile() = default;
inline ByteFile::~ByteFile() = default;
#else
// Test builds and the tools only (the program has no such list): every
// ByteFile that lives, so that the tests' way out can tell which are still
// open after the way-out list has run.
std::vector<const ByteFile*> LivingByteFiles();
#endif

// Closes the file on the way out of a raised error, while this lives.
class CloseOnWayOut {
 public:
  explicit CloseOnWayOut(ByteFile& file) : step_(&Close, &file) { step_.Arm(); }

 private:
  static void Close(void* file);

  WayOutStep step_;
};

// Reads the open file from position to its end (or kLargestPosition) into
// bytes, replacing what they held. Raises as ReadCounted does.
void ReadToEnd(ByteFile& file, uint64_t position, ByteList& bytes);
// The same for the tools, which keep the standard vector.
void ReadToEnd(ByteFile& file, uint64_t position, std::vector<uint8_t>& bytes);
