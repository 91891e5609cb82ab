#include "host/win32.h"
#include "mkpatch/platform/interrupt.h"

#include <atomic>

namespace mkpatch {
namespace {

std::atomic<bool> outputsInPlace{false};

// The thread that holds the handler off (0: none) and how often it has
// asked: the tool's main thread while it holds, the handler's thread once it
// runs, for good.
std::atomic<DWORD> holder{0};
int holds = 0;

void Hold() {
  const DWORD self = GetCurrentThreadId();
  if (holder.load() != self) {
    DWORD none = 0;
    while (!holder.compare_exchange_weak(none, self)) {
      none = 0;
      Sleep(1);
    }
  }
  ++holds;
}

void Release() {
  if (--holds == 0) holder.store(0);
}

// Runs on a thread of its own while the tool goes on: the temporary files
// are opened with FILE_SHARE_DELETE, so they can be deleted while open, and
// ExitProcess then ends the main thread too.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  Hold();
  // The outputs in place, the tool finishes by itself: Ctrl-C is taken as
  // handled, and a closing console waits for the main thread's exit (which
  // ends this thread too) within the time the system gives it.
  if (outputsInPlace.load()) {
    Release();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    Sleep(INFINITE);
  }
  for (int i = 0; i < kTemporarySlots; ++i) {
    const char* name = RememberedTemporary(i);
    if (name == nullptr) continue;
    wchar_t wide[4096];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 4096) > 0) DeleteFileW(wide);
  }
  static const char kText[] = "mkpatch: interrupted; its temporary files are removed\n";
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kText, sizeof kText - 1, &written, nullptr);
  ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143);
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void OutputsInPlace() {
  outputsInPlace.store(true);
}

InterruptsHeld::InterruptsHeld() : saved_{} {
  Hold();
}
InterruptsHeld::~InterruptsHeld() {
  Release();
}

TemporaryOpenHeld::TemporaryOpenHeld() {
  Hold();
}
TemporaryOpenHeld::~TemporaryOpenHeld() {
  Release();
}

}  // namespace mkpatch
