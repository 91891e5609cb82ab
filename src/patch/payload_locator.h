// Finds the payload in the working copy: the first occurrence of the marker,
// then a check of the header behind it.
#pragma once

#include <cstdint>

#include "host/byte_file.h"

enum class PayloadResult { Found, Invalid };

struct PayloadLocation {
  PayloadResult Result;
  // Window positions examined: the marker's position plus one.
  uint32_t ScanCount;
  // Position of the first record, the byte after "PATCH".
  uint32_t FirstRecord;
};

inline constexpr uint32_t kScanBlockSize = 64 * 1024;

// Scans from byte 0 for the lowest position of the marker, reading blocks of
// blockSize bytes (at least the marker's length). With Found the file stands
// at FirstRecord. No marker before the end of the file throws FileIoError
// kIoEndOfFile; a failed file step throws its own FileIoError.
PayloadLocation LocatePayload(ByteFile& workingCopy, uint32_t blockSize = kScanBlockSize);

// The second half of LocatePayload: reads the header behind the marker found
// at markerPosition (a position the scan can return) again. Invalid when it is not "PATCH" (the
// file changed since the scan) or is cut short.
PayloadLocation CheckPayloadHeader(ByteFile& workingCopy, uint32_t markerPosition);
