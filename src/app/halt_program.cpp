#include "app/halt_program.h"

#include "host/win32.h"
#include "base/description.h"

void HaltProgram(uint32_t status) {
  ReleaseDescriptionText();
  ExitProcess(status);
}
