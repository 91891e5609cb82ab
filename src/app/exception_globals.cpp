// The C++ run-time's exception state of each thread: the exceptions being
// handled and the count of those in flight. The library keeps it in emulated
// thread-local storage, a general layer that costs more than the program's
// exception support itself; here it lives in one Win32 TLS slot.
#include <cxxabi.h>

#include <cstdlib>
#include <exception>

#include "host/win32.h"

// Its layout is fixed by the C++ ABI.
struct __cxxabiv1::__cxa_eh_globals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

namespace {

LONG slot = static_cast<LONG>(TLS_OUT_OF_INDEXES);

// The slot is taken on first use; a thread that loses the race for it gives
// its own back.
DWORD StateSlot() {
  const LONG taken = InterlockedCompareExchange(&slot, 0, 0);
  if (taken != static_cast<LONG>(TLS_OUT_OF_INDEXES)) return static_cast<DWORD>(taken);
  const DWORD fresh = TlsAlloc();
  if (fresh == TLS_OUT_OF_INDEXES) std::terminate();
  const LONG before = InterlockedCompareExchange(&slot, static_cast<LONG>(fresh),
                                                 static_cast<LONG>(TLS_OUT_OF_INDEXES));
  if (before == static_cast<LONG>(TLS_OUT_OF_INDEXES)) return fresh;
  TlsFree(fresh);
  return static_cast<DWORD>(before);
}

}  // namespace

extern "C" __cxxabiv1::__cxa_eh_globals* __cxxabiv1::__cxa_get_globals() noexcept {
  const DWORD index = StateSlot();
  auto* state = static_cast<__cxa_eh_globals*>(TlsGetValue(index));
  if (state != nullptr) return state;
  // Kept until the process ends, as the library's own state is.
  state = static_cast<__cxa_eh_globals*>(std::calloc(1, sizeof *state));
  if (state == nullptr || !TlsSetValue(index, state)) std::terminate();
  return state;
}

extern "C" __cxxabiv1::__cxa_eh_globals* __cxxabiv1::__cxa_get_globals_fast() noexcept {
  return __cxa_get_globals();
}
