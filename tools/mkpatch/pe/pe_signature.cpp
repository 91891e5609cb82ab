#include "mkpatch/pe/pe_signature.h"

#include "base/byte_order.h"
#include "mkpatch/pe/pe_layout.h"
#include "mkpatch/shared/number_text.h"

namespace mkpatch {
namespace {

bool Holds(std::string_view bytes, uint64_t at, uint64_t size) {
  return at <= bytes.size() && size <= bytes.size() - at;
}

}  // namespace

std::optional<CertificateTable> CertificateTableOf(std::string_view bytes) {
  if (!Holds(bytes, 0, kPeHeaderOffsetField + 4) || bytes.substr(0, 2) != "MZ") return std::nullopt;
  const uint64_t pe = ReadU32LE(bytes.data() + kPeHeaderOffsetField);
  if (!Holds(bytes, pe, 4 + kCoffHeaderSize + 2) ||
      bytes.substr(pe, 4) != std::string_view("PE\0\0", 4)) {
    return std::nullopt;
  }
  const uint64_t optional = pe + 4 + kCoffHeaderSize;
  const uint16_t optionalSize = ReadU16LE(bytes.data() + pe + 4 + 16);
  const uint16_t magic = ReadU16LE(bytes.data() + optional);
  // Where the count of data directories stands; the directories follow it.
  uint64_t countField;
  if (magic == kOptionalMagicPe32) {
    countField = kRvaCountField;
  } else if (magic == kOptionalMagicPe32Plus) {
    countField = kRvaCountFieldPe32Plus;
  } else {
    return std::nullopt;
  }
  const uint64_t entry = countField + 4 + kSecurityDirectory * 8;
  if (optionalSize < entry + 8 || !Holds(bytes, optional, entry + 8)) return std::nullopt;
  if (ReadU32LE(bytes.data() + optional + countField) <= kSecurityDirectory) return std::nullopt;
  CertificateTable table{ReadU32LE(bytes.data() + optional + entry),
                         ReadU32LE(bytes.data() + optional + entry + 4)};
  if (table.Size == 0) return std::nullopt;
  return table;
}

std::string MisplacedCertificateTable(const CertificateTable& table, uint64_t fileSize,
                                      uint64_t payloadEnd, uint64_t blockEnd) {
  const uint64_t end = uint64_t{table.Offset} + table.Size;
  if (end > fileSize) {
    return "would end at " + BytePosition(end) + ", past the file's end at " +
           BytePosition(fileSize);
  }
  if (table.Offset < payloadEnd) {
    return "starts before the payload's end at " + BytePosition(payloadEnd);
  }
  if (table.Offset < blockEnd) {
    return "starts inside the check block, which ends at " + BytePosition(blockEnd);
  }
  return {};
}

}  // namespace mkpatch
