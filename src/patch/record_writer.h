// Writing a payload's records into the original file.
#pragma once

#include "host/byte_file.h"
#include "patch/record_table.h"
#include "patch/write_plan.h"

// Writes every record whose row's Action is "Execute" into the open file,
// window by window, so that where records overlap the later one in stream
// order stays; bytes that no record covers keep what they held (inside a
// window they are written back as they were read). A file too short for the
// records is first extended to its final size, zero bytes in any gap. An
// extension that fails raises the host's FileIoError (kIoDiskFull for a full
// disk, else the platform's code) before any byte has changed. A plan that
// cuts the file cuts it last.
void WriteRecords(ByteFile& original, const WritePlan& plan);

// The same with a plan made here for the file as it is.
void WriteRecords(ByteFile& original, const RecordTable& table,
                  const WindowLimits& limits = kWindowLimits);
