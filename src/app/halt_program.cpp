#include "app/halt_program.h"

#include "host/win32.h"

void HaltProgram(uint32_t status) {
  ExitProcess(status);
}
