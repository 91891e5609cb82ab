#include "patch/check_block.h"

#include <cstring>

#include "base/byte_order.h"
#include "patch/crc32.h"
#include "patch/record_stream.h"
#include "patch/undo_data.h"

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
void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t size) {
  const auto* begin = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), begin, begin + size);
}

// Field positions inside the head of version 1.
constexpr size_t kVersionAt = 8;
constexpr size_t kFlagsAt = 10;
constexpr size_t kLengthAt = 12;
constexpr size_t kOriginalSizeAt = 16;
constexpr size_t kOriginalCrcAt = 24;
constexpr size_t kPatchedSizeAt = 28;
constexpr size_t kPatchedCrcAt = 36;
constexpr size_t kDescriptionLengthAt = 40;

constexpr uint32_t kFingerprintsSize = 24;
constexpr uint32_t kHeaderlessSize = 4 + kFingerprintsSize;

// The block's whole length as its head states it, or 0 when the head is not
// one of ours. Needs kCheckBlockHeadSize bytes for version 1 and
// kCheckBlock2HeadSize for version 2, which are fewer.
uint32_t StatedLength(const uint8_t* head, size_t available) {
  if (available < kCheckBlock2HeadSize) return 0;
  if (std::memcmp(head, kCheckBlockMagic, sizeof kCheckBlockMagic) != 0) return 0;
  const uint16_t version = ReadU16LE(head + kVersionAt);
  const uint32_t length = ReadU32LE(head + kLengthAt);
  if (version == kCheckBlockVersion2) {
    if (length < kCheckBlock2HeadSize + kCheckBlockTailSize || length > kCheckBlockMaxSize)
      return 0;
    return length;
  }
  if (version != kCheckBlockVersion || available < kCheckBlockHeadSize) return 0;
  const uint32_t description = ReadU32LE(head + kDescriptionLengthAt);
  if (description > kCheckBlockMaxDescription) return 0;
  return length == kCheckBlockMinSize + description ? length : 0;
}

void PutSection(std::vector<uint8_t>& out, uint16_t kind, const std::vector<uint8_t>& body) {
  PutU16(out, kind);
  PutU16(out, 0);
  PutU32(out, static_cast<uint32_t>(body.size()));
  PutBytes(out, body.data(), body.size());
}

std::vector<uint8_t> FingerprintsBody(const Fingerprint& original, const Fingerprint& patched) {
  std::vector<uint8_t> body;
  PutU64(body, original.Size);
  PutU32(body, original.Crc32);
  PutU64(body, patched.Size);
  PutU32(body, patched.Crc32);
  return body;
}

void PutPairSections(std::vector<uint8_t>& out, const PairCheck& pair) {
  if (pair.HasFingerprints) {
    PutSection(out, kFingerprintsSection, FingerprintsBody(pair.Original, pair.Patched));
  }
  if (!pair.Name.empty()) {
    PutSection(out, kNameSection, std::vector<uint8_t>(pair.Name.begin(), pair.Name.end()));
  }
  if (!pair.Undo.empty()) PutSection(out, kUndoSection, pair.Undo);
  if (pair.CutTo) {
    std::vector<uint8_t> body;
    PutU64(body, *pair.CutTo);
    PutSection(out, kCutSection, body);
  }
  if (pair.Headerless) {
    const std::vector<uint8_t> prints =
        FingerprintsBody(pair.Headerless->Original, pair.Headerless->Patched);
    std::vector<uint8_t> body;
    body.reserve(4 + prints.size());
    PutU32(body, pair.Headerless->HeaderSize);
    PutBytes(body, prints.data(), prints.size());
    PutSection(out, kHeaderlessSection, body);
  }
}

