// Applies records with the program's own plan of writes, as the patch
// executable would write them into a file, and tells what results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mkpatch/shared/target_bytes.h"
#include "patch/patch_record.h"
#include "patch/record_table.h"
#include "patch/write_plan.h"

namespace mkpatch {

// The bytes that the records, written into a file that holds the original,
// leave: made a block at a time, as the patch executable predicts it (the
// original's bytes, zeros where the file grows, with the plan's windows laid
// over them), and held whole.
std::string ApplyWithProgram(std::string_view original, const std::vector<PatchRecord>& records);

// Whether the table's records, placed as a patch executable places them (a
// cut included), make exactly result of original; made and compared a block
// at a time in memory, as above.
bool MakesExactly(std::string_view original, const RecordTable& table, const Placement& placement,
                  std::string_view result);
// The bytes they make, held whole.
std::string ApplyWithProgram(std::string_view original, const RecordTable& table,
                             const Placement& placement);

}  // namespace mkpatch
