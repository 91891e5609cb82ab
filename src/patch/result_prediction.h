// What a file will be once a plan is written into it, known before the first
// write: the file's bytes with the plan's windows laid over them, grown as
// the records grow it.
#pragma once

#include "host/byte_file.h"
#include "patch/check_block.h"
#include "patch/write_plan.h"

struct FilePrediction {
  Fingerprint Now;     // the file as it is
  Fingerprint Result;  // the file once the plan is written
};

// Reads the open file once from its start, in large blocks, for both
// fingerprints, each taken without the first skip bytes (a copier's header
// that the patch leaves as it is); the observer is told after each block.
FilePrediction PredictResult(ByteFile& file, const WritePlan& plan, ReadObserver* observer,
                             uint64_t skip = 0);
