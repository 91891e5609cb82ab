// What build puts into a patch executable behind the stub: the payload and,
// with --original or --description, the check block right after its "EOF".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mkpatch/command_line.h"
#include "mkpatch/tool_files.h"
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
// fingerprints the original and the result of applying the payload to a
// copy of it. descriptionBytes: the description file as given. Throws Refusal.
PayloadPlan PlanPayload(const CommandLine& line, const std::string& ipsName, const std::string& ips,
                        const std::string& descriptionBytes);

// The description as the block carries it: the text the window shows from
// the description file, in UTF-8. Throws Refusal when it is too long.
std::string EmbeddedDescription(const std::string& name, const std::string& bytes);

// The block's fields for a report, one line each: "original: 32 bytes,
// CRC32 0A1B2C3D", "patched: ...", "description: 27 bytes, first line ...".
std::vector<std::string> BlockSummary(const CheckBlock& block);

// Checks what the program reads from the written executable, finished but
// not yet committed: the planned records, and behind their "EOF" at blockAt
// the planned block.
void CheckWrittenBlock(const PendingFile& executable, uint64_t blockAt, const PayloadPlan& plan,
                       const std::vector<PatchRecord>& readRecords);

}  // namespace mkpatch
