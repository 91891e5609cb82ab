// Walks the records of an IPS payload in a file, from the byte after "PATCH"
// to the terminator "EOF", with the one reader of records.
#pragma once

#include <cstdint>
#include <vector>

#include "host/byte_file.h"
#include "patch/patch_record.h"
#include "patch/record_stream.h"

// Reads the file from the first record to its end once, on the first call,
// and hands the records out in stream order, each one whole, as views into
// what it read: they stay valid while the reader lives. A payload that ends
// before its terminator throws FileIoError kIoEndOfFile from the Next call
// of the record (or the Offset) it ends in, after every record before it has
// been returned; a read that fails throws the platform's FileIoError from
// the first call.
class PatchReader {
 public:
  // Reads file from position firstRecord on; the file stays the caller's and
  // must stay open until the first Next call.
  PatchReader(ByteFile& file, uint32_t firstRecord);
  PatchReader(const PatchReader&) = delete;
  PatchReader& operator=(const PatchReader&) = delete;

  // Fills record with the next record. False at the terminator, after which
  // nothing more is read and the file stands right after "EOF".
  bool Next(PatchRecord& record);

  // Position in the file of the first byte not yet handed out.
  uint64_t Position() const { return firstRecord_ + stream_.Position(); }

  // What was read from the first record on (the bytes behind "EOF" too).
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Load();

  ByteFile& file_;
  uint32_t firstRecord_;
  std::vector<uint8_t> bytes_;
  RecordStream stream_{nullptr, 0};
  bool loaded_ = false;
};
