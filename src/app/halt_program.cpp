/*
 * Drops the description text, then ends the process without unwinding callers.
 */
#include "app/halt_program.h"

#include "base/description.h"
#include "host/win32.h"

void HaltProgram(uint32_t status) {
  ReleaseDescriptionText();
  ExitProcess(status);
}
