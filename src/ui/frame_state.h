// What the window procedures and the event loop share: the application's
// main window, the terminate flag, and, where raising throws, an error
// thrown inside a window procedure, which waits there until the event loop
// raises it again outside every Win32 callback. The windows need it, the
// program's frame owns it: declared here, defined in app/frame_state.cpp
// (the ui tests compile that file in).
#pragma once

#include "base/exception.h"
#include "host/win32.h"

// The window whose close request ends the program; null until it exists.
extern HWND MainWindow;

bool TerminateRequested();
// Queues the quit event and sets the terminate flag.
void RequestTerminate();

// Keeps the first error and leaves every loop: the terminate flag is set
// and a quit event queued, so that nested modal loops end as well.
void ParkError(const Exception& error);
bool HasParkedError();
// Raises the parked error again, if there is one.
void RaiseParkedError();

// Defined beside the window procedure.
// What a window procedure parks for a C++ exception that is not ours.
Exception ForeignException(uintptr_t codePosition);

// A window or control the system would not create: it is short of the
// memory or handles it needs.
[[noreturn]] void RaiseWindowCreationFailure(uintptr_t codePosition);
