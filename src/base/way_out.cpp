/*
 * Keeps the armed steps in a doubly linked list threaded through the steps themselves, with newest
 * as its head, and runs them from there.
 */
#include "base/way_out.h"

namespace {

WayOutStep* newest = nullptr;

}  // namespace

WayOutStep::~WayOutStep() {
  Leave();
}

void WayOutStep::Arm() {
  Leave();
  Enter();
}

void WayOutStep::Done() {
  Leave();
}

void WayOutStep::Enter() {
  previous_ = newest;
  next_ = nullptr;
  if (newest != nullptr) newest->next_ = this;
  newest = this;
  entered_ = true;
}

void WayOutStep::Leave() {
  if (!entered_) return;
  entered_ = false;
  if (next_ != nullptr) next_->previous_ = previous_;
  if (previous_ != nullptr) previous_->next_ = next_;
  if (newest == this) newest = previous_;
  previous_ = next_ = nullptr;
}

void RunWayOut() {
  while (newest != nullptr) {
    WayOutStep* const step = newest;
    // Out of the list before the call, so a step that raises is not run again by that raise.
    step->Leave();
    step->function_(step->context_);
  }
}
