#include "patch/check_block.h"

#include <cstring>

#include "base/byte_order.h"
#include "patch/crc32.h"
#include "patch/record_stream.h"
#include "patch/undo_data.h"

namespace {

// The Put functions write the lowest byte first by shifting, so the result doesn't depend on the
// processor's byte order: 0x0102 becomes 02 01.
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

uint32_t ReadU32LE(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Field positions inside the head of version 1.
constexpr size_t kVersionAt = 8;
constexpr size_t kFlagsAt = 10;
constexpr size_t kLengthAt = 12;
// The positions from here on hold for version 1 only. Version 2 shares the fields before them and
// starts its sections at byte 16.
constexpr size_t kOriginalSizeAt = 16;
constexpr size_t kOriginalCrcAt = 24;
constexpr size_t kPatchedSizeAt = 28;
constexpr size_t kPatchedCrcAt = 36;
constexpr size_t kDescriptionLengthAt = 40;

// Two fingerprints of 12 bytes, each a u64 size and a u32 CRC.
constexpr uint32_t kFingerprintsSize = 24;
constexpr uint32_t kHeaderlessSize = 4 + kFingerprintsSize;

bool StartsWithMagic(const uint8_t* head, size_t available) {
  return available >= kCheckBlock2HeadSize &&
         std::memcmp(head, kCheckBlockMagic, sizeof kCheckBlockMagic) == 0;
}

// The block's whole length as the head of a block that starts with the
// magic states it, or 0 when the head is not one of ours. Needs
// kCheckBlock2HeadSize bytes; a head of version 1 with fewer than its
// kCheckBlockHeadSize states the least it can, more than there is.
uint32_t StatedLength(const uint8_t* head, size_t available) {
  const uint16_t version = ReadU16LE(head + kVersionAt);
  const uint32_t length = ReadU32LE(head + kLengthAt);
  if (version == kCheckBlockVersion2) {
    if (length < kCheckBlock2HeadSize + kCheckBlockTailSize || length > kCheckBlockMaxSize)
      return 0;
    return length;
  }
  if (version != kCheckBlockVersion) return 0;
  if (available < kCheckBlockHeadSize) return kCheckBlockMinSize;
  const uint32_t description = ReadU32LE(head + kDescriptionLengthAt);
  if (description > kCheckBlockMaxDescription) return 0;
  return length == kCheckBlockMinSize + description ? length : 0;
}

// The length counts the body without the 8 bytes of head, so a name of 8 bytes takes 16 bytes in
// the block.
void PutSection(std::vector<uint8_t>& out, uint16_t kind, const std::vector<uint8_t>& body) {
  PutU16(out, kind);
  // The flags; ReadSections refuses a section where they are not zero.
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

// A part that is absent gets no section at all, and the reader then leaves that field at its
// default.
void PutPairSections(std::vector<uint8_t>& out, const PairCheck& pair) {
  if (pair.HasFingerprints) {
    PutSection(out, kFingerprintsSection, FingerprintsBody(pair.Original, pair.Patched));
  }
  if (!pair.Name.empty()) {
    PutSection(out, kNameSection, std::vector<uint8_t>(pair.Name.begin(), pair.Name.end()));
  }
  if (!pair.Undo.empty()) PutSection(out, kUndoSection, pair.Undo);
  // Tests whether a length is present, not its value, so a cut to 0 is written too.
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
  // Each further pair is built in a buffer of its own first, because its section head needs the
  // finished length.
  for (const FurtherPair& pair : block.Pairs) {
    std::vector<uint8_t> body;
    PutPairSections(body, pair);
    // Written without a test for empty, unlike the other parts: the reader refuses a pair that has
    // no patch section.
    PutSection(body, kPatchSection, pair.Patch);
    PutSection(out, kPairSection, body);
  }
  const auto length = static_cast<uint32_t>(out.size() + kCheckBlockTailSize);
  // Fills in the length left as zero above. This must come before the CRC, which covers these four
  // bytes as well.
  for (int i = 0; i < 4; ++i) out[kLengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
  PutU32(out, Crc32Of(out.data(), out.size()));
  return out;
}

// Walks the records without applying them, to learn whether the patch is well formed from its
// header to its terminator.
bool IsWholePatch(const uint8_t* bytes, size_t size) {
  static constexpr uint8_t kHeader[] = {'P', 'A', 'T', 'C', 'H'};
  if (size < sizeof kHeader || std::memcmp(bytes, kHeader, sizeof kHeader) != 0) return false;
  RecordStream stream(bytes + sizeof kHeader, size - sizeof kHeader);
  PatchRecord record;
  RecordStep step;
  while ((step = stream.Next(record)) == RecordStep::Record) {
  }
  // The terminator must also be the last thing in the section: bytes left over after it make the
  // patch invalid.
  return step == RecordStep::Terminator && stream.Position() == size - sizeof kHeader;
}

// Whether the pair's sections agree with each other: undo data that gives
// back a file of the original's size and a cut where the patched file ends;
// with fingerprints without the header, undo data and a cut that leave the
// header alone. Shifted past the header, anything else would reach before
// the file's start. Out of line, the program is smaller by a few dozen bytes.
__attribute__((noinline)) bool Consistent(const PairCheck& pair) {
  const ByteList& undo = pair.Undo;
  if (pair.HasFingerprints && ((!undo.empty() && ReadU64LE(undo.data()) != pair.Original.Size) ||
                               (pair.CutTo && *pair.CutTo != pair.Patched.Size))) {
    return false;
  }
  return !pair.Headerless ||
         ((undo.empty() || ReadUndo(undo.data(), undo.size(), kCopierHeaderSize)) &&
          (!pair.CutTo || *pair.CutTo >= kCopierHeaderSize));
}

// Reads the sections of bytes[0, size) into pair (and the description and
// further pairs into block, where given). A fault when they are not well
// formed (a section past the end, one of a kind twice, a known one of the
// wrong size, flags set, sections that contradict each other) or a name
// no file can have.
BlockFault ReadSections(const uint8_t* bytes, size_t size, PairCheck& pair, CheckBlock* block,
                        ByteList* patch) {
  constexpr BlockFault kBroken = BlockFault::Rules;
  uint32_t seen = 0;
  size_t at = 0;
  while (at < size) {
    if (size - at < kSectionHeadSize) return kBroken;
    const uint16_t kind = ReadU16LE(bytes + at);
    const uint16_t flags = ReadU16LE(bytes + at + 2);
    const uint32_t length = ReadU32LE(bytes + at + 4);
    at += kSectionHeadSize;
    if (flags != 0 || length > size - at) return kBroken;
    const uint8_t* body = bytes + at;
    at += length;
    // A known kind once on a level (pairs aside); a later version's kinds
    // are passed over however often they come.
    if (kind >= kFingerprintsSection && kind <= kPatchSection && kind != kPairSection) {
      if ((seen & (1u << kind)) != 0) return kBroken;
      seen |= 1u << kind;
    }
    switch (kind) {
      case kFingerprintsSection:
        if (length != kFingerprintsSize) return kBroken;
        pair.HasFingerprints = true;
        pair.Original = {ReadU64LE(body), ReadU32LE(body + 8)};
        pair.Patched = {ReadU64LE(body + 12), ReadU32LE(body + 20)};
        break;
      case kNameSection:
        // Offered by the dialog and put into the notices: a bare file name.
        if (!IsCarriableName(body, length)) return BlockFault::Name;
        pair.Name.assign(reinterpret_cast<const char*>(body), length);
        break;
      case kDescriptionSection:
        if (block == nullptr || length > kCheckBlockMaxDescription) return kBroken;
        block->Description.assign(reinterpret_cast<const char*>(body), length);
        break;
      case kUndoSection:
        if (!ReadUndo(body, length)) return kBroken;
        pair.Undo.assign(body, body + length);
        break;
      case kCutSection:
        if (length != 8) return kBroken;
        pair.CutTo = ReadU64LE(body);
        break;
      case kHeaderlessSection:
        // The copier's header is 512 bytes; the program knows no other.
        if (length != kHeaderlessSize || ReadU32LE(body) != kCopierHeaderSize) return kBroken;
        pair.Headerless = HeaderlessPrints{ReadU32LE(body),
                                           {ReadU64LE(body + 4), ReadU32LE(body + 12)},
                                           {ReadU64LE(body + 16), ReadU32LE(body + 24)}};
        break;
      case kPairSection: {
        if (block == nullptr) return kBroken;
        FurtherPair further;
        const BlockFault fault = ReadSections(body, length, further, nullptr, &further.Patch);
        if (fault != BlockFault::None) return fault;
        block->Pairs.push_back(std::move(further));
        break;
      }
      case kPatchSection:
        // A whole IPS patch, "PATCH" to "EOF", so that listing it never fails.
        if (patch == nullptr || !IsWholePatch(body, length)) return kBroken;
        patch->assign(body, body + length);
        break;
      default:
        break;  // a kind of a later version
    }
  }
  // A further pair without a patch of its own is no pair.
  if (patch != nullptr && (seen & (1u << kPatchSection)) == 0) return kBroken;
  return Consistent(pair) ? BlockFault::None : kBroken;
}

// The fields of a block whose head, length and checksum hold, read into block.
BlockFault DecodeFields(const uint8_t* bytes, uint32_t length, CheckBlock& block) {
  const uint32_t covered = length - kCheckBlockTailSize;
  const uint16_t flags = ReadU16LE(bytes + kFlagsAt);
  if (ReadU16LE(bytes + kVersionAt) == kCheckBlockVersion2) {
    if (flags != 0) return BlockFault::Rules;
    block.Version = kCheckBlockVersion2;
    // The block's own sections are its first pair's.
    return ReadSections(bytes + kCheckBlock2HeadSize, covered - kCheckBlock2HeadSize, block, &block,
                        nullptr);
  }
  if ((flags & ~kCheckBlockHasFingerprints) != 0) return BlockFault::Rules;
  block.HasFingerprints = (flags & kCheckBlockHasFingerprints) != 0;
  block.Original = {ReadU64LE(bytes + kOriginalSizeAt), ReadU32LE(bytes + kOriginalCrcAt)};
  block.Patched = {ReadU64LE(bytes + kPatchedSizeAt), ReadU32LE(bytes + kPatchedCrcAt)};
  if (!block.HasFingerprints &&
      (block.Original != Fingerprint{} || block.Patched != Fingerprint{})) {
    return BlockFault::Rules;
  }
  block.Description.assign(reinterpret_cast<const char*>(bytes + kCheckBlockHeadSize),
                           covered - kCheckBlockHeadSize);
  return BlockFault::None;
}

}  // namespace

// Until its checksum holds, only the mark makes the block ours.
BlockFault JudgeCheckBlock(const uint8_t* bytes, size_t available, bool marked,
                           std::optional<CheckBlock>& block) {
  uint32_t length = 0;
  BlockFault fault;
  if (!StartsWithMagic(bytes, available)) {
    fault = BlockFault::Missing;
  } else if ((length = StatedLength(bytes, available)) == 0) {
    fault = BlockFault::Rules;
  } else if (length > available) {
    fault = BlockFault::CutShort;
  } else if (Crc32Of(bytes, length - kCheckBlockTailSize) !=
             ReadU32LE(bytes + length - kCheckBlockTailSize)) {
    fault = BlockFault::Checksum;
  } else {
    fault = DecodeFields(bytes, length, block.emplace());
    if (fault != BlockFault::None) block.reset();
    return fault;
  }
  return marked ? fault : BlockFault::None;
}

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
  // Version 1 has no room for a name, a cut, a way back or further pairs; below, these are left
  // out without notice.
  if (block.Version == kCheckBlockVersion2) return EncodeVersion2(block);
  const auto description = static_cast<uint32_t>(block.Description.size());
  std::vector<uint8_t> out(kCheckBlockMagic, kCheckBlockMagic + sizeof kCheckBlockMagic);
  PutU16(out, kCheckBlockVersion);
  PutU16(out, block.HasFingerprints ? kCheckBlockHasFingerprints : 0);
  PutU32(out, kCheckBlockMinSize + description);
  // Without fingerprints the fields are written as zeros, whatever the block holds, because
  // DecodeCheckBlock refuses other values when the flag is clear.
  const Fingerprint none;
  const Fingerprint& original = block.HasFingerprints ? block.Original : none;
  const Fingerprint& patched = block.HasFingerprints ? block.Patched : none;
  PutU64(out, original.Size);
  PutU32(out, original.Crc32);
  PutU64(out, patched.Size);
  PutU32(out, patched.Crc32);
  PutU32(out, description);
  PutBytes(out, block.Description.data(), block.Description.size());
  // Both arguments are taken before PutU32 appends, so the CRC covers everything but itself.
  PutU32(out, Crc32Of(out.data(), out.size()));
  return out;
}

bool IsCarriableName(const uint8_t* name, size_t size) {
  if (size == 0 || name[size - 1] == '.' || name[size - 1] == ' ') return false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = name[i];
    if (c < 0x20 || c == 0x7F || std::memchr(kNameForbidden, c, sizeof kNameForbidden - 1)) {
      return false;
    }
  }
  return true;
}

std::optional<CheckBlock> DecodeCheckBlock(const uint8_t* bytes, size_t available) {
  std::optional<CheckBlock> block;
  JudgeCheckBlock(bytes, available, false, block);
  return block;
}

BlockRead JudgeCheckBlockIn(ByteFile& file, uint64_t position, bool marked) {
  BlockRead read;
  // A block lies within the reach of a position; past it there is none.
  if (position > kLargestPosition) {
    read.Fault = JudgeCheckBlock(nullptr, 0, marked, read.Block);
    return read;
  }
  uint8_t head[kCheckBlockHeadSize];
  file.SeekTo(position);
  const uint32_t got = file.ReadCounted(head, sizeof head);
  const uint32_t length = StartsWithMagic(head, got) ? StatedLength(head, got) : 0;
  // A length past the file's end is judged on the head alone: known
  // before it is held.
  if (length == 0 || length > file.FileSize() - position) {
    read.Fault = JudgeCheckBlock(head, got, marked, read.Block);
    return read;
  }
  const uint32_t have = length < got ? length : got;
  ByteList bytes(head, have);
  bytes.resize(length);
  const uint32_t rest = length - have;
  const uint32_t more = file.ReadCounted(bytes.data() + have, rest);
  read.Fault = JudgeCheckBlock(bytes.data(), have + more, marked, read.Block);
  return read;
}

std::optional<CheckBlock> ReadCheckBlock(ByteFile& file, uint64_t position) {
  return JudgeCheckBlockIn(file, position, false).Block;
}
