#include "mkpatch/authoring/ips_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/byte_order.h"
#include "mkpatch/authoring/ips_limits.h"

namespace mkpatch {
namespace {

char* PutU16BE(char* out, uint32_t value) {
  WriteU16BE(out, static_cast<uint16_t>(value));
  return out + 2;
}

char* PutU24BE(char* out, uint32_t value) {
  WriteU24BE(out, value);
  return out + 3;
}

}  // namespace

std::string WriteIps(const std::vector<PlannedRecord>& records, const TargetBytes& target) {
  // Sized once and filled in place.
  std::string out(static_cast<size_t>(PatchSize(records)), '\0');
  char* at = out.data();
  std::memcpy(at, "PATCH", 5);
  at += 5;
  const std::string_view modified = target.Modified();
  for (const PlannedRecord& r : records) {
    if (!IsRecordStart(r.Offset) || r.Size == 0 || r.Size > kLargestRecord) {
      throw std::logic_error("record cannot be written");
    }
    at = PutU24BE(at, r.Offset);
    if (r.Kind == RecordKind::Data) {
      at = PutU16BE(at, r.Size);
      // The modified file's bytes in one piece, then any that lie past its end.
      const uint64_t end = uint64_t{r.Offset} + r.Size;
      const uint64_t inside = std::min<uint64_t>(end, modified.size());
      if (inside > r.Offset) {
        const auto length = static_cast<size_t>(inside - r.Offset);
        std::memcpy(at, modified.data() + r.Offset, length);
        at += length;
      }
      for (uint64_t p = std::max<uint64_t>(r.Offset, inside); p < end; ++p) {
        *at++ = static_cast<char>(target.At(p));
      }
    } else {
      at = PutU16BE(at, 0);
      at = PutU16BE(at, r.Size);
      *at++ = static_cast<char>(r.RunValue);
    }
  }
  std::memcpy(at, "EOF", 3);
  return out;
}

}  // namespace mkpatch
