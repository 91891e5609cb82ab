// A scratch copy of the file a patch is made for, patched there with the
// program's own writer, so that build learns the fingerprints the patch
// executable will check: the original's and the result's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mkpatch/tool_files.h"
#include "patch/check_block.h"
#include "patch/patch_record.h"

namespace mkpatch {

class ScratchOriginal {
 public:
  // Copies the file in blocks, never whole into memory; throws Refusal.
  explicit ScratchOriginal(const std::string& originalName);

  const Fingerprint& Original() const { return original_; }
  // The original's byte there; nothing past its end.
  std::optional<uint8_t> ByteAt(uint32_t position);
  // Applies the records as the patch executable does and fingerprints the
  // result. Once only. Throws Refusal when the writer fails.
  Fingerprint Apply(const std::vector<PatchRecord>& records);

 private:
  std::string name_;
  PendingFile scratch_;
  Fingerprint original_;
};

}  // namespace mkpatch
