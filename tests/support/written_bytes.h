// What the writes of a test put into the ranges it hands to Journal::Save:
// the bytes of the file it leaves, each range at its own position.
#pragma once

#include <cstring>

#include "bytes.h"
#include "patch/journal.h"

class BytesWritten : public WrittenBytes {
 public:
  BytesWritten(const Bytes& after, const List<ByteRange>& ranges)
      : after_(after), ranges_(ranges) {}
  void Fill(size_t range, uint64_t offset, uint8_t* into, size_t n) override {
    std::memcpy(into, after_.data() + ranges_[range].Position + offset, n);
  }

 private:
  const Bytes& after_;
  const List<ByteRange>& ranges_;
};
