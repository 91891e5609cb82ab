#include "patch/result_prediction.h"

#include <algorithm>

namespace {

// Lays the windows over each piece and hands what reaches below the result's
// end on to result.
class ResultPieces {
 public:
  ResultPieces(const WritePlan& plan, ScanObserver& result)
      : plan_(plan), result_(result), end_(plan.NewSize()) {}

  void Take(uint64_t at, uint8_t* bytes, size_t size) {
    // Every window that reaches into the piece; first_ moves on past those
    // that end before it.
    const List<PlannedWindow>& windows = plan_.Windows();
    while (first_ < windows.size() && windows[first_].End <= at) ++first_;
    for (size_t i = first_; i < windows.size() && windows[i].Begin < at + size; ++i) {
      plan_.Overlay(windows[i], at, bytes, size);
    }
    if (at < end_)
      result_.Take(at, bytes, static_cast<size_t>(std::min<uint64_t>(size, end_ - at)));
  }

 private:
  const WritePlan& plan_;
  ScanObserver& result_;
  const uint64_t end_;
  size_t first_ = 0;
};

}  // namespace

void ScanResult(ByteFile& file, const WritePlan& plan, FingerprintTaker* now, ScanObserver& result,
                ReadObserver* observer) {
  ResultPieces pieces(plan, result);
  const uint64_t end = plan.NewSize();
  FileScan scan(file, 0, now != nullptr ? kToFileEnd : end, observer);
  while (scan.Next()) {
    if (now != nullptr) now->Take(scan.At(), scan.Bytes(), scan.Size());
    pieces.Take(scan.At(), scan.Bytes(), scan.Size());
  }
  // The file grows with zero bytes where no record reaches: made in the
  // scan's own room, which holds a piece of that length.
  for (uint64_t at = scan.Reached(); at < end;) {
    const auto part = static_cast<size_t>(std::min<uint64_t>(kFilePiece, end - at));
    std::fill(scan.Bytes(), scan.Bytes() + part, 0);
    pieces.Take(at, scan.Bytes(), part);
    at += part;
  }
}

FilePrediction PredictResult(ByteFile& file, const WritePlan& plan, ReadObserver* observer,
                             uint64_t skip) {
  FingerprintTaker now(skip);
  FingerprintTaker result(skip);
  ScanResult(file, plan, &now, result, observer);
  return FilePrediction{now.Result(), result.Result()};
}
