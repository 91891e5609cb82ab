// The program's one error class, and the texts of I/O failures.
#pragma once

#include <cstdint>

#include "base/text.h"

enum class ExceptionKind : uint8_t {
  IoFailure,
  OutOfMemory,
  InvalidPointer,
  DivisionByZero,
  RangeCheck,
  IntegerOverflow,
  InvalidFloatOperation,
  FloatDivisionByZero,
  FloatOverflow,
  FloatUnderflow,
  InvalidCast,
  AccessViolation,
  PrivilegedInstruction,
  ControlBreak,
  StackOverflow,
  Variant,
  AssertionFailed,
  ExternalException,
  InterfaceNotSupported,
  SafecallException,
};

// Raised by value and caught by reference; never derived from.
struct Exception {
  ExceptionKind Kind;
  int32_t Code;            // the IoCode for an I/O failure, otherwise 0
  Text Message;            // second line of the error report
  uintptr_t CodePosition;  // address of the failing step in the program's code
};

// A POSIX back end's errno without a Windows counterpart, carried as
// itself behind the bit that Windows leaves to applications' own codes:
// no Windows code has it, so EIO (5) never reads as "File access denied".
inline constexpr int32_t kIoPosixError = 0x20000000;
constexpr int32_t PosixIoCode(int error) {
  return kIoPosixError | error;
}

// "File not found" and the other rows of the I/O text table, or "I/O error N";
// a POSIX error as the C library tells it ("Input/output error").
Text IoErrorText(int32_t code);

// A failed file operation: an Exception of kind IoFailure carrying its IoCode.
Exception FileIoError(int32_t ioCode, uintptr_t codePosition);

// Raising never returns to the step that failed. What it does is bound at
// link time: the program reports the error and ends (app/raise_report.cpp);
// the tests and mkpatch throw it, to be caught by reference.
[[noreturn]] void RaiseError(const Exception& error);
// Raises FileIoError(ioCode, codePosition).
[[noreturn]] void RaiseFileIoError(int32_t ioCode, uintptr_t codePosition);
// Raises "Out of memory": a request for more memory than there is.
[[noreturn]] void RaiseOutOfMemory(uintptr_t codePosition);
// Raises "Range check error": an index or a length beyond what is there.
[[noreturn]] void RaiseRangeCheck(uintptr_t codePosition);

// The address the calling function returns to: the code position of a step
// that fails inside a small wrapper is its caller's call site.
#define TESSELK_CALLER_POSITION() \
  (reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0))))
