// mkpatch's binding of RaiseError: the error is thrown, and the command
// that ran the program's code turns it into a refusal of its own.
#include "base/exception.h"

void RaiseError(const Exception& error) {
  throw error;
}
