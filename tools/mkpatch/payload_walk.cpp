#include "mkpatch/payload_walk.h"

#include "base/exception.h"
#include "mkpatch/tool_error.h"
#include "patch/patch_reader.h"

namespace mkpatch {

PayloadWalk WalkRecords(ByteFile& file, uint32_t firstRecord) {
  PayloadWalk walk;
  PatchReader reader(file, firstRecord);
  PatchRecord record;
  for (;;) {
    const uint64_t start = reader.Position();
    try {
      if (!reader.Next(record)) {
        walk.Terminator = start;
        return walk;
      }
    } catch (const Exception& e) {
      if (e.Kind != ExceptionKind::IoFailure || e.Code != kIoEndOfFile) throw;
      walk.CutRecord = start;
      return walk;
    }
    walk.Records.push_back(std::move(record));
  }
}

PayloadWalk WalkRecordsIn(const std::string& name, uint32_t firstRecord) {
  try {
    ByteFile file;
    file.BindName(name);
    file.OpenExisting();
    PayloadWalk walk = WalkRecords(file, firstRecord);
    file.CloseByteFile();
    return walk;
  } catch (const Exception& e) {
    throw Refusal{name + ": the program's reader failed: " + IoErrorText(e.Code)};
  }
}

}  // namespace mkpatch
