// The program's binding of RaiseError: the error is reported from where it
// arose, without unwinding, and the process ends with status 1. Nothing on
// the way out would catch it or undo anything, and ending the process
// closes every handle.
#include "app/error_report.h"
#include "base/exception.h"

void RaiseError(const Exception& error) {
  ReportUnhandledError(error, error.CodePosition);
}
