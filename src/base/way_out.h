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
class WayOutStep {
 public:
  WayOutStep(const WayOutStep&) = delete;
  WayOutStep& operator=(const WayOutStep&) = delete;

 protected:
  WayOutStep() = default;
  // Registers the step; it must not be registered already.
  void Enter();
  // Takes it out again; nothing when it is not registered.
  void Leave();
  bool Entered() const { return entered_; }
  // Where raising throws, the step leaves the list as it goes.
  ~WayOutStep() { Leave(); }

 private:
  friend void RunWayOut() noexcept;
  virtual void TakeWayOut() = 0;

  WayOutStep* previous_ = nullptr;
  WayOutStep* next_ = nullptr;
  bool entered_ = false;
};

// Runs and takes out every registered step, the most recent first.
void RunWayOut() noexcept;

// A step that runs a function with a context, once armed.
class WayOutAction final : public WayOutStep {
 public:
  using Function = void (*)(void* context);
  WayOutAction(Function function, void* context) : function_(function), context_(context) {}
  ~WayOutAction() { Leave(); }
  // Registers the step, or makes it the most recent one when it is already.
  void Arm() {
    Leave();
    Enter();
  }
  // The operation got past the point where the step was needed.
  void Done() { Leave(); }

 private:
  void TakeWayOut() override { function_(context_); }

  Function function_;
  void* context_;
};
