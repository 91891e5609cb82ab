// The one way a file is read through: from a position, in pieces of at most
// kFilePiece, each handed on as it comes, with the progress told after each.
// The fingerprint, the prediction of a result, the journal's reads and the
// read-back after a write all go through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/byte_file.h"

// Told after every piece of a long read: the bytes read so far (counted
// from the file's start), of total (the file's size when the read began).
class ReadObserver {
 public:
  virtual void ShowReadProgress(uint64_t done, uint64_t total) = 0;

 protected:
  ~ReadObserver() = default;
};

// A scan's length that reaches the file's end, wherever that is.
inline constexpr uint64_t kToFileEnd = UINT64_MAX;

// Reads length bytes of an open file from position from, one piece at a
// time. A scan to the file's end stops where a read brings nothing; an
// exact one raises kIoEndOfFile when the file ends before length bytes came.
// A failed read raises as ByteFile does.
class FileScan {
 public:
  enum class End : uint8_t { AtFileEnd, Exact };

  FileScan(ByteFile& file, uint64_t from, uint64_t length, ReadObserver* progress = nullptr,
           End end = End::AtFileEnd);
  FileScan(const FileScan&) = delete;
  FileScan& operator=(const FileScan&) = delete;

  // Reads the next piece; false when there is none.
  bool Next();
  // The piece read last: the scan's own bytes until the next one, which
  // their user may change.
  uint8_t* Bytes() { return buffer_.get(); }
  size_t Size() const { return size_; }
  // Where the piece lies in the file.
  uint64_t At() const { return at_; }
  // Where the scan stands: the position after the piece.
  uint64_t Reached() const { return at_ + size_; }
  // The file's size when the scan began.
  uint64_t Total() const { return total_; }

 private:
  ByteFile& file_;
  std::unique_ptr<uint8_t[]> buffer_;
  ReadObserver* progress_;
  uint64_t at_;    // of the piece
  uint64_t left_;  // of the length, from the piece on
  uint64_t total_;
  size_t size_ = 0;
  bool exact_;
};

// What a scan hands each piece to, in the file's order.
class ScanObserver {
 public:
  // size bytes from position at; an observer may change them for those it
  // hands them on to.
  virtual void Take(uint64_t at, uint8_t* bytes, size_t size) = 0;

 protected:
  ~ScanObserver() = default;
};

// The whole scan, every piece handed to observer.
void ScanFile(ByteFile& file, uint64_t from, uint64_t length, ScanObserver& observer,
              ReadObserver* progress = nullptr, FileScan::End end = FileScan::End::AtFileEnd);
