// The tool's commands. Each throws Refusal for an input it refuses.
#pragma once

#include <string>
#include <vector>

#include "mkpatch/command_line/command_line.h"
#include "mkpatch/shared/console.h"

namespace mkpatch {

void RunApply(const CommandLine& line, Console& console);
void RunBuild(const CommandLine& line, Console& console);
void RunCreate(const CommandLine& line, Console& console);
void RunExtract(const CommandLine& line, Console& console);
void RunInfo(const CommandLine& line, Console& console);
void RunMake(const CommandLine& line, Console& console);

// Parses and runs; returns the exit status: 0, 1 when refused, 2 on a usage error.
int RunMkpatch(const std::vector<std::string>& arguments, Console& console);

}  // namespace mkpatch
