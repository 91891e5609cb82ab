// A file's fingerprint: its size and CRC-32, by which a check block knows
// the file it fits and the file it makes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/byte_file.h"
#include "patch/crc32.h"
#include "patch/file_scan.h"

struct Fingerprint {
  uint64_t Size = 0;
  uint32_t Crc32 = 0;
  bool operator==(const Fingerprint&) const = default;
};

// Takes the fingerprint of the bytes a scan hands it, those before position
// from left out.
class FingerprintTaker final : public ScanObserver {
 public:
  explicit FingerprintTaker(uint64_t from = 0) : from_(from) {}
  void Take(uint64_t at, uint8_t* bytes, size_t size) override;
  Fingerprint Result() const;

 private:
  uint64_t from_;
  uint64_t size_ = 0;
  uint32_t state_ = kCrc32Initial;
};

// Size and CRC-32 of an open file, read from its start, the first skip
// bytes left out; the observer, if any, is told after each piece.
Fingerprint FingerprintOf(ByteFile& file, ReadObserver* observer = nullptr, uint64_t skip = 0);
