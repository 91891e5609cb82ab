// A plain reading of the check block, written from docs/patch-executable.md
// alone, and what the program is to do with a file by it: which original or
// result the file is, the file the patch makes of it, and the original its
// undo data gives back. Kept apart from the targets so that a later version
// of the block changes this file only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ips_model.h"

namespace model {

struct Print {
  uint64_t size = 0;
  uint32_t crc = 0;
  bool operator==(const Print&) const = default;
};

struct Undo {
  uint64_t length = 0;
  struct Range {
    uint64_t position;
    Bytes bytes;
  };
  std::vector<Range> ranges;
};

struct Pair {
  bool prints = false;
  Print original;
  Print patched;
  bool headerless = false;  // both prints without the first 512 bytes
  Print headerlessOriginal;
  Print headerlessPatched;
  std::string name;
  std::optional<uint64_t> cut;
  std::optional<Undo> undo;
  Bytes undoBytes;  // the section's body as it stands
  Bytes patch;      // a further pair's whole IPS patch
  std::vector<Record> records;
};

struct Block {
  uint16_t version = 0;
  std::vector<Pair> pairs;  // the first is the payload's
  std::string description;
};

uint32_t Crc(const uint8_t* bytes, size_t size);
// The print of the file without its first skip bytes.
Print PrintOf(const Bytes& file, uint64_t skip);

// What stands behind "EOF" (the page's "None, valid or damaged").
enum class Verdict { None, Valid, Damaged };
struct Judged {
  Verdict verdict = Verdict::None;
  std::optional<Block> block;  // when valid
};
// The block that starts at bytes[at], in an executable that carries the
// block mark or not. The first pair's records are the payload's.
Judged JudgeBlock(const Bytes& bytes, size_t at, const std::vector<Record>& payload, bool marked);
// The block when it is valid; nothing when it is none or damaged.
std::optional<Block> ReadBlock(const Bytes& bytes, size_t at, const std::vector<Record>& payload);
// Whether the executable's first bytes carry the block mark.
bool Marked(const Bytes& exe);

enum class Is { Unknown, Original, Patched };
struct Match {
  Is is = Is::Unknown;
  size_t pair = 0;
  int32_t shift = 0;
};
// The page's "Choosing a file": the first match decides.
Match Identify(const Block& block, const Bytes& file);

// The prints a file has as the pair's original and result with the patch
// placed at shift, and the bytes they leave out.
struct Expected {
  Print original;
  Print patched;
  uint64_t skip;
};
Expected ExpectedFor(const Pair& pair, int32_t shift);

// The pair's records written at shift and the result cut where the pair
// says; nothing when a record would start before the file's first byte.
std::optional<Bytes> Patched(const Pair& pair, int32_t shift, Bytes file);
// The pair's undo data written back at shift, the length put back.
Bytes Restored(const Undo& undo, int32_t shift, Bytes file);

}  // namespace model
