// The tests' binding of RaiseError: the error is thrown, so that a test can
// catch it and check its code and position.
#include "app/exception.h"

void RaiseError(const Exception& error) {
  throw error;
}
