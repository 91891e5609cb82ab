// Walks the records of an IPS payload from the byte after "PATCH" to the
// terminator "EOF".
#pragma once

#include <cstdint>
#include <vector>

#include "host/byte_file.h"
#include "patch/patch_record.h"

// Reads ahead in blocks but hands the records out in stream order, each one
// whole. A payload that ends before its terminator throws FileIoError
// kIoEndOfFile from the Next call of the record (or the Offset) it ends in,
// after every record before it has been returned; a failed read throws the
// platform's FileIoError.
class PatchReader {
 public:
  // Reads file from position firstRecord on; the file stays the caller's and
  // must stay open while the reader is used.
  PatchReader(ByteFile& file, uint32_t firstRecord);
  PatchReader(const PatchReader&) = delete;
  PatchReader& operator=(const PatchReader&) = delete;

  // Fills record with the next record. False at the terminator, after which
  // nothing more is read and the file stands right after "EOF".
  bool Next(PatchRecord& record);

  // Position in the file of the first byte not yet handed out.
  uint64_t Position() const { return position_; }

 private:
  void Take(uint8_t* destination, uint32_t n);
  void Refill();

  ByteFile& file_;
  std::vector<uint8_t> buffer_;
  uint32_t begin_ = 0;  // buffer_[begin_, end_) is read but not yet handed out
  uint32_t end_ = 0;
  uint64_t position_;  // file position of buffer_[begin_]
  bool positioned_ = false;
  bool ended_ = false;
};
