// The planner of records as it was before it planned in one pass, for the
// tests to compare the planner with.
#pragma once

#include <string>
#include <vector>

#include "mkpatch/authoring/patch_plan.h"

namespace reference_plan {

std::vector<mkpatch::PositionSpan> ReferenceSpans(const mkpatch::TargetBytes& target);
mkpatch::PatchPlan ReferencePlan(const mkpatch::TargetBytes& target);
// The IPS file as the writer laid the records out then.
std::string ReferenceIps(const std::vector<mkpatch::PlannedRecord>& records,
                         const mkpatch::TargetBytes& target);

}  // namespace reference_plan
