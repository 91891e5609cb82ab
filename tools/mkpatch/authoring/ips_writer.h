// Writes planned records as an IPS file: "PATCH", the records, "EOF".
#pragma once

#include <string>
#include <vector>

#include "mkpatch/authoring/patch_plan.h"
#include "mkpatch/shared/target_bytes.h"

namespace mkpatch {

// Data records take their bytes from the target; no record may start at the
// terminator's offset or past the highest offset.
std::string WriteIps(const std::vector<PlannedRecord>& records, const TargetBytes& target);

}  // namespace mkpatch
