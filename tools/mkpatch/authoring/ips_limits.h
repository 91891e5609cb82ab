// What an IPS record can express, as the program reads it.
#pragma once

#include <cstdint>

#include "patch/patch_record.h"

namespace mkpatch {

inline constexpr uint32_t kHighestOffset = 0xFFFFFF;
inline constexpr uint32_t kLargestRecord = 0xFFFF;
inline constexpr uint64_t kHighestReachable = uint64_t{kHighestOffset} + kLargestRecord - 1;

// Bytes of a record before its data: offset and length.
inline constexpr uint32_t kRecordHeaderSize = 5;
// Offset, a zero length, run count and run value.
inline constexpr uint32_t kRunRecordSize = 8;

// A record offset of "EOF" ends the stream, so no record starts there.
inline bool IsRecordStart(uint64_t position) {
  return position <= kHighestOffset && position != ::kTerminatorOffset;
}

}  // namespace mkpatch
