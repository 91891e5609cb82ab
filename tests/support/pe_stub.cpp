#include "pe_stub.h"

namespace {

// Writes in place, so the string must already reach past the field.
void PutU16LE(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void PutU32LE(std::string& bytes, size_t at, uint32_t value) {
  PutU16LE(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
  PutU16LE(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// A resource directory of one RCDATA entry with one language, for the
// image address `rva`: root, type and name directories, the name, the data
// entry and the data.
std::string ResourceDirectory(uint32_t rva, const std::string& name, const std::string& text) {
  std::string bytes(0x60, '\0');
  // Each directory is a 16-byte header and one 8-byte entry, so the next starts 0x18 later. The
  // header counts named entries at 12 and those with an id at 14.
  const auto directory = [&](size_t at, bool named, uint32_t id, uint32_t target) {
    PutU16LE(bytes, at + (named ? 12 : 14), 1);
    PutU32LE(bytes, at + 16, id);
    PutU32LE(bytes, at + 20, target);
  };
  directory(0x00, false, 10, 0x80000000 | 0x18);  // RT_RCDATA
  // The high bit marks the id as the offset of a name and the target as another directory. The
  // next target, 0x48, is without it and so leads to the data entry.
  directory(0x18, true, 0x80000000 | 0x60, 0x80000000 | 0x30);
  directory(0x30, false, 0x419, 0x48);
  // An image address, unlike the offsets above, hence rva. The text follows the name's two-byte
  // length and its two-byte characters: a name of four puts it at 0x60 + 2 + 8 = 0x6A.
  PutU32LE(bytes, 0x48, rva + 0x60 + 2 + 2 * static_cast<uint32_t>(name.size()));
  PutU32LE(bytes, 0x4C, static_cast<uint32_t>(text.size()));
  std::string label(2, '\0');
  PutU16LE(label, 0, static_cast<uint16_t>(name.size()));
  // A zero high byte makes UTF-16 of ASCII characters only.
  for (const char c : name) label += std::string{c, '\0'};
  return bytes + label + text;
}

}  // namespace

std::string MakeStub(const StubShape& shape) {
  constexpr size_t kHeaders = 0x200;
  std::string bytes(kHeaders + shape.SectionSize, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  constexpr size_t pe = 0x40;
  PutU32LE(bytes, 0x3C, pe);
  bytes.replace(pe, 4, std::string("PE\0\0", 4));
  const size_t coff = pe + 4;
  // PE32+ widens four fields before the data directories to 8 bytes.
  const bool plus = shape.Magic == 0x20B;
  const size_t optionalSize = plus ? 0xF0 : 0xE0;
  const size_t countAt = plus ? 108 : 92;
  const size_t directories = countAt + 4;
  PutU16LE(bytes, coff, shape.Machine);
  PutU16LE(bytes, coff + 2, 1);  // sections
  PutU16LE(bytes, coff + 16, static_cast<uint16_t>(optionalSize));
  PutU16LE(bytes, coff + 18, shape.Characteristics);
  const size_t optional = coff + 20;
  PutU16LE(bytes, optional, shape.Magic);
  PutU32LE(bytes, optional + 60, kHeaders);
  PutU16LE(bytes, optional + 68, shape.Subsystem);
  PutU32LE(bytes, optional + countAt, 16);  // data directories
  PutU32LE(bytes, optional + directories + 4 * 8 + 4, shape.CertificateSize);
  const size_t section = optional + optionalSize;
  bytes.replace(section, 5, ".text");
  PutU32LE(bytes, section + 16, shape.SectionSize);
  PutU32LE(bytes, section + 20, kHeaders);
  // Code that is neither zero nor the marker.
  for (size_t i = 0; i < shape.SectionSize; ++i)
    bytes[kHeaders + i] = static_cast<char>(0x90 + i % 7);
  constexpr uint32_t kSectionAddress = 0x1000;
  PutU32LE(bytes, section + 8, shape.SectionSize);
  PutU32LE(bytes, section + 12, kSectionAddress);
  if (!shape.ResourceName.empty()) {
    const std::string resources =
        ResourceDirectory(kSectionAddress, shape.ResourceName, shape.ResourceText);
    if (resources.size() + 4 <= shape.SectionSize) {
      bytes.replace(kHeaders, resources.size(), resources);
      PutU32LE(bytes, optional + directories + 2 * 8, kSectionAddress);
      PutU32LE(bytes, optional + directories + 2 * 8 + 4, static_cast<uint32_t>(resources.size()));
    }
  }
  if (shape.EndsInZeros && shape.SectionSize >= 4) bytes.replace(bytes.size() - 4, 4, 4, '\0');
  return bytes + shape.Appended;
}
