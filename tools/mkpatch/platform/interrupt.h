// Temporary files that an interruption must not leave behind. Ctrl-C,
// SIGINT and SIGTERM (Ctrl-Break and closing the console on Windows) remove
// every remembered file and end the tool: 130 for an interrupt, 143 for a
// termination, as a shell reports the signals; once an output has taken its
// place, they wait for the tool to finish instead.
#pragma once

#include <string>

namespace mkpatch {

// Installs the handlers; once, at the start of the program.
void RemoveTemporariesOnInterrupt();

// A slot for the name, or -1 when none is free (the file then stays, as
// before, only if the tool is interrupted).
int RememberTemporary(const std::string& name);
void ForgetTemporary(int slot);

// The remembered names, for the handlers: a name or nullptr per slot.
inline constexpr int kTemporarySlots = 16;
const char* RememberedTemporary(int slot);

// An output takes its place: an interruption from now on no longer ends the
// tool, which finishes as it would have (POSIX: the signals stay held until
// the end; Windows: the handler lets the tool finish).
void OutputsInPlace();

// Keeps the handlers from running between creating a file and remembering
// it (on Windows, where the handler runs on a thread of its own, it waits
// until that step is over).
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  alignas(16) unsigned char saved_[256];  // the signal mask before
};

// While a remembered file is open through the program's own reader, which
// does not share deletion, Windows cannot remove it: the handler waits
// until the file is closed again. Nothing on POSIX, where an open file can
// be removed.
class TemporaryOpenHeld {
 public:
  TemporaryOpenHeld();
  ~TemporaryOpenHeld();
  TemporaryOpenHeld(const TemporaryOpenHeld&) = delete;
  TemporaryOpenHeld& operator=(const TemporaryOpenHeld&) = delete;
};

}  // namespace mkpatch
