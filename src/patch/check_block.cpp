#include "patch/check_block.h"

#include <cstring>

#include "patch/crc32.h"

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint16_t U16At(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32At(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint64_t U64At(const uint8_t* p) {
  return uint64_t{U32At(p)} | (uint64_t{U32At(p + 4)} << 32);
}

// Field positions inside the head.
constexpr size_t kVersionAt = 8;
constexpr size_t kFlagsAt = 10;
constexpr size_t kLengthAt = 12;
constexpr size_t kOriginalSizeAt = 16;
constexpr size_t kOriginalCrcAt = 24;
constexpr size_t kPatchedSizeAt = 28;
constexpr size_t kPatchedCrcAt = 36;
constexpr size_t kDescriptionLengthAt = 40;

// The block's whole length as its head states it, or 0 when the head is not
// one of ours.
uint32_t StatedLength(const uint8_t* head) {
  if (std::memcmp(head, kCheckBlockMagic, sizeof kCheckBlockMagic) != 0) return 0;
  if (U16At(head + kVersionAt) != kCheckBlockVersion) return 0;
  const uint32_t description = U32At(head + kDescriptionLengthAt);
  if (description > kCheckBlockMaxDescription) return 0;
  const uint32_t length = U32At(head + kLengthAt);
  return length == kCheckBlockMinSize + description ? length : 0;
}

}  // namespace

std::vector<uint8_t> EncodeCheckBlock(const CheckBlock& block) {
  const auto description = static_cast<uint32_t>(block.Description.size());
  std::vector<uint8_t> out(kCheckBlockMagic, kCheckBlockMagic + sizeof kCheckBlockMagic);
  PutU16(out, kCheckBlockVersion);
  PutU16(out, block.HasFingerprints ? kCheckBlockHasFingerprints : 0);
  PutU32(out, kCheckBlockMinSize + description);
  const Fingerprint none;
  const Fingerprint& original = block.HasFingerprints ? block.Original : none;
  const Fingerprint& patched = block.HasFingerprints ? block.Patched : none;
  PutU64(out, original.Size);
  PutU32(out, original.Crc32);
  PutU64(out, patched.Size);
  PutU32(out, patched.Crc32);
  PutU32(out, description);
  out.insert(out.end(), block.Description.begin(), block.Description.end());
  PutU32(out, Crc32Of(out.data(), out.size()));
  return out;
}

std::optional<CheckBlock> DecodeCheckBlock(const uint8_t* bytes, size_t available) {
  if (available < kCheckBlockMinSize) return std::nullopt;
  const uint32_t length = StatedLength(bytes);
  if (length == 0 || length > available) return std::nullopt;
  const uint32_t covered = length - kCheckBlockTailSize;
  if (Crc32Of(bytes, covered) != U32At(bytes + covered)) return std::nullopt;

  const uint16_t flags = U16At(bytes + kFlagsAt);
  if ((flags & ~kCheckBlockHasFingerprints) != 0) return std::nullopt;
  CheckBlock block;
  block.HasFingerprints = (flags & kCheckBlockHasFingerprints) != 0;
  block.Original = {U64At(bytes + kOriginalSizeAt), U32At(bytes + kOriginalCrcAt)};
  block.Patched = {U64At(bytes + kPatchedSizeAt), U32At(bytes + kPatchedCrcAt)};
  if (!block.HasFingerprints &&
      (block.Original != Fingerprint{} || block.Patched != Fingerprint{})) {
    return std::nullopt;
  }
  block.Description.assign(reinterpret_cast<const char*>(bytes + kCheckBlockHeadSize),
                           covered - kCheckBlockHeadSize);
  return block;
}

std::optional<CheckBlock> ReadCheckBlock(ByteFile& file, uint64_t position) {
  // A block lies within the reach of a position; past it there is none.
  if (position > kLargestPosition) return std::nullopt;
  uint8_t head[kCheckBlockHeadSize];
  file.SeekTo(static_cast<uint32_t>(position));
  if (file.ReadCounted(head, sizeof head) != sizeof head) return std::nullopt;
  const uint32_t length = StatedLength(head);
  if (length == 0) return std::nullopt;
  std::vector<uint8_t> bytes(head, head + sizeof head);
  bytes.resize(length);
  const uint32_t rest = length - kCheckBlockHeadSize;
  if (file.ReadCounted(bytes.data() + kCheckBlockHeadSize, rest) != rest) return std::nullopt;
  return DecodeCheckBlock(bytes.data(), bytes.size());
}

Fingerprint FingerprintOf(ByteFile& file, ReadObserver* observer) {
  // Large enough that the platform's per-call cost vanishes, small enough
  // that a file of any size is never held whole.
  constexpr uint32_t kBlock = 1024 * 1024;
  std::vector<uint8_t> buffer(kBlock);
  Fingerprint result;
  uint32_t state = kCrc32Initial;
  const uint64_t total = observer != nullptr ? file.FileSize() : 0;
  file.SeekTo(0);
  for (;;) {
    const uint32_t got = file.ReadCounted(buffer.data(), kBlock);
    if (got == 0) break;
    state = Crc32Update(state, buffer.data(), got);
    result.Size += got;
    if (observer != nullptr) observer->ShowReadProgress(result.Size, total);
  }
  result.Crc32 = Crc32Final(state);
  return result;
}
