// mkpatch's binding of RaiseError: the way out is taken as the program takes
// it (the journal of an apply played back, its files closed), then the
// error is thrown, and the command that ran the program's code turns it
// into a refusal of its own.
#include "base/exception.h"
#include "base/way_out.h"

void RaiseError(const Exception& error) {
  RunWayOut();
  throw error;
}
