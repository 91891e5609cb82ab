// The payload locator and the record reader on any bytes a working copy can
// hold. Input: one byte choosing the scan's block size, then the working copy.
// Both must agree with the plain reading of ips_model: the same marker, the
// same records, the end of the bytes reported as kIoEndOfFile at the same
// record, and nothing read past the terminator.
#include <cstdint>
#include <optional>
#include <string>

#include "base/exception.h"
#include "base/text.h"
#include "host/byte_file.h"
#include "ips_model.h"
#include "patch/patch_reader.h"
#include "patch/payload_locator.h"
#include "sandbox.h"

namespace {

Sandbox& Folder() {
  static Sandbox sandbox("locate");
  return sandbox;
}

uint32_t BlockSize(uint8_t choice) {
  // The smallest block, sizes that split the marker at every offset, and the
  // program's own.
  return choice == 255 ? kScanBlockSize : 9 + uint32_t{choice} * 7;
}

void CheckRecord(const PatchRecord& got, const model::Record& want) {
  Check(got.Offset == want.offset, "record offset");
  Check(got.Length == want.length, "record length");
  Check(got.IsRun() == want.run, "record kind");
  if (want.run) {
    Check(got.RunCount == want.runCount, "run count");
    Check(got.RunCount == 0 || got.RunValue == want.bytes.front(), "run value");
  } else {
    Check(model::Bytes(got.Data, got.Data + got.Length) == want.bytes, "record data");
  }
  Check(got.ByteCount() == want.bytes.size(), "byte count");
  Check(HexText(got.Offset) == model::Hex(want.offset), "HexText of the offset");
  if (!want.bytes.empty()) {
    const uint32_t last = want.offset + static_cast<uint32_t>(want.bytes.size()) - 1;
    Check(HexText(last) == model::Hex(last), "HexText of the end");
  }
}

// Walks the reader from position and compares every record with the model.
void CheckRecordsFrom(ByteFile& file, const model::Bytes& bytes, uint32_t position) {
  const model::Stream want = model::ReadStream(bytes, position);
  PatchReader reader(file, position);
  PatchRecord record;
  size_t count = 0;
  std::optional<int32_t> error;
  try {
    while (reader.Next(record)) {
      Check(count < want.records.size(), "the reader returned a record past the model's last");
      CheckRecord(record, want.records[count]);
      ++count;
    }
  } catch (const Exception& e) {
    error = e.Code;
  }
  Check(count == want.records.size(), "the reader returned a different number of records");
  if (!want.terminated) {
    Check(error == kIoEndOfFile, "a cut payload must end with kIoEndOfFile");
    return;
  }
  Check(!error.has_value(), "a whole payload raised an error");
  Check(reader.Position() == want.end, "the reader's position after the terminator");
  Check(!reader.Next(record), "the reader read on after the terminator");
  // The file stands right after "EOF", as reading field by field leaves it.
  uint8_t next = 0;
  const uint32_t got = file.ReadCounted(&next, 1);
  if (want.end < bytes.size()) {
    Check(got == 1 && next == bytes[want.end], "the file does not stand after the terminator");
  } else {
    Check(got == 0, "the file stands before its end after the terminator");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t blockSize = BlockSize(data[0]);
  const model::Bytes bytes(data + 1, data + size);
  Sandbox& sandbox = Folder();
  sandbox.Write("working.bin", bytes);

  ByteFile file;
  file.BindName(sandbox.Path("working.bin"));
  file.OpenExisting();
  std::optional<PayloadLocation> location;
  std::optional<int32_t> error;
  try {
    location = LocatePayload(file, blockSize);
  } catch (const Exception& e) {
    error = e.Code;
  }

  const std::optional<size_t> marker = model::FindMarker(bytes);
  if (!marker) {
    Check(error == kIoEndOfFile, "no marker must end the scan with kIoEndOfFile");
    // The reader on its own, over the bytes from the first on.
    CheckRecordsFrom(file, bytes, 0);
  } else {
    Check(!error.has_value() && location.has_value(), "a file with a marker raised an error");
    Check(location->Result == PayloadResult::Found, "the header behind the marker is \"PATCH\"");
    Check(location->ScanCount == *marker + 1, "scan count");
    Check(location->FirstRecord == *marker + 9, "first record");
    uint8_t first = 0;
    const uint32_t got = file.ReadCounted(&first, 1);
    Check(got == (*marker + 9 < bytes.size() ? 1u : 0u),
          "the file does not stand at the first record");
    Check(got == 0 || first == bytes[*marker + 9], "the file does not stand at the first record");
    CheckRecordsFrom(file, bytes, location->FirstRecord);
  }
  file.CloseByteFile();
  return 0;
}
