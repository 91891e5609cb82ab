#include "base/raise_by_throwing.h"

#include "base/exception.h"
#include "base/way_out.h"

namespace {

void (*afterWayOut)() = nullptr;

}  // namespace

void SetAfterWayOut(void (*check)()) {
  afterWayOut = check;
}

void RaiseError(const Exception& error) {
  RunWayOut();
  if (afterWayOut != nullptr) afterWayOut();
  throw error;
}
