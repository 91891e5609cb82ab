// What the window procedures and the event loop share: the application's
// main window, the terminate flag, and, where raising throws, an error
// thrown inside a window procedure, which waits there until the event loop
// raises it again outside every Win32 callback. The window layer owns it,
// so that the layer links without the program (its tests do).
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
