// The patch executable (or its working copy) held whole in memory: read
// once, its payload found in it, its records and check block read from it,
// and its fingerprint taken when asked, so that a later operation can tell
// whether it reads the same patch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/byte_file.h"
#include "patch/check_block.h"
#include "patch/payload_locator.h"
#include "patch/record_table.h"

// What tells one working copy from another: its size, its CRC-32 and a
// second sum of another kind. The CRC-32 alone would not do: the check block
// ends with its own CRC-32, and a CRC-32 over bytes that end so comes out the
// same whatever the block holds.
struct PayloadDigest {
  uint64_t Size = 0;
  uint32_t Crc32 = 0;
  uint32_t Mixed = 0;  // FNV-1a, a word at a time
  bool operator==(const PayloadDigest&) const = default;
};

// Position of the first marker in bytes, or nothing.
std::optional<size_t> FindPayloadMarker(const uint8_t* bytes, size_t size);

class PayloadImage {
 public:
  // Reads the whole open file.
  void Load(ByteFile& file);
  // Finds the payload as LocatePayload does: no marker raises FileIoError
  // kIoEndOfFile. Then walks its records once, for what follows.
  void Locate();

  const PayloadLocation& Location() const { return location_; }
  // Taken only when asked for: only a patch read through a working copy,
  // which the apply reads again, needs it.
  PayloadDigest Digest() const;

  // After Locate: lists every record into the table; a payload cut short
  // raises kIoEndOfFile after the rows before the cut. The rows' data are
  // views into this image.
  void ListInto(RecordTable& table) const;
  // After Locate: the check block behind "EOF" into block, read without
  // raising: nothing when the payload is cut short or has none; damaged
  // when it is ours (its checksum holds, or the image's mark says one
  // follows) and not valid.
  BlockFault Block(std::optional<CheckBlock>& block) const;

 private:
  ByteList bytes_;
  PayloadLocation location_{};
  size_t recordCount_ = 0;  // before the terminator or the cut
  size_t blockAt_ = 0;      // the byte after "EOF"; 0 when the payload is cut short
};

// The check block of patch executable bytes held in memory, read with the
// same reader: nothing when there is no payload, when it is cut short or
// when no valid block follows it (a damaged one too: only the choice tells
// it). Never raises.
std::optional<CheckBlock> CheckBlockOfBytes(const uint8_t* bytes, size_t size);
