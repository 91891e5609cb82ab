// What build puts into a patch executable behind the stub: the payload and,
// with --original or --description, the check block right after its "EOF".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mkpatch/authoring/pair_facts.h"
#include "mkpatch/command_line/command_line.h"
#include "patch/check_block.h"
#include "patch/patch_record.h"

namespace mkpatch {

struct PayloadPlan {
  std::string Payload;              // "PATCH" ... "EOF" (and, without a block, what followed)
  std::optional<CheckBlock> Block;  // with --original or --description
  // What the program must read from the payload, when there is a block.
  std::vector<PatchRecord> Records;
  // What the records' data point into.
  std::vector<std::shared_ptr<const void>> Kept;
  std::vector<std::string> Warnings;  // repairs, bytes left out
};

// Reads the patch as the program will and plans the payload: refuses a
// record at offset 454F46 unless an original is given to repair it by;
// with --original, reads the original with the patch laid over it for the
// block's fingerprints and way back, and with --modified refuses a patch
// that does not give that file. descriptionBytes: the description file as
// given. The block is of version 2. Throws Refusal.
PayloadPlan PlanPayload(const CommandLine& line, const std::string& ipsName, const std::string& ips,
                        const std::string& descriptionBytes);

// The description as the block carries it: the text the window shows from
// the description file, in UTF-8. Throws Refusal when it is too long.
std::string EmbeddedDescription(const std::string& name, const std::string& bytes);

// The fields of a block of version 1 for a report, one line each:
// "original: 32 bytes, CRC32 0A1B2C3D", "patched: ...", "description: 27
// bytes, first line ...".
std::vector<std::string> BlockSummary(const CheckBlock& block);

// What the block says of a pair: the facts of its original and result.
// The original's name without its folder, as the block carries it;
// refused when no file can have it (a control character, one of
// kNameForbidden, empty, ending in a dot or a space).
std::string RequireCarriableName(const std::string& originalName);
// Refuses the original's name as RequireCarriableName does.
void PutFacts(const PairFacts& facts, const std::string& originalName, PairCheck& pair);

// The warnings about a pair whose undo data was left out as too long.
std::string UndoLeftOutText(const std::string& originalName, const PairFacts& facts);

// Refuses a modified file that the patch does not make of the original;
// nothing when it does, or the length the patched file is cut to when the
// modified file is its start ("game.dat: the patch gives a file that
// differs from game-fixed.dat at byte 16 (0x10)").
std::optional<uint64_t> RequireModified(const std::string& originalName,
                                        const std::vector<PatchRecord>& records,
                                        const std::string& modifiedName);

}  // namespace mkpatch
