#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "base/exception.h"

namespace {

TEST(IoErrorText, TableRowsAndNumberedText) {
  struct Case {
    int32_t code;
    const char* text;
  };
  constexpr Case kCases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "End of file"},
      {101, "Disk full"},
      {0, "I/O error 0"},
      {32, "I/O error 32"},
      {102, "I/O error 102"},
      {103, "I/O error 103"},
      {112, "I/O error 112"},
      {-5, "I/O error -5"},
      {std::numeric_limits<int32_t>::min(), "I/O error -2147483648"},
  };
  for (const Case& c : kCases) EXPECT_EQ(IoErrorText(c.code), c.text) << c.code;
}

TEST(FileIoError, CarriesKindCodeTextAndPosition) {
  const Exception error = FileIoError(5, 0x401234);
  EXPECT_EQ(error.Kind, ExceptionKind::IoFailure);
  EXPECT_EQ(error.Code, 5);
  EXPECT_EQ(error.Message, "File access denied");
  EXPECT_EQ(error.CodePosition, 0x401234u);

  EXPECT_EQ(FileIoError(32, 1).Message, "I/O error 32");
}

#ifndef _WIN32
// An errno that Windows has no code for is told as itself: EIO and errno 5's
// Windows namesake ("File access denied") never meet.
TEST(IoErrorText, APosixErrorIsToldAsThePosixError) {
  for (const int error : {EIO, EPIPE, EINTR, ENETDOWN, EFBIG}) {
    EXPECT_EQ(IoErrorText(PosixIoCode(error)), std::strerror(error)) << error;
    EXPECT_NE(PosixIoCode(error), error);
  }
  EXPECT_EQ(FileIoError(PosixIoCode(EIO), 1).Message, "Input/output error");
}
#endif

}  // namespace
