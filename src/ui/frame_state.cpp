#include "ui/frame_state.h"

#include <optional>

HWND MainWindow = nullptr;

namespace {

bool terminateFlag = false;
std::optional<Exception> parkedError;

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
