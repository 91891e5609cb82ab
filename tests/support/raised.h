// What a step raised, for tests that check a failure's fields.
#pragma once

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "base/exception.h"

template <typename Step>
std::optional<Exception> Raised(Step&& step) {
  try {
    step();
  } catch (const Exception& error) {
    return error;
  }
  return std::nullopt;
}

// The IoCode of the FileIoError that a step raised, or -1 when it raised none.
template <typename Step>
int32_t IoCodeRaisedBy(Step&& step) {
  const std::optional<Exception> error = Raised(step);
  if (!error) return -1;
  EXPECT_EQ(error->Kind, ExceptionKind::IoFailure);
  return error->Code;
}
