// The largest single read and write that this process asks of the C
// library on a regular file, whoever asks (ByteFile, the host's copies):
// the test program's own definitions of read, pread, write and pwrite
// (largest_transfer_posix.cpp) stand in for the C library's and hand every
// call on. Nothing is recorded outside a TransferWatch.
#pragma once

#include <cstdint>

struct Transfers {
  uint64_t largestRead = 0;
  uint64_t largestWrite = 0;
  uint64_t read = 0;  // bytes in all
  uint64_t written = 0;
};

// Records from its making to its end; one at a time.
class TransferWatch {
 public:
  TransferWatch();
  ~TransferWatch();
  TransferWatch(const TransferWatch&) = delete;
  TransferWatch& operator=(const TransferWatch&) = delete;

  // What was asked for so far.
  Transfers Seen() const;
};
