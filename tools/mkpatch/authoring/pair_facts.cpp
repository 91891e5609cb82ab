#include "mkpatch/authoring/pair_facts.h"

#include <algorithm>

#include "base/exception.h"
#include "host/byte_file.h"
#include "mkpatch/authoring/crc32_tail.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/crc32.h"
#include "patch/file_scan.h"
#include "patch/journal.h"
#include "patch/record_list.h"
#include "patch/record_table.h"
#include "patch/result_prediction.h"
#include "patch/undo_data.h"
#include "patch/write_plan.h"

namespace mkpatch {
namespace {

RecordTable TableOf(const std::vector<PatchRecord>& records) {
  RecordTable table;
  table.Reserve(records.size());
  for (const PatchRecord& record : records) AppendRecordRow(table, record);
  return table;
}

// Runs a step on the original, a failed read a refusal that names it.
template <typename Step>
auto Reading(const std::string& name, Step step) {
  try {
    return step();
  } catch (const Exception& e) {
    throw Refusal{name + ": reading it failed: " + IoErrorText(e.Code)};
  }
}

// The original, open for reading.
class Original {
 public:
  explicit Original(const std::string& name) : name_(name) {
    Reading(name, [&] {
      file_.BindName(name);
      file_.OpenForReading();
    });
  }

  ByteFile& File() { return file_; }
  template <typename Step>
  auto Guarded(Step step) {
    return Reading(name_, step);
  }

 private:
  std::string name_;
  ByteFile file_;
};

// Copies what a scan reads to consecutive bytes.
class Copier : public ScanObserver {
 public:
  explicit Copier(uint8_t* into) : into_(into) {}
  void Take(uint64_t, uint8_t* bytes, size_t size) override {
    std::copy(bytes, bytes + size, into_);
    into_ += size;
  }

 private:
  uint8_t* into_;
};

// The original's bytes in the ranges, as undo data.
std::vector<uint8_t> UndoOf(ByteFile& file, uint64_t length, const std::vector<ByteRange>& ranges) {
  uint64_t total = 0;
  for (const ByteRange& range : ranges) total += range.Length;
  std::vector<uint8_t> bytes(static_cast<size_t>(total));
  UndoView undo{length, {}};
  size_t at = 0;
  for (const ByteRange& range : ranges) {
    undo.Ranges.push_back(SavedRange{range.Position, range.Length, bytes.data() + at});
    Copier copier(bytes.data() + at);
    ScanFile(file, range.Position, range.Length, copier, nullptr, FileScan::End::Exact);
    at += static_cast<size_t>(range.Length);
  }
  return EncodeUndo(undo);
}

uint64_t UndoSizeOf(const std::vector<ByteRange>& ranges) {
  uint64_t size = 16;
  for (const ByteRange& range : ranges) size += 16 + range.Length;
  return size;
}

// Compares the result, piece by piece, with the modified file read alongside.
class ResultComparison : public ScanObserver {
 public:
  ResultComparison(InputFile& modified, Comparison& comparison)
      : modified_(modified), comparison_(comparison), theirs_(kFilePiece) {}

  void Take(uint64_t at, uint8_t* ours, size_t size) override {
    if (comparison_.FirstDifference) return;
    const size_t got = modified_.ReadUpTo(theirs_.data(), size);
    const auto* mine = reinterpret_cast<const char*>(ours);
    const auto [differs, unused] = std::mismatch(mine, mine + got, theirs_.data());
    if (differs != mine + got) comparison_.FirstDifference = at + (differs - mine);
  }

 private:
  InputFile& modified_;
  Comparison& comparison_;
  std::vector<char> theirs_;
};

}  // namespace

PairFacts MeasurePair(const std::string& originalName, const std::vector<PatchRecord>& records,
                      const PairRequest& request) {
  const RecordTable table = TableOf(records);
  Original original(originalName);
  return original.Guarded([&] {
    ByteFile& file = original.File();
    PairFacts facts;
    facts.OriginalSize = file.FileSize();
    const WritePlan plan(table, facts.OriginalSize, kWindowLimits, Placement{0, request.CutTo});
    const FilePrediction prediction = PredictResult(file, plan, nullptr);
    facts.Original = prediction.Now;
    facts.Patched = prediction.Result;
    for (const PatchRecord& record : records) facts.Written += record.ByteCount();
    facts.Growth = plan.GrownSize() - facts.OriginalSize;

    const std::vector<PlannedWindow>& windows = plan.Windows();
    // Bytes behind the header in both files: without them every empty file
    // would be the original, or the result, without its header.
    const bool mayHaveHeader =
        facts.OriginalSize % 1024 == kCopierHeader && facts.OriginalSize > kCopierHeader;
    const bool headerKept = plan.NewSize() > kCopierHeader &&
                            (windows.empty() || windows.front().Begin >= kCopierHeader);
    if (mayHaveHeader && headerKept) {
      // The header is the same in both: its bytes come off both fingerprints.
      uint8_t head[kCopierHeader];
      file.SeekTo(0);
      file.ReadExact(head, kCopierHeader);
      const uint32_t headCrc = Crc32Of(head, kCopierHeader);
      const auto without = [&](const Fingerprint& whole) {
        const uint64_t tail = whole.Size - kCopierHeader;
        return Fingerprint{tail, Crc32OfTail(whole.Crc32, headCrc, tail)};
      };
      facts.Headerless =
          HeaderlessPrints{kCopierHeader, without(facts.Original), without(facts.Patched)};
    }

    const std::vector<ByteRange> ranges = RangesToSave(plan, facts.OriginalSize);
    facts.UndoSize = UndoSizeOf(ranges);
    if (request.Undo && facts.UndoSize <= request.UndoLimit) {
      facts.Undo = UndoOf(file, facts.OriginalSize, ranges);
    }
    file.CloseByteFile();
    return facts;
  });
}

Comparison CompareResult(const std::string& originalName, const std::vector<PatchRecord>& records,
                         const std::string& modifiedName) {
  const RecordTable table = TableOf(records);
  InputFile modified(modifiedName);
  Original original(originalName);
  return original.Guarded([&] {
    ByteFile& file = original.File();
    const WritePlan plan(table, file.FileSize());
    Comparison comparison;
    comparison.ResultSize = plan.NewSize();
    comparison.ModifiedSize = modified.Size();
    ResultComparison compare(modified, comparison);
    ScanResult(file, plan, nullptr, compare, nullptr);
    file.CloseByteFile();
    comparison.Same =
        !comparison.FirstDifference && comparison.ResultSize == comparison.ModifiedSize;
    return comparison;
  });
}

std::optional<uint8_t> OriginalByteAt(const std::string& originalName, uint64_t position) {
  Original original(originalName);
  return original.Guarded([&]() -> std::optional<uint8_t> {
    ByteFile& file = original.File();
    if (position >= file.FileSize()) return std::nullopt;
    uint8_t byte = 0;
    file.SeekTo(position);
    file.ReadExact(&byte, 1);
    file.CloseByteFile();
    return byte;
  });
}

}  // namespace mkpatch
