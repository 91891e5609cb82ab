// One record of an IPS payload. All fields are big-endian in the stream.
#pragma once

#include <cstdint>

// An Offset with these bytes ("EOF") ends the stream instead.
inline constexpr uint32_t kTerminatorOffset = 0x454F46;

// A record as the reader hands it out: its data is a view into the bytes it
// was read from, valid while those are held.
struct PatchRecord {
  const uint8_t* Data = nullptr;  // data record: Length bytes
  uint32_t Offset = 0;            // 24 bits: position of the record's first byte
  uint16_t Length = 0;            // data bytes that follow; 0 makes it a run record
  uint16_t RunCount = 0;          // run record: bytes covered, 0 covers none
  uint8_t RunValue = 0;           // run record: the byte written at each of them

  bool IsRun() const { return Length == 0; }
  // Bytes the record writes.
  uint32_t ByteCount() const { return IsRun() ? RunCount : Length; }
  // One past the position of its last byte.
  uint32_t End() const { return Offset + ByteCount(); }
};
