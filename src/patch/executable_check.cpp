#include "patch/executable_check.h"

#include "host/byte_file.h"
#include "patch/patch_reader.h"
#include "patch/payload_locator.h"

std::optional<CheckBlock> CheckBlockOfExecutable(std::string_view path) {
  try {
    ByteFile file;
    file.BindName(path);
    file.OpenForReading();
    const PayloadLocation payload = LocatePayload(file);
    if (payload.Result != PayloadResult::Found) return std::nullopt;
    PatchReader reader(file, payload.FirstRecord);
    PatchRecord record;
    while (reader.Next(record)) {
    }
    std::optional<CheckBlock> block = ReadCheckBlock(file, reader.Position());
    file.CloseByteFile();
    return block;
  } catch (...) {
    return std::nullopt;
  }
}
