#include "base/exception.h"

#include <iterator>
#ifndef _WIN32
#include <cstring>
#endif

#include "base/text.h"

namespace {

// The texts of the rows, one after the other, each ended by its NUL.
constexpr char kIoTexts[] =
    "File not found\0Invalid filename\0Too many open files\0File access denied\0End of file\0"
    "Disk full";

consteval uint8_t IoText(int n) {
  return PackedTextAt(kIoTexts, n);
}

// A code and where its text starts in kIoTexts: no pointer for the loader
// to relocate.
struct IoRow {
  uint8_t Code;
  uint8_t Text;
};

constexpr IoRow kIoRows[] = {
    {2, IoText(0)}, {3, IoText(1)},   {4, IoText(2)},
    {5, IoText(3)}, {100, IoText(4)}, {101, IoText(5)},
};

}  // namespace

Text IoErrorText(int32_t code) {
#ifndef _WIN32
  if ((code & ~0xFFFF) == kIoPosixError) return std::strerror(code & 0xFFFF);
#endif
  for (const IoRow& row : kIoRows) {
    if (row.Code == code) return kIoTexts + row.Text;
  }
  return Joined("I/O error ", DecimalText(code));
}

Exception FileIoError(int32_t ioCode, uintptr_t codePosition) {
  return Exception{ExceptionKind::IoFailure, ioCode, IoErrorText(ioCode), codePosition};
}

void RaiseFileIoError(int32_t ioCode, uintptr_t codePosition) {
  RaiseError(FileIoError(ioCode, codePosition));
}

void RaiseOutOfMemory(uintptr_t codePosition) {
  // The literal itself: there may be no memory left for a copy.
  RaiseError(
      Exception{ExceptionKind::OutOfMemory, 0, Text::Literal("Out of memory"), codePosition});
}

void RaiseRangeCheck(uintptr_t codePosition) {
  RaiseError(
      Exception{ExceptionKind::RangeCheck, 0, Text::Literal("Range check error"), codePosition});
}
