#include "patch/fingerprint.h"

void FingerprintTaker::Take(uint64_t at, uint8_t* bytes, size_t size) {
  if (at + size <= from_) return;
  const size_t skip = at < from_ ? static_cast<size_t>(from_ - at) : 0;
  state_ = Crc32Update(state_, bytes + skip, size - skip);
  size_ += size - skip;
}

Fingerprint FingerprintTaker::Result() const {
  return Fingerprint{size_, Crc32Final(state_)};
}

Fingerprint FingerprintOf(ByteFile& file, ReadObserver* observer, uint64_t skip) {
  FingerprintTaker taker;
  ScanFile(file, skip, kToFileEnd, taker, observer);
  return taker.Result();
}
