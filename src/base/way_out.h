// What must be undone or closed when a raised error ends the operation: the
// files it holds open, a journal to play back, the working copy. Nothing
// unwinds in the program, so no destructor would do it there; instead every
// binding of RaiseError runs this list first (the program's report and the
// tests' throw alike), so that a test sees exactly the clean-up the program
// does.
#pragma once

// One step of the way out, registered while it is needed. The most recent
// step runs first, each at most once. A step that raises again (a journal
// that cannot be played back) leaves the steps after it to that raise.
// Steps call a function rather than a virtual one: MinGW's LTO (GCC 12)
// crashes devirtualizing a final class's inline override across files.
class WayOutStep {
 public:
  using Function = void (*)(void* context);
  WayOutStep(Function function, void* context) : function_(function), context_(context) {}
  // Where raising throws, the step leaves the list as it goes.
  ~WayOutStep();
  WayOutStep(const WayOutStep&) = delete;
  WayOutStep& operator=(const WayOutStep&) = delete;

  // Registers the step, or makes it the most recent one when it is already.
  void Arm();
  // The operation got past the point where the step was needed.
  void Done();

 private:
  friend void RunWayOut();
  void Enter();
  void Leave();

  Function function_;
  void* context_;
  WayOutStep* previous_ = nullptr;
  WayOutStep* next_ = nullptr;
  bool entered_ = false;
};

// Runs and takes out every registered step, the most recent first. A step
// that raises leaves the rest to that raise's own way out.
void RunWayOut();
