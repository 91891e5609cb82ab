#include "mkpatch/ips_writer.h"

#include <algorithm>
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
      // The modified file's bytes in one piece, then any that lie past its end.
      const uint64_t end = uint64_t{r.Offset} + r.Size;
      const std::string_view modified = target.Modified();
      const uint64_t inside = std::min<uint64_t>(end, modified.size());
      if (inside > r.Offset) {
        out.append(modified.substr(r.Offset, static_cast<size_t>(inside - r.Offset)));
      }
      for (uint64_t p = std::max<uint64_t>(r.Offset, inside); p < end; ++p) {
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
