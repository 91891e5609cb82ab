// One record of an IPS payload. All fields are big-endian in the stream.
#pragma once

#include <cstdint>
#include <vector>

// An Offset with these bytes ("EOF") ends the stream instead.
inline constexpr uint32_t kTerminatorOffset = 0x454F46;

struct PatchRecord {
  uint32_t Offset = 0;        // 24 bits: position of the record's first byte
  uint16_t Length = 0;        // data bytes that follow; 0 makes it a run record
  std::vector<uint8_t> Data;  // data record: Length bytes
  uint16_t RunCount = 0;      // run record: bytes covered, 0 covers none
  uint8_t RunValue = 0;       // run record: the byte written at each of them

  bool IsRun() const { return Length == 0; }
  // Bytes the record writes.
  uint32_t ByteCount() const { return IsRun() ? RunCount : Length; }
};