std::vector<uint8_t> EncodeVersion2(const CheckBlock& block) {
  std::vector<uint8_t> out(kCheckBlockMagic, kCheckBlockMagic + sizeof kCheckBlockMagic);
  PutU16(out, kCheckBlockVersion2);
  PutU16(out, 0);
  PutU32(out, 0);  // the length, once known
  PutPairSections(out, block.First());
  if (!block.Description.empty()) {
    PutSection(out, kDescriptionSection,
               std::vector<uint8_t>(block.Description.begin(), block.Description.end()));
  }
  for (const FurtherPair& pair : block.Pairs) {
    std::vector<uint8_t> body;
    PutPairSections(body, pair);
    PutSection(body, kPatchSection, pair.Patch);
    PutSection(out, kPairSection, body);
  }
  const auto length = static_cast<uint32_t>(out.size() + kCheckBlockTailSize);
  for (int i = 0; i < 4; ++i) out[kLengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
  PutU32(out, Crc32Of(out.data(), out.size()));
  return out;
}

bool IsWholePatch(const uint8_t* bytes, size_t size) {
  static constexpr uint8_t kHeader[] = {'P', 'A', 'T', 'C', 'H'};
  if (size < sizeof kHeader || std::memcmp(bytes, kHeader, sizeof kHeader) != 0) return false;
  RecordStream stream(bytes + sizeof kHeader, size - sizeof kHeader);
  PatchRecord record;
  RecordStep step;
  while ((step = stream.Next(record)) == RecordStep::Record) {
  }
  return step == RecordStep::Terminator && stream.Position() == size - sizeof kHeader;
}

// Reads the sections of bytes[0, size) into pair (and the description and
// further pairs into block, where given). False when they are not well
// formed: a section past the end, one of a kind twice, a known one of the
// wrong size, flags set.
bool ReadSections(const uint8_t* bytes, size_t size, PairCheck& pair, CheckBlock* block,
                  ByteList* patch) {
  uint32_t seen = 0;
  size_t at = 0;
  while (at < size) {
    if (size - at < kSectionHeadSize) return false;
    const uint16_t kind = ReadU16LE(bytes + at);
    const uint16_t flags = ReadU16LE(bytes + at + 2);
    const uint32_t length = ReadU32LE(bytes + at + 4);
    at += kSectionHeadSize;
    if (flags != 0 || length > size - at) return false;
    const uint8_t* body = bytes + at;
    at += length;
    // A known kind once on a level (pairs aside); a later version's kinds
    // are passed over however often they come.
    if (kind >= kFingerprintsSection && kind <= kPatchSection && kind != kPairSection) {
      if ((seen & (1u << kind)) != 0) return false;
      seen |= 1u << kind;
    }
    switch (kind) {
      case kFingerprintsSection:
        if (length != kFingerprintsSize) return false;
        pair.HasFingerprints = true;
        pair.Original = {ReadU64LE(body), ReadU32LE(body + 8)};
        pair.Patched = {ReadU64LE(body + 12), ReadU32LE(body + 20)};
        break;
      case kNameSection:
        pair.Name.assign(reinterpret_cast<const char*>(body), length);
        break;
      case kDescriptionSection:
        if (block == nullptr || length > kCheckBlockMaxDescription) return false;
        block->Description.assign(reinterpret_cast<const char*>(body), length);
        break;
      case kUndoSection:
        if (!ReadUndo(body, length)) return false;
        pair.Undo.assign(body, body + length);
        break;
      case kCutSection:
        if (length != 8) return false;
        pair.CutTo = ReadU64LE(body);
        break;
      case kHeaderlessSection:
        // The copier's header is 512 bytes; the program knows no other.
        if (length != kHeaderlessSize || ReadU32LE(body) != kCopierHeaderSize) return false;
        pair.Headerless = HeaderlessPrints{ReadU32LE(body),
                                           {ReadU64LE(body + 4), ReadU32LE(body + 12)},
                                           {ReadU64LE(body + 16), ReadU32LE(body + 24)}};
        break;
      case kPairSection: {
        if (block == nullptr) return false;
        FurtherPair further;
        if (!ReadSections(body, length, further, nullptr, &further.Patch)) return false;
        block->Pairs.push_back(std::move(further));
        break;
      }
      case kPatchSection:
        // A whole IPS patch, "PATCH" to "EOF", so that listing it never fails.
        if (patch == nullptr || !IsWholePatch(body, length)) return false;
        patch->assign(body, body + length);
        break;
      default:
        break;  // a kind of a later version
    }
  }
  // A further pair without a patch of its own is no pair.
  return patch == nullptr || (seen & (1u << kPatchSection)) != 0;
}

std::optional<CheckBlock> DecodeVersion2(const uint8_t* bytes, uint32_t length) {
  if (ReadU16LE(bytes + kFlagsAt) != 0) return std::nullopt;
  CheckBlock block;
  block.Version = kCheckBlockVersion2;
  const uint32_t covered = length - kCheckBlockTailSize;
  // The block's own sections are its first pair's.
  if (!ReadSections(bytes + kCheckBlock2HeadSize, covered - kCheckBlock2HeadSize, block, &block,
                    nullptr)) {
    return std::nullopt;
  }
  return block;
}

}  // namespace

