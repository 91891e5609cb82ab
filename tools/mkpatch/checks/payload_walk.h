// The program's own reader run over a file, as the patch executable runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/byte_file.h"
#include "mkpatch/platform/tool_files.h"
#include "patch/patch_record.h"

namespace mkpatch {

// Bytes that records' data point into, kept by whoever keeps the records.
using KeptBytes = std::shared_ptr<const void>;

struct PayloadWalk {
  std::vector<PatchRecord> Records;  // views into Bytes
  KeptBytes Bytes;
  // Where "EOF" stands; unset when the file ended first.
  std::optional<uint64_t> Terminator;
  // Where the record, or the offset, starts in which the file ends.
  std::optional<uint64_t> CutRecord;
};

// Reads the records of an open file from firstRecord on. The end of the file
// before "EOF" is reported in the result; any other failed read throws the
// host's FileIoError.
PayloadWalk WalkRecords(ByteFile& file, uint32_t firstRecord);

// The same over a named file, which must be writable, as the host opens
// every file for reading and writing. Throws Refusal when it fails.
PayloadWalk WalkRecordsIn(const std::string& name, uint32_t firstRecord);
// The same over a pending file's bytes, which messages name as the file shows.
PayloadWalk WalkRecordsIn(const PendingFile& file, uint32_t firstRecord);

}  // namespace mkpatch
