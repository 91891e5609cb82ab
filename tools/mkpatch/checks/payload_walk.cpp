#include "mkpatch/checks/payload_walk.h"

#include "base/exception.h"
#include "mkpatch/platform/interrupt.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/record_stream.h"

namespace mkpatch {

PayloadWalk WalkRecords(ByteFile& file, uint32_t firstRecord) {
  PayloadWalk walk;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  ReadToEnd(file, firstRecord, *bytes);
  walk.Bytes = bytes;
  // Counted first, so that the records are stored once, not grown into.
  walk.Records.reserve(RecordStream(bytes->data(), bytes->size()).SkipToEnd());
  RecordStream stream(bytes->data(), bytes->size());
  PatchRecord record;
  for (;;) {
    const uint64_t start = firstRecord + stream.Position();
    switch (stream.Next(record)) {
      case RecordStep::Record:
        walk.Records.push_back(record);
        continue;
      case RecordStep::Terminator:
        walk.Terminator = start;
        return walk;
      case RecordStep::Cut:
        walk.CutRecord = start;
        return walk;
    }
  }
}

namespace {

PayloadWalk WalkNamed(const std::string& name, uint32_t firstRecord, const std::string& shown) {
  try {
    const TemporaryOpenHeld held;
    ByteFile file;
    file.BindName(name);
    file.OpenExisting();
    PayloadWalk walk = WalkRecords(file, firstRecord);
    file.CloseByteFile();
    return walk;
  } catch (const Exception& e) {
    throw Refusal{shown + ": the program's reader failed: " + IoErrorText(e.Code)};
  }
}

}  // namespace

PayloadWalk WalkRecordsIn(const std::string& name, uint32_t firstRecord) {
  return WalkNamed(name, firstRecord, name);
}

PayloadWalk WalkRecordsIn(const PendingFile& file, uint32_t firstRecord) {
  return WalkNamed(file.TemporaryName(), firstRecord, file.Shown());
}

}  // namespace mkpatch
