// Applies records to a copy of a file with the program's own writer, as the
// patch executable would, and gives the bytes that result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "patch/patch_record.h"

namespace mkpatch {

// Works on a scratch file in the temporary folder, removed afterwards.
// Throws Refusal when a file step fails.
std::string ApplyWithProgram(std::string_view original, const std::vector<PatchRecord>& records);

// Writes the records into the named file with the program's writer, opened
// and closed as the patch executable does; raises what the writer raises.
void WriteWithProgram(const std::string& name, const std::vector<PatchRecord>& records);

}  // namespace mkpatch
