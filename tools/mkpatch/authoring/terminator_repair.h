// Records that start at offset 454F46, where the program reads "EOF", moved
// one byte earlier: each then also writes the byte at 454F45 that stands
// there when it is written, so the patched file comes out the same.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "patch/patch_record.h"

namespace mkpatch {

struct TerminatorRepair {
  std::vector<PatchRecord> Records;  // in stream order, none at 454F46
  // The data of the records it made; the others point where the given ones did.
  std::shared_ptr<std::deque<std::vector<uint8_t>>> Made =
      std::make_shared<std::deque<std::vector<uint8_t>>>();
  std::vector<std::string> Notes;  // one for each record changed, "record 3 ..."
};

// records: the whole stream in order. originalByte: the original's byte at
// 454F45, nothing when the original ends before it (the growth gives a zero).
TerminatorRepair RepairTerminatorOffset(const std::vector<PatchRecord>& records,
                                        std::optional<uint8_t> originalByte,
                                        const std::string& originalName);

// "PATCH", the records, "EOF".
std::string EncodeIps(const std::vector<PatchRecord>& records);

}  // namespace mkpatch
