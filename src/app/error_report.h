// The report of an error that ends the program.
#pragma once

#include <cstdint>

#include "base/exception.h"
#include "base/text.h"

// The two-line report: class name, the module holding the code position
// with the position's offset in it, then the error's message.
Text ErrorReportText(const Exception& error, uintptr_t codePosition);

// Shows the report in a box of its own (no owner, the system's title,
// system-modal) and ends the program with status 1. The main window is
// disabled meanwhile, so that nothing in it reacts after the error.
[[noreturn]] void ReportUnhandledError(const Exception& error, uintptr_t codePosition);

// The same from a thread other than the main window's, which must not wait
// on that window: it is left as it is.
[[noreturn]] void ReportUnhandledErrorFromAnyThread(const Exception& error, uintptr_t codePosition);
