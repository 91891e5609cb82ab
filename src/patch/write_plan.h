// How the records of a table reach the file: in windows. Records whose bytes
// lie close together share a window, which is read from the original once,
// has its records put into it and is written back in one call. The writer,
// the rollback journal and the prediction of the result all follow one plan,
// so that they agree on every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "patch/record_table.h"

struct WindowLimits {
  uint32_t MaxGap;     // bytes between two records of one window, at most
  uint32_t MaxWindow;  // bytes of a window, at most
};
// From bench/window_bench: under Wine one more seek and write cost about as
// much as moving 16 KiB more through one read and one write (natively about
// 48 KiB), so gaps up to half that are joined, a clear gain on both; windows
// larger than 64 KiB gain nothing more, and 256 KiB keeps the buffer small.
inline constexpr WindowLimits kWindowLimits{8 * 1024, 256 * 1024};

// The bytes [Begin, End) of the file that one write covers; the table rows
// Pieces[First, First + Count) write into it, in stream order where they
// overlap. A record may reach into the next window: a chain of overlapping
// records is cut where it would make a window larger than MaxWindow.
struct PlannedWindow {
  uint32_t Begin;
  uint32_t End;
  uint32_t First;
  uint32_t Count;
  // The stretch from the first byte that no record covers to the last one,
  // inside the old file: all a writer must read. Empty when ReadBegin >= ReadEnd.
  uint32_t ReadBegin;
  uint32_t ReadEnd;
  // Whether records overlap in it; when none do, its pieces are in the
  // order of their first bytes.
  bool Overlaps;
};

// Where a patch goes in the file: Shift bytes further on than its records
// say (a file with a copier's header in front of the original: 512; an
// original whose header the file lacks: -512), and cut to CutTo afterwards
// when the patched file is shorter than the original.
struct Placement {
  int32_t Shift = 0;
  std::optional<uint64_t> CutTo;
};

class WritePlan {
  struct Extent {
    uint32_t Begin;
    uint32_t End;
  };

 public:
  // Plans the rows whose Action is "Execute" for a file of oldSize bytes.
  // The table must outlive the plan and stay as it is.
  WritePlan(const RecordTable& table, uint64_t oldSize, const WindowLimits& limits = kWindowLimits,
            const Placement& placement = {});

  // False when a record would start before the file's first byte.
  bool Fits() const { return fits_; }

  // Sorted by Begin; no two share a byte.
  const List<PlannedWindow>& Windows() const { return windows_; }
  uint64_t OldSize() const { return oldSize_; }
  // The file's length once the records are written: the old one, or the
  // end of the last record past it.
  uint64_t GrownSize() const { return grownSize_; }
  // The file's length when all is done: GrownSize, or where it is cut.
  uint64_t NewSize() const { return Cuts() ? *placement_.CutTo : grownSize_; }
  bool Cuts() const { return placement_.CutTo && *placement_.CutTo < grownSize_; }

  // Puts the window's records into buffer, which stands for the file's bytes
  // [at, at + size); only bytes inside both the window and the buffer change.
  void Overlay(const PlannedWindow& window, uint64_t at, uint8_t* buffer, size_t size) const;
  // Calls add(begin, end) for each stretch of the window that its records
  // cover, in order; stretches fewer than joinGap bytes apart are one. The
  // window's other bytes are written back as they were.
  template <typename Add>
  void ForEachCovered(const PlannedWindow& window, uint32_t joinGap, Add add) const {
    const auto clipped = [&](uint32_t i) {
      const Extent extent = ExtentOf(PieceRow(i));
      return Extent{extent.Begin < window.Begin ? window.Begin : extent.Begin,
                    extent.End > window.End ? window.End : extent.End};
    };
    // The pieces are in the order of their first bytes unless records
    // overlap; only then may they not be, and their stretches are sorted apart.
    bool inOrder = true;
    uint32_t lastBegin = 0;
    for (uint32_t i = window.First; window.Overlaps && inOrder && i < window.First + window.Count;
         ++i) {
      const uint32_t begin = clipped(i).Begin;
      inOrder = begin >= lastBegin;
      lastBegin = begin;
    }
    List<Extent> extents;
    if (!inOrder) {
      extents.reserve(window.Count);
      for (uint32_t i = window.First; i < window.First + window.Count; ++i) {
        extents.push_back(clipped(i));
      }
      SortExtents(extents);
    }
    const auto at = [&](uint32_t k) { return inOrder ? clipped(window.First + k) : extents[k]; };
    for (uint32_t k = 0; k < window.Count;) {
      Extent stretch = at(k++);
      for (; k < window.Count; ++k) {
        const Extent next = at(k);
        if (next.Begin > stretch.End + joinGap) break;
        if (next.End > stretch.End) stretch.End = next.End;
      }
      add(stretch.Begin, stretch.End);
    }
  }

  // Whether the window is exactly its only piece's bytes, which then go to
  // the file as they are; if so, record is that piece's record.
  bool SoleRecord(const PlannedWindow& window, PatchRecord& record) const;

 private:
  Extent ExtentOf(uint32_t row) const { return ExtentOf(table_.Record(row)); }
  Extent ExtentOf(const PatchRecord& record) const {
    return {static_cast<uint32_t>(record.Offset + placement_.Shift),
            static_cast<uint32_t>(record.End() + placement_.Shift)};
  }
  static void SortExtents(List<Extent>& extents);
  // The table row of piece i.
  uint32_t PieceRow(uint32_t i) const { return identity_ ? i : pieces_[i]; }
  void PushPiece(uint32_t row) {
    if (identity_ && row == count_) {
      ++count_;
    } else {
      PushListed(row);
    }
  }
  void PushListed(uint32_t row);
  // Stores the pieces that identity_ stood for.
  void Materialize();

  const RecordTable& table_;
  uint64_t oldSize_;
  uint64_t grownSize_;
  Placement placement_;
  bool fits_ = true;
  List<PlannedWindow> windows_;
  // The pieces' table rows; while identity_ holds, piece i is row i and
  // nothing is stored (a payload a tool made, written in stream order).
  List<uint32_t> pieces_;
  uint32_t count_ = 0;  // pieces
  bool identity_ = true;
};
