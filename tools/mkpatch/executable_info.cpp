#include "mkpatch/executable_info.h"

#include "base/exception.h"
#include "host/byte_file.h"
#include "mkpatch/check_block_build.h"
#include "mkpatch/number_text.h"
#include "mkpatch/pe_signature.h"
#include "mkpatch/program_apply.h"
#include "mkpatch/tool_error.h"
#include "mkpatch/tool_files.h"
#include "patch/check_block.h"
#include "patch/payload_locator.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

constexpr uint64_t kTerminatorSize = 3;
// Signing pads the file to this before the certificate table.
constexpr uint64_t kCertificateAlignment = 8;

// Where the payload's bytes end for the judgement of what follows "EOF":
// the block and the certificate table with its padding are no stray bytes.
uint64_t PayloadViewEnd(const std::string& bytes, uint64_t afterEof, uint64_t blockSize,
                        const std::optional<CertificateTable>& table) {
  if (blockSize > 0) return afterEof + blockSize;
  if (table && table->Offset >= afterEof && table->Offset <= bytes.size()) {
    const std::string_view gap(bytes.data() + afterEof, table->Offset - afterEof);
    if (gap.size() < kCertificateAlignment && gap.find_first_not_of('\0') == std::string::npos) {
      return afterEof;
    }
    return table->Offset;
  }
  return bytes.size();
}

}  // namespace

void InfoOfExecutable(const std::string& name, const std::string& bytes, Console& console) {
  // The host opens files for writing too; the reader gets a copy of its own.
  PendingFile copy(ScratchName("info.exe"));
  copy.Write(bytes);
  copy.Finish();
  try {
    ByteFile file;
    file.BindName(copy.TemporaryName());
    file.OpenExisting();
    PayloadLocation location;
    try {
      location = LocatePayload(file);
    } catch (const Exception& e) {
      if (e.Code != kIoEndOfFile) throw;
      throw Refusal{name +
                    ": a Windows executable without a payload: the program finds no "
                    "marker (00 00 00 00 \"PATCH\") in it"};
    }
    if (location.Result != PayloadResult::Found) {
      throw Refusal{name + ": the program finds no valid payload header in it"};
    }
    const uint64_t payloadAt = location.FirstRecord - kPayloadHeaderLength;
    const PayloadWalk walk = WalkRecords(file, location.FirstRecord);
    std::optional<CheckBlock> block;
    uint64_t afterEof = bytes.size();
    if (walk.Terminator) {
      afterEof = *walk.Terminator + kTerminatorSize;
      block = ReadCheckBlock(file, afterEof);
    }
    const uint64_t blockSize = block ? kCheckBlockMinSize + block->Description.size() : 0;
    const std::optional<CertificateTable> table = CertificateTableOf(bytes);
    const uint64_t viewEnd = PayloadViewEnd(bytes, afterEof, blockSize, table);
    const std::string payload = bytes.substr(payloadAt, viewEnd - blockSize - payloadAt);
    const IpsCheck check = CheckIpsRecords(name, payload, [&](uint64_t position) {
      PayloadWalk part = WalkRecords(file, static_cast<uint32_t>(payloadAt + position));
      if (part.Terminator) *part.Terminator -= payloadAt;
      if (part.CutRecord) *part.CutRecord -= payloadAt;
      return part;
    });
    file.CloseByteFile();

    console.Say("Payload at " + BytePosition(payloadAt) + ", " +
                Counted(afterEof - payloadAt, "byte", "bytes") +
                "; positions in messages count from its \"PATCH\"");
    SayRecords(check, console);
    if (block) {
      console.Say("Check block at " + BytePosition(afterEof) + ", " +
                  Counted(blockSize, "byte", "bytes"));
      for (const std::string& line : BlockSummary(*block)) console.Say("  " + line);
    } else {
      console.Say("Check block: none; the program checks no file against it");
    }
    if (table) {
      console.Say("Signed: a certificate table of " + Counted(table->Size, "byte", "bytes") +
                  " at " + BytePosition(table->Offset));
    } else {
      console.Say("Signed: no");
    }
    for (const std::string& warning : check.Warnings) console.Warn(warning);
  } catch (const Exception& e) {
    throw Refusal{name + ": the program's reader failed on a copy of it: " + IoErrorText(e.Code)};
  }
}

}  // namespace mkpatch
