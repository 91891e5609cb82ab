// What a patch does to the file it is made for, learnt by reading that file
// with the patch's windows laid over it as the program's writer lays them
// (never by writing a copy of it): the fingerprints a check block holds,
// the fingerprints without a copier's header, and the way back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "patch/check_block.h"
#include "patch/patch_record.h"

namespace mkpatch {

// The bytes of a copier's header that some copies of a file carry in front.
inline constexpr uint32_t kCopierHeader = 512;

struct PairFacts {
  uint64_t OriginalSize = 0;
  Fingerprint Original;
  Fingerprint Patched;
  // For an original whose size is 512 more than a multiple of 1,024 (it may
  // carry a copier's header) when the patch leaves its first 512 bytes.
  std::optional<HeaderlessPrints> Headerless;
  // The undo data: the original's bytes that the patch overwrites or cuts
  // off. Empty when not asked for or left out as too long (UndoSize then
  // tells its length).
  std::vector<uint8_t> Undo;
  uint64_t UndoSize = 0;
  // Bytes the records write, and by how much the file grows.
  uint64_t Written = 0;
  uint64_t Growth = 0;
};

struct PairRequest {
  std::optional<uint64_t> CutTo;  // the patched file cut to this length
  bool Undo = true;
  // Undo data longer than this is left out.
  uint64_t UndoLimit = kCheckBlockMaxSize;
};

// Reads the original once for both fingerprints (and reads again only the
// ranges the undo data holds). Throws Refusal naming the original when a
// read fails.
PairFacts MeasurePair(const std::string& originalName, const std::vector<PatchRecord>& records,
                      const PairRequest& request);

// Where the file the patch makes of the original first differs from the
// modified file, both read once, side by side.
struct Comparison {
  bool Same = false;
  uint64_t ResultSize = 0;
  uint64_t ModifiedSize = 0;
  // The first byte that differs; nothing when one file is the start of the other.
  std::optional<uint64_t> FirstDifference;
};
Comparison CompareResult(const std::string& originalName, const std::vector<PatchRecord>& records,
                         const std::string& modifiedName);

// The original's byte there; nothing past its end.
std::optional<uint8_t> OriginalByteAt(const std::string& originalName, uint64_t position);

}  // namespace mkpatch
