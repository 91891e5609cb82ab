// ByteFile on Windows: the IoCode of a refusal is the last error as it stands,
// except that a full disk is always "Disk full".
#include <cstdint>

#include "base/exception.h"
#include "host/byte_file.h"
#include "host/last_error_win32.h"
#include "host/wide_text.h"
#include "host/win32.h"

namespace {

// Wine reports a write that crosses the free space as short and the next one
// as ERROR_DISK_FULL; a full volume may also answer ERROR_HANDLE_DISK_FULL.
int32_t WriteFailureCode(DWORD error) {
  // Only these two are renumbered, to 101; a sharing violation, say, passes through as 32, which
  // is already kIoSharingViolation.
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return kIoDiskFull;
  return static_cast<int32_t>(error);
}

DWORD Piece(uint32_t left) {
  return left < kLargestTransfer ? left : kLargestTransfer;
}

// Reads until n bytes have come or the end is reached; returns 0 or the error.
DWORD ReadUpTo(HANDLE file, void* destination, uint32_t n, uint32_t& got) {
  got = 0;
  char* const bytes = static_cast<char*>(destination);
  while (got < n) {
    DWORD r = 0;
    if (!ReadFile(file, bytes + got, Piece(n - got), &r, nullptr)) return LastError();
    if (r == 0) break;
    got += r;
  }
  return 0;
}

bool MoveTo(HANDLE file, uint64_t position) {
  LARGE_INTEGER distance;
  // A position above the signed 64-bit range turns negative here, and SetFilePointerEx refuses it.
  distance.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) != 0;
}

// Writes zero bytes from begin up to end; returns NO_ERROR or the error, a
// short write being a full disk.
DWORD WriteZeros(HANDLE file, uint64_t begin, uint64_t end) {
  // Not const: a const array would be stored in the executable, this one is not.
  static char kZeros[64 * 1024];
  if (!MoveTo(file, begin)) return LastError();
  while (begin < end) {
    const DWORD n = end - begin < sizeof kZeros ? static_cast<DWORD>(end - begin) : sizeof kZeros;
    DWORD written = 0;
    if (!WriteFile(file, kZeros, n, &written, nullptr)) return LastError();
    if (written < n) return ERROR_DISK_FULL;
    begin += n;
  }
  return NO_ERROR;
}

}  // namespace

bool FileHandleTraits::Close(Handle handle) noexcept {
  return CloseHandle(handle) != 0;
}

void ByteFile::OpenWith(OpenMode mode, uintptr_t caller) {
  // The public openers take the caller's position themselves and pass it in, so that the error
  // carries theirs and not one from in here.
  const int32_t code = TryOpen(mode);
  if (code != 0) RaiseFileIoError(code, caller);
}

