#include "mkpatch/pe/stub_resource.h"

#include <algorithm>
#include <vector>

#include "base/byte_order.h"
#include "mkpatch/pe/pe_layout.h"

namespace mkpatch {
namespace {

constexpr uint32_t kRcData = 10;
constexpr uint32_t kHighBit = 0x80000000;
constexpr uint32_t kDirectoryHeaderSize = 16;
constexpr uint32_t kLongestText = 256;

// Reads that answer "no" past the end instead of failing: a broken resource
// directory only means the resource is not there.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  bool Has(uint64_t at, uint64_t size) const {
    return at <= bytes_.size() && size <= bytes_.size() - at;
  }
  std::optional<uint16_t> U16(uint64_t at) const {
    if (!Has(at, 2)) return std::nullopt;
    return ReadU16LE(bytes_.data() + at);
  }
  std::optional<uint32_t> U32(uint64_t at) const {
    if (!Has(at, 4)) return std::nullopt;
    return ReadU32LE(bytes_.data() + at);
  }
  std::string_view Slice(uint64_t at, uint64_t size) const { return bytes_.substr(at, size); }

 private:
  std::string_view bytes_;
};

struct Sections {
  const Bytes& File;
  uint64_t Table;
  uint16_t Count;

  // The file position of an address in the image, inside a section's data.
  std::optional<uint64_t> FileOffset(uint32_t rva) const {
    for (uint16_t i = 0; i < Count; ++i) {
      const uint64_t header = Table + uint64_t{i} * 40;
      const auto address = File.U32(header + 12);
      const auto rawSize = File.U32(header + 16);
      const auto rawStart = File.U32(header + 20);
      if (!address || !rawSize || !rawStart) return std::nullopt;
      if (rva >= *address && rva - *address < *rawSize) return uint64_t{*rawStart} + rva - *address;
    }
    return std::nullopt;
  }
};

// The entry of a resource directory whose name or number is wanted;
// returns its OffsetToData field.
template <typename Matches>
std::optional<uint32_t> FindEntry(const Bytes& file, uint64_t directory, Matches matches) {
  const auto named = file.U16(directory + 12);
  const auto numbered = file.U16(directory + 14);
  if (!named || !numbered) return std::nullopt;
  for (uint32_t i = 0; i < uint32_t{*named} + *numbered; ++i) {
    const uint64_t entry = directory + kDirectoryHeaderSize + uint64_t{i} * 8;
    const auto name = file.U32(entry);
    const auto data = file.U32(entry + 4);
    if (!name || !data) return std::nullopt;
    if (matches(*name)) return *data;
  }
  return std::nullopt;
}

bool NameIs(const Bytes& file, uint64_t text, std::string_view wanted) {
  const auto length = file.U16(text);
  if (!length || *length != wanted.size() || !file.Has(text + 2, uint64_t{*length} * 2)) {
    return false;
  }
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (*file.U16(text + 2 + i * 2) != static_cast<uint8_t>(wanted[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> FindStubResource(std::string_view bytes, uint64_t optionalHeader,
                                            uint16_t optionalSize, uint64_t sectionTable,
                                            uint16_t sectionCount) {
  const Bytes file(bytes);
  const auto magic = file.U16(optionalHeader);
  if (!magic) return std::nullopt;
  const uint32_t countField = RvaCountFieldOf(*magic);
  const uint32_t resourceEntryField = DirectoryEntryField(kResourceDirectory, countField);
  if (optionalSize < resourceEntryField + 8) return std::nullopt;
  const auto rvaCount = file.U32(optionalHeader + countField);
  const auto rootRva = file.U32(optionalHeader + resourceEntryField);
  if (!rvaCount || *rvaCount <= kResourceDirectory || !rootRva || *rootRva == 0)
    return std::nullopt;
  const Sections sections{file, sectionTable, sectionCount};
  const auto root = sections.FileOffset(*rootRva);
  if (!root) return std::nullopt;

  const auto types = FindEntry(file, *root, [](uint32_t name) { return name == kRcData; });
  if (!types || !(*types & kHighBit)) return std::nullopt;
  const auto names = FindEntry(file, *root + (*types & ~kHighBit), [&](uint32_t name) {
    return (name & kHighBit) && NameIs(file, *root + (name & ~kHighBit), kStubResourceName);
  });
  if (!names || !(*names & kHighBit)) return std::nullopt;
  const auto language =
      FindEntry(file, *root + (*names & ~kHighBit), [](uint32_t) { return true; });
  if (!language || (*language & kHighBit)) return std::nullopt;
  const auto dataRva = file.U32(*root + *language);
  const auto dataSize = file.U32(*root + *language + 4);
  if (!dataRva || !dataSize) return std::nullopt;
  const auto data = sections.FileOffset(*dataRva);
  const uint32_t size = *dataSize < kLongestText ? *dataSize : kLongestText;
  if (!data || !file.Has(*data, size)) return std::nullopt;
  return std::string(file.Slice(*data, size));
}

uint32_t BlockVersionsOf(std::string_view identity) {
  identity = identity.substr(0, identity.find('\0'));
  std::vector<std::string_view> words;
  for (size_t at = 0; at < identity.size();) {
    const size_t end = std::min(identity.find(' ', at), identity.size());
    if (end > at) words.push_back(identity.substr(at, end - at));
    at = end + 1;
  }
  size_t word = 0;
  while (word < words.size() && words[word] != "blocks") ++word;
  if (word == words.size()) return 1u << 1;
  uint32_t versions = 0;
  for (++word; word < words.size(); ++word) {
    const std::string_view number = words[word];
    if (number.size() > 5 || number.find_first_not_of("0123456789") != std::string_view::npos) {
      break;
    }
    uint32_t value = 0;
    for (const char digit : number) value = value * 10 + static_cast<uint32_t>(digit - '0');
    if (value < 32) versions |= 1u << value;
  }
  return versions;
}

}  // namespace mkpatch
