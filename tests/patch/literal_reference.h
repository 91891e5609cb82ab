// The payload read and applied the plain way: a seek and a nine-byte read at
// every scan position, one read per field, one written byte per call. The
// fast code must give exactly what this gives.
#pragma once

#include <cstdint>

#include "host/byte_file.h"
#include "patch/patch_record.h"
#include "patch/record_table.h"

struct LiteralLocation {
  bool Found;
  uint32_t ScanCount;
};

// Compares the decimal text of each nine-byte window with the marker text.
// With Found the file stands after "PATCH".
LiteralLocation LiteralLocatePayload(ByteFile& file);

// Locates the payload and writes every byte of every record whose Action
// cell (looked up once per byte) is "Execute", rebuilding the table as it
// reads. Returns false when the header check fails.
bool LiteralApply(ByteFile& workingCopy, ByteFile& original, RecordTable& table);
