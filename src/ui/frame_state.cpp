/*
 * Holds the terminate flag and the first parked error for the window procedures and the event
 * loop. Parking an error also requests termination, and RaiseParkedError later throws it outside
 * the callback.
 */
#include "ui/frame_state.h"

#include <optional>

#include "base/report_text.h"

HWND MainWindow = nullptr;

namespace {

bool terminateFlag = false;
std::optional<Exception> parkedError;

// The code that GCC's SEH-based unwinder gives a C++ exception.
constexpr uint32_t kForeignExceptionCode = 0x20474343;

}  // namespace

bool TerminateRequested() {
  return terminateFlag;
}

void RequestTerminate() {
  // Repeated requests post no second quit message.
  if (terminateFlag) return;
  terminateFlag = true;
  PostQuitMessage(0);
}

void ParkError(const Exception& error) {
  if (!parkedError) parkedError = error;
  RequestTerminate();
}

bool HasParkedError() {
  return parkedError.has_value();
}

void RaiseParkedError() {
  // Nothing here clears the error, so a later call raises it again.
  if (parkedError) RaiseError(*parkedError);
}

Exception ForeignException(uintptr_t codePosition) {
  return Exception{ExceptionKind::ExternalException, 0,
                   ExternalExceptionText(kForeignExceptionCode), codePosition};
}

void RaiseWindowCreationFailure(uintptr_t codePosition) {
  RaiseError(Exception{ExceptionKind::OutOfMemory, 0, "Out of memory", codePosition});
}
