// The process's entry, in place of the C run-time's start-up code: the
// program reads its command line itself, uses no thread-local data and ends
// through ExitProcess, so what is left to do is to run the static initialisers and
// to hand wWinMain the show command that the start-up code would.
#include <cstdlib>

#include "host/win32.h"

extern "C" {

// The linker's list of static initialisers: -1, the functions, then 0.
extern void (*__CTOR_LIST__[])();

// What an initialiser registers runs only when the process ends through
// exit(), which the program never calls; nothing needs keeping.
int atexit(void (*)()) {
  return 0;
}

[[noreturn]] void ProgramStart();

}  // extern "C"

namespace {

// Last to first, as the start-up code runs them.
void RunStaticInitialisers() {
  size_t count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) ++count;
  for (size_t i = count; i > 0; --i) __CTOR_LIST__[i]();
}

int StartupShowCommand() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
}

}  // namespace

void ProgramStart() {
  RunStaticInitialisers();
  wchar_t noArguments[] = L"";
  wWinMain(GetModuleHandleW(nullptr), nullptr, noArguments, StartupShowCommand());
  ExitProcess(0);
}
