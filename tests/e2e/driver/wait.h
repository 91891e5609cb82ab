// Bounded waiting: every wait of the driver ends after its timeout.
#pragma once

#include <chrono>

#include "host/win32.h"

namespace e2e {

using Milliseconds = std::chrono::milliseconds;

// Long enough for a Wine process to start and show its window on a busy
// machine; a failing check waits this long once, not per step.
inline constexpr Milliseconds kDefaultTimeout{15000};

// Calls done() every 20 ms until it returns true or the timeout has passed;
// returns its last answer.
template <class Done>
bool WaitUntil(Done done, Milliseconds timeout = kDefaultTimeout) {
  // Unsigned differences of GetTickCount stay right across its wrap.
  const DWORD start = GetTickCount();
  const auto limit = static_cast<DWORD>(timeout.count());
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start >= limit) return done();
    Sleep(20);
  }
}

}  // namespace e2e
