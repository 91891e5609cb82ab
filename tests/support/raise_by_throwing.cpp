// The tests' binding of RaiseError: the way out is taken as the program takes
// it, then the error is thrown, so that a test can catch it and check its
// code and position, and what the way out left.
#include "base/exception.h"
#include "base/way_out.h"

void RaiseError(const Exception& error) {
  RunWayOut();
  throw error;
}
