#include "mkpatch/executable/executable_info.h"

#include <memory>

#include "base/exception.h"
#include "host/byte_file.h"
#include "mkpatch/authoring/block_report.h"
#include "mkpatch/authoring/check_block_build.h"
#include "mkpatch/platform/interrupt.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/number_text.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/block_mark.h"
#include "patch/payload_locator.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

constexpr uint64_t kTerminatorSize = 3;
// Signing pads the file to this before the certificate table.
constexpr uint64_t kCertificateAlignment = 8;

// Where the payload's bytes end for the judgement of what follows "EOF":
// the block and the certificate table with its padding are no stray bytes.
// Why the program takes the block for a damaged one.
std::string FaultText(BlockFault fault) {
  switch (fault) {
    case BlockFault::Missing:
      return "the executable's mark says that one follows \"EOF\", and none does";
    case BlockFault::CutShort:
      return "its length reaches past the file's end";
    case BlockFault::Checksum:
      return "its CRC-32 does not hold";
    case BlockFault::Name:
      return "it names an original with a name that no file can have";
    default:
      return "its head or sections break the block's rules or contradict each other";
  }
}

uint64_t PayloadViewEnd(const std::string& bytes, const ExecutableView& view) {
  if (view.BlockSize > 0) return view.PayloadEnd + view.BlockSize;
  // What follows "EOF" is a block of ours, damaged: told as such, not as
  // bytes the program ignores.
  if (view.Fault != BlockFault::None) return view.PayloadEnd;
  if (view.Table && view.Misplaced.empty()) {
    const uint64_t at = view.Table->Offset;
    const std::string_view gap(bytes.data() + view.PayloadEnd, at - view.PayloadEnd);
    if (gap.size() < kCertificateAlignment && gap.find_first_not_of('\0') == std::string::npos) {
      return view.PayloadEnd;
    }
    return at;
  }
  return bytes.size();
}

}  // namespace

ExecutableView ViewExecutable(const std::string& name, const std::string& bytes) {
  // The host opens files for writing too; the reader gets a copy of its own.
  PendingFile copy = PendingFile::Scratch("info.exe");
  copy.Write(bytes);
  copy.Finish();
  try {
    const TemporaryOpenHeld held;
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
    ExecutableView view;
    view.PayloadAt = location.FirstRecord - kPayloadHeaderLength;
    const PayloadWalk walk = WalkRecords(file, location.FirstRecord);
    view.PayloadEnd = bytes.size();
    const bool marked = HasBlockMark(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (walk.Terminator) {
      view.PayloadEnd = *walk.Terminator + kTerminatorSize;
      BlockRead read = JudgeCheckBlockIn(file, view.PayloadEnd, marked);
      view.Block = std::move(read.Block);
      view.Fault = read.Fault;
    } else if (marked) {
      view.Fault = BlockFault::Missing;
    }
    if (view.Block) {
      const auto* at = reinterpret_cast<const uint8_t*>(bytes.data()) + view.PayloadEnd;
      view.BlockSize = BlockLength(at);
      view.BlockBytes.assign(at, at + view.BlockSize);
    }
    view.Table = CertificateTableOf(bytes);
    if (view.Table) {
      view.Misplaced = MisplacedCertificateTable(*view.Table, bytes.size(), view.PayloadEnd,
                                                 view.PayloadEnd + view.BlockSize);
    }
    const uint64_t viewEnd = PayloadViewEnd(bytes, view);
    // Kept with the check, whose records may point into it.
    const auto payload = std::make_shared<const std::string>(
        bytes.substr(view.PayloadAt, viewEnd - view.BlockSize - view.PayloadAt));
    view.Check = CheckIpsRecords(name, *payload, [&](uint64_t position) {
      PayloadWalk part = WalkRecords(file, static_cast<uint32_t>(view.PayloadAt + position));
      if (part.Terminator) *part.Terminator -= view.PayloadAt;
      if (part.CutRecord) *part.CutRecord -= view.PayloadAt;
      return part;
    });
    view.Check.Kept.push_back(payload);
    file.CloseByteFile();
    return view;
  } catch (const Exception& e) {
    throw Refusal{name + ": the program's reader failed on a copy of it: " + IoErrorText(e.Code)};
  }
}

void InfoOfExecutable(const std::string& name, const std::string& bytes, bool records,
                      Console& console) {
  const ExecutableView view = ViewExecutable(name, bytes);
  console.Say("Payload at " + BytePosition(view.PayloadAt) + ", " +
              Counted(view.PayloadEnd - view.PayloadAt, "byte", "bytes") +
              "; positions in messages count from its \"PATCH\"");
  console.Say("  " + TotalsText(view.Check.Totals));
  if (view.Block) {
    const std::string version = view.Block->Version == kCheckBlockVersion
                                    ? std::string()
                                    : ", version " + std::to_string(view.Block->Version);
    console.Say("Check block at " + BytePosition(view.PayloadEnd) + ", " +
                Counted(view.BlockSize, "byte", "bytes") + version);
    for (const std::string& line : BlockReport(view.BlockBytes)) console.Say("  " + line);
  } else if (view.Fault != BlockFault::None) {
    console.Say("Check block: damaged (" + FaultText(view.Fault) +
                "); the program refuses every file with it");
  } else {
    console.Say("Check block: none; the program checks no file against it");
  }
  const std::string table = view.Table ? "a certificate table of " +
                                             Counted(view.Table->Size, "byte", "bytes") + " at " +
                                             BytePosition(view.Table->Offset)
                                       : std::string();
  if (!view.Table) {
    console.Say("Signed: no");
  } else if (view.Misplaced.empty()) {
    console.Say("Signed: " + table);
  } else {
    console.Say("Signed: no; the security directory names " + table + ", which " + view.Misplaced);
  }
  if (records) SayRecordTable(view.Check, console);
  for (const std::string& warning : view.Check.Warnings) console.Warn(warning);
  if (view.Fault != BlockFault::None) {
    throw Refusal{name + ": its check block is damaged; the patch executable patches no file"};
  }
}

}  // namespace mkpatch
