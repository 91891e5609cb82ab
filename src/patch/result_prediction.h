// What a file will be once a plan is written into it, known before the first
// write: the file's bytes with the plan's windows laid over them, grown as
// the records grow it.
#pragma once

#include "host/byte_file.h"
#include "patch/file_scan.h"
#include "patch/fingerprint.h"
#include "patch/write_plan.h"

// Hands the file that the plan makes of the open one to result, piece by
// piece from its start up to the plan's new size: the file's bytes with the
// windows laid over them, then zero bytes where the file is shorter. With
// now, the file is read to its end, and now takes its fingerprint as it is
// (before the windows go over it); the observer is told of the reads.
void ScanResult(ByteFile& file, const WritePlan& plan, FingerprintTaker* now, ScanObserver& result,
                ReadObserver* observer);

struct FilePrediction {
  Fingerprint Now;     // the file as it is
  Fingerprint Result;  // the file once the plan is written
};

// Reads the open file once from its start, in pieces, for both
// fingerprints, each taken without the first skip bytes (a copier's header
// that the patch leaves as it is); the observer is told after each piece.
FilePrediction PredictResult(ByteFile& file, const WritePlan& plan, ReadObserver* observer,
                             uint64_t skip = 0);
