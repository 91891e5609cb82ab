#include "mkpatch/ips_writer.h"

#include <stdexcept>

#include "mkpatch/ips_limits.h"

namespace mkpatch {
namespace {

void PutU16BE(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value >> 8 & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

void PutU24BE(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value >> 16 & 0xFF));
  PutU16BE(out, value & 0xFFFF);
}

}  // namespace

std::string WriteIps(const std::vector<PlannedRecord>& records, const TargetBytes& target) {
  std::string out = "PATCH";
  out.reserve(PatchSize(records));
  for (const PlannedRecord& r : records) {
    if (!IsRecordStart(r.Offset) || r.Size == 0 || r.Size > kLargestRecord) {
      throw std::logic_error("record cannot be written");
    }
    PutU24BE(out, r.Offset);
    if (r.Kind == RecordKind::Data) {
      PutU16BE(out, r.Size);
      for (uint64_t p = r.Offset; p < uint64_t{r.Offset} + r.Size; ++p) {
        out.push_back(static_cast<char>(target.At(p)));
      }
    } else {
      PutU16BE(out, 0);
      PutU16BE(out, r.Size);
      out.push_back(static_cast<char>(r.RunValue));
    }
  }
  out += "EOF";
  return out;
}

}  // namespace mkpatch
