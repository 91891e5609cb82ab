// Check blocks of version 2 made from the bytes of originals and their
// results, as mkpatch makes them: fingerprints, names, the way back, a cut,
// a copier's header and further pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bytes.h"
#include "patch/check_block.h"

// One original, the file its patch makes of it, and that patch.
struct PairBytes {
  std::string name;  // may be empty
  Bytes original;
  Bytes patched;
  Bytes patch;  // "PATCH", its records, "EOF"
  // The block carries the original's bytes that the patch overwrites (and
  // a cut takes off), so that a result can be made the original again.
  bool undo = true;
  // The original begins with a copier's header of this many bytes that the
  // patch leaves alone: the block carries the fingerprints without it too.
  uint32_t header = 0;
};

// The original's bytes in every range the patch changes, in the encoding of
// the block: the ranges a journal of the apply would save. A result shorter
// than the original is cut to its length.
Bytes UndoOf(const PairBytes& pair);
// The pair's part of the block; a result shorter than the original gives a cut.
PairCheck PairCheckOf(const PairBytes& pair);
// A block of version 2: the first pair's patch is the payload, the others
// carry theirs.
CheckBlock BlockOf(const PairBytes& first, const std::vector<PairBytes>& further = {});
// The payload of the first pair with the block behind it.
Bytes PayloadWithBlock(const PairBytes& first, const std::vector<PairBytes>& further = {});

// "Выбранный файл не подходит…" for a file that fits none of these
// originals, each (name, bytes): a line for each ("game.dat, 64 байт, CRC32 …"
// when named), the chosen file, and with names the line that says which
// version is needed.
std::string MismatchNotice(const std::vector<std::pair<std::string, Bytes>>& expected,
                           const std::string& chosenName, ByteView chosen);

// A byte in the middle of each section's body of a block of version 2 (its
// head when it has none), named by its pair and kind ("pair 2 kind 4"),
// counted from the block's start; then one of the block's magic and one of
// its CRC-32: where one flipped bit damages each part.
struct SectionSpot {
  std::string Name;
  size_t At;
};
std::vector<SectionSpot> SectionSpots(ByteView block);