PairCheck::PairCheck(const PairCheck& other) = default;
PairCheck::PairCheck(PairCheck&& other) noexcept = default;
PairCheck& PairCheck::operator=(const PairCheck& other) = default;
PairCheck& PairCheck::operator=(PairCheck&& other) noexcept = default;
PairCheck::~PairCheck() = default;

FurtherPair::FurtherPair(const FurtherPair& other) = default;
FurtherPair::FurtherPair(FurtherPair&& other) noexcept = default;
FurtherPair& FurtherPair::operator=(const FurtherPair& other) = default;
FurtherPair& FurtherPair::operator=(FurtherPair&& other) noexcept = default;
FurtherPair::~FurtherPair() = default;

CheckBlock::CheckBlock(const CheckBlock& other) = default;
CheckBlock::CheckBlock(CheckBlock&& other) noexcept = default;
CheckBlock& CheckBlock::operator=(const CheckBlock& other) = default;
CheckBlock& CheckBlock::operator=(CheckBlock&& other) noexcept = default;
CheckBlock::~CheckBlock() = default;

std::vector<uint8_t> EncodeCheckBlock(const CheckBlock& block) {
  if (block.Version == kCheckBlockVersion2) return EncodeVersion2(block);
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
  PutBytes(out, block.Description.data(), block.Description.size());
  PutU32(out, Crc32Of(out.data(), out.size()));
  return out;
}

std::optional<CheckBlock> DecodeCheckBlock(const uint8_t* bytes, size_t available) {
  const uint32_t length = StatedLength(bytes, available);
  if (length == 0 || length > available) return std::nullopt;
  const uint32_t covered = length - kCheckBlockTailSize;
  if (Crc32Of(bytes, covered) != ReadU32LE(bytes + covered)) return std::nullopt;
  if (ReadU16LE(bytes + kVersionAt) == kCheckBlockVersion2) return DecodeVersion2(bytes, length);

  const uint16_t flags = ReadU16LE(bytes + kFlagsAt);
  if ((flags & ~kCheckBlockHasFingerprints) != 0) return std::nullopt;
  CheckBlock block;
  block.HasFingerprints = (flags & kCheckBlockHasFingerprints) != 0;
  block.Original = {ReadU64LE(bytes + kOriginalSizeAt), ReadU32LE(bytes + kOriginalCrcAt)};
  block.Patched = {ReadU64LE(bytes + kPatchedSizeAt), ReadU32LE(bytes + kPatchedCrcAt)};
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
  file.SeekTo(position);
  const uint32_t got = file.ReadCounted(head, sizeof head);
  const uint32_t length = StatedLength(head, got);
  // A length past the file's end is no block: known before it is held.
  if (length == 0 || length > file.FileSize() - position) return std::nullopt;
  const uint32_t have = length < got ? length : got;
  ByteList bytes(head, have);
  bytes.resize(length);
  const uint32_t rest = length - have;
  if (file.ReadCounted(bytes.data() + have, rest) != rest) return std::nullopt;
  return DecodeCheckBlock(bytes.data(), bytes.size());
}

Fingerprint FingerprintOf(ByteFile& file, ReadObserver* observer, uint64_t skip) {
  // Large enough that the platform's per-call cost vanishes, small enough
  // that a file of any size is never held whole.
  constexpr uint32_t kBlock = 1024 * 1024;
  ByteList buffer(kBlock);
  Fingerprint result;
  uint32_t state = kCrc32Initial;
  const uint64_t total = observer != nullptr ? file.FileSize() : 0;
  file.SeekTo(skip);
  uint64_t done = skip;
  for (;;) {
    const uint32_t got = file.ReadCounted(buffer.data(), kBlock);
    if (got == 0) break;
    state = Crc32Update(state, buffer.data(), got);
    result.Size += got;
    done += got;
    if (observer != nullptr) observer->ShowReadProgress(done, total);
  }
  result.Crc32 = Crc32Final(state);
  return result;
}
