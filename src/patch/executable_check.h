// The check block of a patch executable read from the executable itself,
// for what the window shows before any operation has run.
#pragma once

#include <optional>
#include <string_view>

#include "patch/check_block.h"

// Reads the file, finds the payload, walks its records to "EOF" and reads
// the block behind it. Nothing when there is none, when it is damaged, and
// when any of it fails: it never raises.
std::optional<CheckBlock> CheckBlockOfExecutable(std::string_view path);
