#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "mkpatch/platform/interrupt.h"

namespace mkpatch {
namespace {

bool handlersInstalled = false;
bool outputsInPlace = false;

void OnSignal(int signal) {
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (const char* name = RememberedTemporary(i)) ::unlink(name);
  }
  static const char kText[] = "mkpatch: interrupted; its temporary files are removed\n";
  [[maybe_unused]] const ssize_t written = ::write(2, kText, sizeof kText - 1);
  ::_exit(128 + signal);
}

sigset_t Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  action.sa_mask = Interrupts();
  handlersInstalled = true;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous;
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

void OutputsInPlace() {
  // Held for good: a signal that comes now stays pending, and ends with the
  // process, which exits with its own status. Without our handlers (the
  // tool's commands run inside a test) the signals are left as they are.
  if (!handlersInstalled) return;
  outputsInPlace = true;
  const sigset_t set = Interrupts();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

InterruptsHeld::InterruptsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof saved_);
  const sigset_t set = Interrupts();
  ::sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

InterruptsHeld::~InterruptsHeld() {
  // Held for good once an output is in place.
  if (!outputsInPlace) {
    ::sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
  }
}

TemporaryOpenHeld::TemporaryOpenHeld() = default;
TemporaryOpenHeld::~TemporaryOpenHeld() = default;

}  // namespace mkpatch
