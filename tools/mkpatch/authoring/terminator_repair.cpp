#include "mkpatch/authoring/terminator_repair.h"

#include "base/byte_order.h"
#include "base/text.h"
#include "mkpatch/authoring/ips_limits.h"
#include "mkpatch/shared/number_text.h"

namespace mkpatch {
namespace {

constexpr uint32_t kBefore = kTerminatorOffset - 1;  // 454F45

// Records are views: the bytes of one made here are kept in made.
using Made = std::deque<std::vector<uint8_t>>;

PatchRecord Data(Made& made, uint32_t offset, std::vector<uint8_t> bytes) {
  made.push_back(std::move(bytes));
  PatchRecord r;
  r.Offset = offset;
  r.Length = static_cast<uint16_t>(made.back().size());
  r.Data = made.back().data();
  return r;
}

PatchRecord Run(uint32_t offset, uint32_t count, uint8_t value) {
  PatchRecord r;
  r.Offset = offset;
  r.RunCount = static_cast<uint16_t>(count);
  r.RunValue = value;
  return r;
}

bool Covers(const PatchRecord& r, uint32_t position) {
  return position >= r.Offset && position - r.Offset < r.ByteCount();
}

uint8_t ByteOf(const PatchRecord& r, uint32_t position) {
  return r.IsRun() ? r.RunValue : r.Data[position - r.Offset];
}

std::string Hex2(uint8_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0xF]};
}

// The record moved to 454F45 with `before` in front; as few records and
// bytes as the format allows.
std::vector<PatchRecord> Moved(Made& made, const PatchRecord& r, uint8_t before, std::string& how) {
  if (!r.IsRun()) {
    std::vector<uint8_t> bytes{before};
    bytes.insert(bytes.end(), r.Data, r.Data + r.Length);
    if (bytes.size() <= kLargestRecord) {
      how = "a data record of " + Counted(bytes.size(), "byte", "bytes") + " at 454F45";
      return {Data(made, kBefore, std::move(bytes))};
    }
    const uint8_t last = bytes.back();
    bytes.pop_back();
    const uint32_t next = kBefore + kLargestRecord;
    how = "a data record of " + Counted(bytes.size(), "byte", "bytes") +
          " at 454F45 and its last byte in a record of its own at " + HexText(next);
    return {Data(made, kBefore, std::move(bytes)), Data(made, next, {last})};
  }
  const uint32_t count = r.RunCount;
  const uint8_t value = r.RunValue;
  if (before == value && count < kLargestRecord) {
    how = "a run of " + std::to_string(count + 1) + " x " + HexText(value) + " at 454F45";
    return {Run(kBefore, count + 1, value)};
  }
  if (before == value) {
    how = "a run of " + std::to_string(count) + " x " + HexText(value) +
          " at 454F45 and its last byte in a record of its own at " +
          HexText(kBefore + kLargestRecord);
    return {Run(kBefore, count, value), Data(made, kBefore + kLargestRecord, {value})};
  }
  // Up to this count one data record costs no more than a data record of
  // two bytes and a run after it.
  constexpr uint32_t kLongestAsData = kRunRecordSize + 1;
  if (count <= kLongestAsData) {
    std::vector<uint8_t> bytes(count + 1, value);
    bytes[0] = before;
    how = "a data record of " + Counted(bytes.size(), "byte", "bytes") + " at 454F45";
    return {Data(made, kBefore, std::move(bytes))};
  }
  how = "a data record of 2 bytes at 454F45 and a run of " + std::to_string(count - 1) + " x " +
        HexText(value) + " at 454F47";
  return {Data(made, kBefore, {before, value}), Run(kBefore + 2, count - 1, value)};
}

void PutU24(std::string& out, uint32_t v) {
  out.resize(out.size() + 3);
  WriteU24BE(out.data() + out.size() - 3, v);
}

void PutU16(std::string& out, uint32_t v) {
  out.resize(out.size() + 2);
  WriteU16BE(out.data() + out.size() - 2, static_cast<uint16_t>(v));
}

}  // namespace

TerminatorRepair RepairTerminatorOffset(const std::vector<PatchRecord>& records,
                                        std::optional<uint8_t> originalByte,
                                        const std::string& originalName) {
  TerminatorRepair repair;
  uint8_t standing = originalByte.value_or(0);
  std::string source =
      originalByte ? originalName + "'s byte there"
                   : "a zero byte of the file's growth, as " + originalName + " ends before it";
  for (size_t i = 0; i < records.size(); ++i) {
    const PatchRecord& r = records[i];
    const std::string number = "record " + std::to_string(i + 1);
    if (r.Offset != kTerminatorOffset) {
      repair.Records.push_back(r);
      if (Covers(r, kBefore)) {
        standing = ByteOf(r, kBefore);
        source = "the byte " + number + " writes there";
      }
      continue;
    }
    if (r.ByteCount() == 0) {
      repair.Notes.push_back(number +
                             " starts at offset 454F46, which the program reads as \"EOF\"; it "
                             "is a run of 0 bytes, which writes nothing: left out");
      continue;
    }
    std::string how;
    for (PatchRecord& moved : Moved(*repair.Made, r, standing, how))
      repair.Records.push_back(std::move(moved));
    repair.Notes.push_back(number +
                           " starts at offset 454F46, which the program reads as \"EOF\"; "
                           "repaired: it is now " +
                           how + ", beginning with " + Hex2(standing) + ", " + source);
  }
  return repair;
}

std::string EncodeIps(const std::vector<PatchRecord>& records) {
  std::string out = "PATCH";
  for (const PatchRecord& r : records) {
    PutU24(out, r.Offset);
    PutU16(out, r.Length);
    if (r.IsRun()) {
      PutU16(out, r.RunCount);
      out.push_back(static_cast<char>(r.RunValue));
    } else {
      out.append(reinterpret_cast<const char*>(r.Data), r.Length);
    }
  }
  return out + "EOF";
}

}  // namespace mkpatch
