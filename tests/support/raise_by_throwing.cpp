// The tests' binding of RaiseError: the error is thrown, so that a test can
// catch it and check its code and position.
#include "base/exception.h"

void RaiseError(const Exception& error) {
  throw error;
}
