// What a step raised, for tests that check a failure's fields.
#pragma once

#include <optional>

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

// The IoCode a step raised, or -1 when it raised nothing.
template <typename Step>
int32_t CodeRaised(Step&& step) {
  const std::optional<Exception> error = Raised(step);
  return error ? error->Code : -1;
}
