// The check block: what mkpatch puts right behind the payload's "EOF" so that
// a patch executable knows the file it fits and the file it makes, and can
// carry its notes. A payload without a valid block behaves as if there were
// none. The layout is written up in docs/patch-executable.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/byte_file.h"

struct Fingerprint {
  uint64_t Size = 0;
  uint32_t Crc32 = 0;
  bool operator==(const Fingerprint&) const = default;
};

struct CheckBlock {
  // Without fingerprints the block only carries the description.
  bool HasFingerprints = false;
  Fingerprint Original;     // the file the patch is made for
  Fingerprint Patched;      // that file after every record is written
  std::string Description;  // UTF-8; empty when there is none
};

inline constexpr char kCheckBlockMagic[8] = {'T', 'S', 'L', 'K', 'C', 'H', 'E', 'K'};
inline constexpr uint16_t kCheckBlockVersion = 1;
// Magic, version, flags, length, two fingerprints, description length; then
// the description and a CRC-32 of everything before it.
inline constexpr uint32_t kCheckBlockHeadSize = 44;
inline constexpr uint32_t kCheckBlockTailSize = 4;
inline constexpr uint32_t kCheckBlockMinSize = kCheckBlockHeadSize + kCheckBlockTailSize;
// A description longer than this is refused by the writer and makes a block
// invalid for the reader, so that a damaged length never asks for much memory.
inline constexpr uint32_t kCheckBlockMaxDescription = 16 * 1024 * 1024;
inline constexpr uint16_t kCheckBlockHasFingerprints = 0x0001;

// The block's bytes. The description must be at most kCheckBlockMaxDescription.
std::vector<uint8_t> EncodeCheckBlock(const CheckBlock& block);

// Reads a block that starts at bytes[0]; more bytes may follow it. Nothing
// when the bytes are not a valid block of a version this program knows.
std::optional<CheckBlock> DecodeCheckBlock(const uint8_t* bytes, size_t available);

// The same, read from an open file at position (the byte after "EOF"). A
// failed read throws the host's FileIoError; a short file is no block.
std::optional<CheckBlock> ReadCheckBlock(ByteFile& file, uint64_t position);

// Told after every block of a long read: the bytes read so far, of total.
class ReadObserver {
 public:
  virtual void ShowReadProgress(uint64_t done, uint64_t total) = 0;

 protected:
  ~ReadObserver() = default;
};

// Size and CRC-32 of an open file, read from its start in large blocks; the
// observer, if any, is told after each.
Fingerprint FingerprintOf(ByteFile& file, ReadObserver* observer = nullptr);
