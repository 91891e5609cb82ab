// A patch executable as the program reads it: its payload's records, the
// check block behind its "EOF" and the certificate table that signing adds.
// "mkpatch info" tells them, "mkpatch extract" writes the payload back out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mkpatch/checks/ips_check.h"
#include "mkpatch/pe/pe_signature.h"
#include "mkpatch/shared/console.h"
#include "patch/check_block.h"

namespace mkpatch {

struct ExecutableView {
  uint64_t PayloadAt = 0;   // where "PATCH" starts: the marker's fifth byte
  uint64_t PayloadEnd = 0;  // the byte after "EOF"
  std::optional<CheckBlock> Block;
  BlockFault Fault = BlockFault::None;  // what the program finds wrong with a block of ours
  uint64_t BlockSize = 0;
  std::vector<uint8_t> BlockBytes;  // the block as it stands in the file
  // As the security directory names it, and what is wrong with its place
  // (empty when it lies in the file behind the payload and the block).
  std::optional<CertificateTable> Table;
  std::string Misplaced;
  IpsCheck Check;  // the payload's records, positions counted from "PATCH"
};

// The patch executable's bytes, read with the program's own locator and
// reader. Throws Refusal when the program would find no payload in it, or
// one that ends before its "EOF".
ExecutableView ViewExecutable(const std::string& name, const std::string& bytes);

// The records table, one row for each record, as the program lists them.
void SayRecordTable(const IpsCheck& check, Console& console);

// "mkpatch info" on a patch executable: payload, check block, signature.
void InfoOfExecutable(const std::string& name, const std::string& bytes, bool records,
                      Console& console);

}  // namespace mkpatch