int32_t ByteFile::TryOpen(OpenMode mode) {
  file_.Reset();
  if (!bound_) return kIoNotBound;
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ;
  DWORD disposition = OPEN_EXISTING;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  switch (mode) {
    case OpenMode::ReadWrite:
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    case OpenMode::Read:
      access = GENERIC_READ;
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    case OpenMode::SoleWriter:
      break;
    case OpenMode::CreateNew:
      disposition = CREATE_NEW;
      break;
    case OpenMode::CreateNewHidden:
      disposition = CREATE_NEW;
      attributes = FILE_ATTRIBUTE_HIDDEN;
      break;
  }
  const HANDLE file = CreateFileW(WideFromUtf8(name_).c_str(), access, share, nullptr, disposition,
                                  attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int32_t>(LastError());
  file_.Reset(file);
  return 0;
}

__attribute__((noinline)) void ByteFile::OpenExisting() {
  OpenWith(OpenMode::ReadWrite, TESSELK_CALLER_POSITION());
}

__attribute__((noinline)) void ByteFile::OpenForReading() {
  OpenWith(OpenMode::Read, TESSELK_CALLER_POSITION());
}

__attribute__((noinline)) void ByteFile::OpenAsSoleWriter() {
  OpenWith(OpenMode::SoleWriter, TESSELK_CALLER_POSITION());
}

__attribute__((noinline)) void ByteFile::CreateNew(NewFileKind kind) {
  OpenWith(kind == NewFileKind::Hidden ? OpenMode::CreateNewHidden : OpenMode::CreateNew,
           TESSELK_CALLER_POSITION());
}

__attribute__((noinline)) void ByteFile::SeekTo(uint64_t position) {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  if (!MoveTo(file_.Get(), position)) {
    const DWORD error = LastError();
    RaiseFileIoError(static_cast<int32_t>(error), TESSELK_CALLER_POSITION());
  }
}

__attribute__((noinline)) void ByteFile::ReadExact(void* destination, uint32_t n) {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  uint32_t got;
  const DWORD error = ReadUpTo(file_.Get(), destination, n, got);
  if (error != 0) RaiseFileIoError(static_cast<int32_t>(error), TESSELK_CALLER_POSITION());
  // The bytes that did come are already in destination and the position has moved past them;
  // nothing is rolled back.
  if (got < n) RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
}

__attribute__((noinline)) uint32_t ByteFile::ReadCounted(void* destination, uint32_t n) {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  uint32_t got;
  const DWORD error = ReadUpTo(file_.Get(), destination, n, got);
  if (error != 0) RaiseFileIoError(static_cast<int32_t>(error), TESSELK_CALLER_POSITION());
  return got;
}

__attribute__((noinline)) void ByteFile::WriteExact(const void* source, uint32_t n) {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  const char* bytes = static_cast<const char*>(source);
  while (n > 0) {
    const DWORD piece = Piece(n);
    DWORD written = 0;
    if (!WriteFile(file_.Get(), bytes, piece, &written, nullptr)) {
      const DWORD error = LastError();
      RaiseFileIoError(WriteFailureCode(error), TESSELK_CALLER_POSITION());
    }
    if (written < piece) RaiseFileIoError(kIoDiskFull, TESSELK_CALLER_POSITION());
    bytes += piece;
    n -= piece;
  }
}

__attribute__((noinline)) void ByteFile::Flush() {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  if (!FlushFileBuffers(file_.Get())) {
    const DWORD error = LastError();
    RaiseFileIoError(WriteFailureCode(error), TESSELK_CALLER_POSITION());
  }
}

__attribute__((noinline)) void ByteFile::CloseByteFile() {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  if (!file_.Close()) {
    const DWORD error = LastError();
    RaiseFileIoError(WriteFailureCode(error), TESSELK_CALLER_POSITION());
  }
}

__attribute__((noinline)) uint64_t ByteFile::FileSize() {
  if (!IsOpen()) RaiseFileIoError(kIoNotOpen, TESSELK_CALLER_POSITION());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_.Get(), &size)) {
    const DWORD error = LastError();
    RaiseFileIoError(static_cast<int32_t>(error), TESSELK_CALLER_POSITION());
  }
  return static_cast<uint64_t>(size.QuadPart);
}

__attribute__((noinline)) void ByteFile::SetFileSize(uint64_t size) {
  const int32_t code = TrySetFileSize(size);
  if (code != 0) RaiseFileIoError(code, TESSELK_CALLER_POSITION());
}

int32_t ByteFile::TrySetFileSize(uint64_t size) {
  if (!IsOpen()) return kIoNotOpen;
  const HANDLE file = file_.Get();
  LARGE_INTEGER original;
  LARGE_INTEGER position;
  const LARGE_INTEGER none{};
  if (!GetFileSizeEx(file, &original) || !SetFilePointerEx(file, none, &position, FILE_CURRENT)) {
    return static_cast<int32_t>(LastError());
  }
  const uint64_t oldSize = static_cast<uint64_t>(original.QuadPart);
  DWORD error = NO_ERROR;
  if (!MoveTo(file, size) || !SetEndOfFile(file)) error = LastError();
  // Windows allocates a grown file's space in SetEndOfFile; Wine leaves a
  // sparse gap, so the gap is written with zeros to take the space for sure.
  if (error == NO_ERROR && size > oldSize) error = WriteZeros(file, oldSize, size);
  if (error != NO_ERROR) {
    // When the old length cannot be put back, that is what the caller must learn.
    DWORD restoreError = NO_ERROR;
    if (!MoveTo(file, oldSize) || !SetEndOfFile(file)) restoreError = LastError();
    MoveTo(file, static_cast<uint64_t>(position.QuadPart));
    if (restoreError != NO_ERROR) return static_cast<int32_t>(restoreError);
    return WriteFailureCode(error);
  }
  if (!MoveTo(file, static_cast<uint64_t>(position.QuadPart))) {
    return static_cast<int32_t>(LastError());
  }
  return 0;
}
