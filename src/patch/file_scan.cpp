#include "patch/file_scan.h"

#include "base/exception.h"

FileScan::FileScan(ByteFile& file, uint64_t from, uint64_t length, ReadObserver* progress, End end)
    : file_(file),
      // No larger than the scan needs, and uncleared: only what is read is handed out.
      buffer_(new uint8_t[length < kFilePiece ? static_cast<size_t>(length) : kFilePiece]),
      progress_(progress),
      at_(from),
      left_(length),
      total_(file.FileSize()),
      exact_(end == End::Exact) {
  file.SeekTo(from);
}

bool FileScan::Next() {
  at_ += size_;
  // Counted off a scan to the end too: no file comes near that length.
  left_ -= size_;
  const auto want = static_cast<uint32_t>(left_ < kFilePiece ? left_ : kFilePiece);
  size_ = 0;
  if (want == 0) return false;
  size_ = file_.ReadCounted(buffer_.get(), want);
  if (exact_ && size_ < want) RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
  if (size_ == 0) return false;
  if (progress_ != nullptr) progress_->ShowReadProgress(at_ + size_, total_);
  return true;
}

void ScanFile(ByteFile& file, uint64_t from, uint64_t length, ScanObserver& observer,
              ReadObserver* progress, FileScan::End end) {
  FileScan scan(file, from, length, progress, end);
  while (scan.Next()) observer.Take(scan.At(), scan.Bytes(), scan.Size());
}
