// The check block: what mkpatch puts right behind the payload's "EOF" so that
// a patch executable knows the file it fits and the file it makes, and can
// carry its notes, its original's name, the way back to the original, and
// patches for further releases of the file. A payload without a block of
// ours behaves as if there were none; a damaged one of ours patches
// nothing. The layout is written up in docs/patch-executable.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"
#include "host/byte_file.h"
#include "patch/fingerprint.h"

// The fingerprints of an original with a copier's header and of its result,
// both taken without their first HeaderSize bytes: a file without that
// header is the same original.
struct HeaderlessPrints {
  uint32_t HeaderSize = 0;
  Fingerprint Original;
  Fingerprint Patched;
  bool operator==(const HeaderlessPrints&) const = default;
};

// What the block knows of one original and the patch made for it. Its
// copies, moves and end are out of line, one copy of each for the program.
struct PairCheck {
  PairCheck() = default;
  PairCheck(const PairCheck& other);
  PairCheck(PairCheck&& other) noexcept;
  PairCheck& operator=(const PairCheck& other);
  PairCheck& operator=(PairCheck&& other) noexcept;
  ~PairCheck();

  bool HasFingerprints = false;
  Fingerprint Original;  // the file the patch is made for
  Fingerprint Patched;   // that file after every record is written
  Text Name;             // the original's file name, without its folder; may be empty
  // The result is cut to this length after the records are written (a
  // modified file shorter than the original); nothing: never cut.
  std::optional<uint64_t> CutTo;
  // The way back from the result to the original: the original's length,
  // then the ranges of its bytes that the patch overwrites (the encoding of
  // docs/patch-executable.md); empty when there is none.
  ByteList Undo;
  std::optional<HeaderlessPrints> Headerless;
};

// A further original in the same executable, with its own patch.
struct FurtherPair : PairCheck {
  FurtherPair() = default;
  FurtherPair(const FurtherPair& other);
  FurtherPair(FurtherPair&& other) noexcept;
  FurtherPair& operator=(const FurtherPair& other);
  FurtherPair& operator=(FurtherPair&& other) noexcept;
  ~FurtherPair();

  ByteList Patch;  // "PATCH", its records, "EOF"
};

// The block's own fields describe the first pair, whose patch is the
// payload itself. Without fingerprints the block only carries the description.
struct CheckBlock : PairCheck {
  CheckBlock() = default;
  CheckBlock(const CheckBlock& other);
  CheckBlock(CheckBlock&& other) noexcept;
  CheckBlock& operator=(const CheckBlock& other);
  CheckBlock& operator=(CheckBlock&& other) noexcept;
  ~CheckBlock();

  Text Description;  // UTF-8; empty when there is none
  // Version 1 carries only the fingerprints and the description; version 2 all.
  uint16_t Version = 1;
  ObjectList<FurtherPair> Pairs;

  // The block's originals, the first one first: the block's own pair, then
  // the further ones.
  size_t PairCount() const { return Pairs.size() + 1; }
  const PairCheck& Pair(size_t i) const {
    if (i == 0) return *this;
    return Pairs[i - 1];
  }
  const PairCheck& First() const { return *this; }
};

inline constexpr char kCheckBlockMagic[8] = {'T', 'S', 'L', 'K', 'C', 'H', 'E', 'K'};
inline constexpr uint16_t kCheckBlockVersion = 1;
inline constexpr uint16_t kCheckBlockVersion2 = 2;
// Version 1: magic, version, flags, length, two fingerprints, description
// length; then the description and a CRC-32 of everything before it.
inline constexpr uint32_t kCheckBlockHeadSize = 44;
inline constexpr uint32_t kCheckBlockTailSize = 4;
inline constexpr uint32_t kCheckBlockMinSize = kCheckBlockHeadSize + kCheckBlockTailSize;
// Version 2: magic, version, flags, length; then sections; then the CRC-32.
inline constexpr uint32_t kCheckBlock2HeadSize = 16;
inline constexpr uint32_t kSectionHeadSize = 8;  // kind, flags, length
// A description longer than this is refused by the writer and makes a block
// invalid for the reader, so that a damaged length never asks for much memory.
inline constexpr uint32_t kCheckBlockMaxDescription = 16 * 1024 * 1024;
// A whole block of version 2, for the same reason: room for several
// patches of 16 MiB with their way back.
inline constexpr uint32_t kCheckBlockMaxSize = 512 * 1024 * 1024;
inline constexpr uint16_t kCheckBlockHasFingerprints = 0x0001;
// The copier's header that headerless fingerprints leave out.
inline constexpr uint32_t kCopierHeaderSize = 512;

// The section kinds of version 2. A reader passes over a kind it does not know.
enum SectionKind : uint16_t {
  kFingerprintsSection = 1,  // original size u64, CRC u32, patched size u64, CRC u32
  kNameSection = 2,          // UTF-8
  kDescriptionSection = 3,   // UTF-8
  kUndoSection = 4,          // the way back
  kCutSection = 5,           // u64: the result's length
  kHeaderlessSection = 6,    // u32 header size, then two fingerprints as in kFingerprintsSection
  kPairSection = 7,          // a further pair: sections 1, 2, 4, 5, 6 and 8 of its own
  kPatchSection = 8,         // in a pair: its IPS patch
};

// The block's bytes, in the block's version. The description must be at
// most kCheckBlockMaxDescription.
std::vector<uint8_t> EncodeCheckBlock(const CheckBlock& block);

// What stands behind "EOF". A block is ours once its checksum holds, or
// when the executable's mark says one follows; then anything wrong with it
// makes it damaged, and a damaged patch patches nothing. Without the mark a
// block whose checksum fails (or none at all) is no block, as for every
// other builder's executable.
enum class BlockFault : uint8_t {
  None,      // a valid block, or none and no mark
  Missing,   // marked, but no block of ours follows "EOF" (or no "EOF")
  CutShort,  // marked, and the block's length reaches past the file's end
  Checksum,  // marked, and the block's CRC-32 does not hold
  Rules,     // its head or sections break the block's rules, or contradict each other
  Name,      // an original's name that no file can have
};
// Reads a block that starts at bytes[0] into block, which is left empty
// unless the block is valid; more bytes may follow it. marked: the
// executable says a block follows.
BlockFault JudgeCheckBlock(const uint8_t* bytes, size_t available, bool marked,
                           std::optional<CheckBlock>& block);
// The same, unmarked, kept only when valid.
std::optional<CheckBlock> DecodeCheckBlock(const uint8_t* bytes, size_t available);

// The same, read from an open file at position (the byte after "EOF"). A
// failed read throws the host's FileIoError; a short file is no block, or
// a damaged one when marked.
struct BlockRead {
  std::optional<CheckBlock> Block;  // a valid block
  BlockFault Fault = BlockFault::None;
};
BlockRead JudgeCheckBlockIn(ByteFile& file, uint64_t position, bool marked);
std::optional<CheckBlock> ReadCheckBlock(ByteFile& file, uint64_t position);

// The bytes an original's name (kind 2) may not hold besides those below
// 0x20 and 0x7F: what no Windows file name holds, a drive's colon and the
// folder delimiters among them.
inline constexpr char kNameForbidden[] = "<>:\"/\\|?*";
// Whether a file of this name can stand in a folder: not empty, none of the
// bytes above, and not ending in a dot or a space (Windows drops those, so
// that "." and ".." are out too).
bool IsCarriableName(const uint8_t* name, size_t size);
