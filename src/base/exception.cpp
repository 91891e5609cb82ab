#include "base/exception.h"

#include <iterator>
#ifndef _WIN32
#include <cstring>
#endif

#include "base/text.h"

namespace {

// The text inside the row: no pointer for the loader to relocate.
struct TErrorRec {
  int32_t Code;
  char Text[20];
};

constexpr TErrorRec kIoTexts[] = {
    {2, "File not found"},     {3, "Invalid filename"}, {4, "Too many open files"},
    {5, "File access denied"}, {100, "End of file"},    {101, "Disk full"},
};

}  // namespace

Text IoErrorText(int32_t code) {
#ifndef _WIN32
  if ((code & ~0xFFFF) == kIoPosixError) return std::strerror(code & 0xFFFF);
#endif
  for (const TErrorRec& row : kIoTexts) {
    if (row.Code == code) return row.Text;
  }
  return Joined({"I/O error ", DecimalText(code)});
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
