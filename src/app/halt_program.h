// The end of the process.
#pragma once

#include <cstdint>

// Releases what the program holds (the description text) and ends the
// process with this exit status. Writes and deletes nothing.
[[noreturn]] void HaltProgram(uint32_t status);
