// Applies records with the program's own plan of writes, as the patch
// executable would write them into a file, and tells what results.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mkpatch/target_bytes.h"
#include "patch/patch_record.h"

namespace mkpatch {

// Whether the records, written into a file that holds the original, leave
// exactly the target's bytes. The result is made and compared a block at a
// time in memory, as the patch executable predicts it: the original's bytes
// (zeros where the file grows) with the plan's windows laid over them.
// Nothing is written anywhere.
bool GivesTarget(const TargetBytes& target, const std::vector<PatchRecord>& records);

// The bytes that result, made the same way and held whole.
std::string ApplyWithProgram(std::string_view original, const std::vector<PatchRecord>& records);

}  // namespace mkpatch
