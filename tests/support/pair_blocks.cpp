#include "pair_blocks.h"

#include <algorithm>
#include <cstdio>

#include "patch/crc32.h"
#include "patch/journal.h"
#include "patch/record_list.h"
#include "patch/record_table.h"
#include "patch/undo_data.h"
#include "patch/write_plan.h"
#include "payload_bytes.h"

namespace {

// "PATCH" in front of the records.
constexpr size_t kPatchHead = 5;

// An equal or longer result gives no cut: 64 bytes to 40 gives 40, 64 to 70 gives nothing.
std::optional<uint64_t> CutOf(const PairBytes& pair) {
  if (pair.patched.size() < pair.original.size()) return pair.patched.size();
  return std::nullopt;
}

std::string Described(ByteView file) {
  // Eight hex digits and the terminating zero; the format pads, so 0x1A2B becomes 00001A2B.
  char crc[9];
  snprintf(crc, sizeof crc, "%08X", Crc32Of(file.data(), file.size()));
  return std::to_string(file.size()) + " байт, CRC32 " + crc;
}

// A start past the end gives no bytes instead of an invalid range.
Bytes Tail(const Bytes& bytes, size_t from) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(std::min(from, bytes.size())), bytes.end());
}

}  // namespace

Bytes UndoOf(const PairBytes& pair) {
  RecordTable table;
  // The patch must have at least its five bytes "PATCH", or the length passed here would wrap
  // round.
  ListRecordRows(pair.patch.data() + kPatchHead, pair.patch.size() - kPatchHead, table);
  const uint64_t length = pair.original.size();
  const WritePlan plan(table, length, kWindowLimits, Placement{0, CutOf(pair)});
  UndoView undo{length, {}};
  for (const ByteRange& range : RangesToSave(plan, length)) {
    // Points into pair.original without copying, so the encoding has to be done while the pair is
    // alive.
    undo.Ranges.push_back(
        SavedRange{range.Position, range.Length, pair.original.data() + range.Position});
  }
  return EncodeUndo(undo);
}

PairCheck PairCheckOf(const PairBytes& pair) {
  PairCheck check;
  check.HasFingerprints = true;
  check.Original = FingerprintOf(pair.original);
  check.Patched = FingerprintOf(pair.patched);
  check.Name = pair.name;
  check.CutTo = CutOf(pair);
  if (pair.undo) check.Undo = UndoOf(pair);
  if (pair.header > 0) {
    check.Headerless =
        HeaderlessPrints{pair.header, FingerprintOf(Tail(pair.original, pair.header)),
                         FingerprintOf(Tail(pair.patched, pair.header))};
  }
  return check;
}

CheckBlock BlockOf(const PairBytes& first, const std::vector<PairBytes>& further) {
  const PairCheck check = PairCheckOf(first);
  CheckBlock block;
  block.Version = kCheckBlockVersion2;
  block.HasFingerprints = check.HasFingerprints;
  block.Original = check.Original;
  block.Patched = check.Patched;
  block.Name = check.Name;
  block.CutTo = check.CutTo;
  block.Undo = check.Undo;
  block.Headerless = check.Headerless;
  for (const PairBytes& pair : further) {
    FurtherPair next;
    // Fills only the PairCheck part of the further pair; its patch is added next, as only the
    // first pair's patch is the payload.
    static_cast<PairCheck&>(next) = PairCheckOf(pair);
    next.Patch = pair.patch;
    block.Pairs.push_back(std::move(next));
  }
  return block;
}

Bytes PayloadWithBlock(const PairBytes& first, const std::vector<PairBytes>& further) {
  return Join({first.patch, EncodeCheckBlock(BlockOf(first, further))});
}

std::string MismatchNotice(const std::vector<std::pair<std::string, Bytes>>& expected,
                           const std::string& chosenName, ByteView chosen) {
  bool named = false;
  std::string text = "Выбранный файл не подходит для этого патча!";
  for (const auto& [name, bytes] : expected) {
    // One named original is enough for the chosen file's name and the closing line to appear.
    named = named || !name.empty();
    text += "\r\nОжидается: " + (name.empty() ? "" : name + ", ") + Described(bytes);
  }
  text += "\r\nВыбран: " + (named ? chosenName + ", " : "") + Described(chosen);
  if (named) text += "\r\nНужен файл той версии игры, для которой сделан патч.";
  return text;
}

namespace {

uint32_t LittleEndian(ByteView bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | bytes.data()[at + static_cast<size_t>(i)];
  return value;
}

void AddSpots(ByteView block, size_t begin, size_t end, const std::string& level, int& pairs,
              std::vector<SectionSpot>& spots) {
  for (size_t at = begin; at + kSectionHeadSize <= end;) {
    const uint32_t kind = LittleEndian(block, at, 2);
    const uint32_t length = LittleEndian(block, at + 4, 4);
    const size_t body = at + kSectionHeadSize;
    if (kind == kPairSection) {
      AddSpots(block, body, body + length, "pair " + std::to_string(++pairs + 1) + " ", pairs,
               spots);
    } else {
      spots.push_back(
          {level + "kind " + std::to_string(kind), length > 0 ? body + length / 2 : at});
    }
    at = body + length;
  }
}

}  // namespace

std::vector<SectionSpot> SectionSpots(ByteView block) {
  std::vector<SectionSpot> spots;
  int pairs = 0;
  AddSpots(block, kCheckBlock2HeadSize, block.size() - kCheckBlockTailSize, "", pairs, spots);
  spots.push_back({"magic", 3});
  spots.push_back({"checksum", block.size() - 2});
  return spots;
}
