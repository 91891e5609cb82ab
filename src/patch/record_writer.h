// Writing a payload's records into the original file.
#pragma once

#include <cstdint>
#include <vector>

#include "host/byte_file.h"
#include "patch/patch_record.h"
#include "patch/record_table.h"

// Records whose bytes lie close together are written as one window: the
// window is read from the original once, the records are put into it, and it
// is written back in one call.
struct WindowLimits {
  uint32_t MaxGap;     // bytes between two records of one window, at most
  uint32_t MaxWindow;  // bytes of a window, unless overlapping records need more
};
// From bench/window_bench: under Wine one more seek and write cost about as
// much as moving 16 KiB more through one read and one write (natively about
// 48 KiB), so gaps up to half that are joined, a clear gain on both; windows
// larger than 64 KiB gain nothing more, and 256 KiB keeps the buffer small.
inline constexpr WindowLimits kWindowLimits{8 * 1024, 256 * 1024};

// Writes every record whose row's Action is "Execute" into the open file, so
// that where records overlap the later one in stream order stays; bytes that
// no record covers keep what they held (inside a window they are written
// back as they were read). A file too short for the records is first
// extended to its final size, zero bytes in any gap. An extension that fails
// raises the host's FileIoError (kIoDiskFull for a full disk, else the
// platform's code) before any byte has changed.
void WriteRecords(ByteFile& original, const std::vector<PatchRecord>& records,
                  const RecordTable& table, const WindowLimits& limits = kWindowLimits);
