// Writing a payload's records into the original file.
#pragma once

#include <vector>

#include "host/byte_file.h"
#include "patch/patch_record.h"
#include "patch/record_table.h"

// Writes every record whose row's Action is "Execute" into the open file, in
// stream order, so that the later of two overlapping records stays. A file
// too short for the records is first extended to its final size, zero bytes
// in any gap. An extension that fails raises the host's FileIoError
// (kIoDiskFull for a full disk, else the platform's code) before any byte
// has changed.
void WriteRecords(ByteFile& original, const std::vector<PatchRecord>& records,
                  const RecordTable& table);
