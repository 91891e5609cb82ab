#include <stdexcept>

#include "host/byte_file.h"
#include "host/host.h"
#include "mkpatch/checks/ips_check.h"
#include "mkpatch/checks/payload_walk.h"
#include "mkpatch/checks/wrong_input.h"
#include "mkpatch/commands/commands.h"
#include "mkpatch/executable/executable_info.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/number_text.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/payload_marker.h"
#include "patch/record_stream.h"

namespace mkpatch {
namespace {

// What a file given as a patch executable is when it is none.
[[noreturn]] void RefuseNonExecutable(const std::string& name, const std::string& bytes) {
  const std::string refused = name + ": not a patch executable";
  switch (FormatOf(bytes)) {
    case KnownFormat::Ips:
      throw Refusal{refused + " but an IPS patch already"};
    case KnownFormat::Zip:
      throw Refusal{refused + " but a ZIP archive; unpack it first"};
    case KnownFormat::Rar:
      throw Refusal{refused + " but a RAR archive; unpack it first"};
    case KnownFormat::SevenZip:
      throw Refusal{refused + " but a 7-Zip archive; unpack it first"};
    case KnownFormat::Gzip:
      throw Refusal{refused + " but a gzip file; unpack it first"};
    default:
      break;
  }
  if (bytes.empty()) throw Refusal{refused + ": it is an empty file"};
  throw Refusal{refused + ": no \"MZ\" at byte 0 (it starts with " + LeadingBytes(bytes, 8) + ")"};
}

}  // namespace

void RunExtract(const CommandLine& line, Console& console) {
  const std::string& name = line.Files[0];
  const std::string& outName = line.Output;
  RequireRegularFile(name);
  RequireOutputName(outName, ExeBaseName(name) + ".ips");
  if (IsSameFile(outName, name)) {
    throw Refusal{outName + ": is " + name + " itself; give the patch another name"};
  }
  const std::string bytes =
      ReadWholeFile(name, kLargestPosition, "the program reads no file beyond 2 GiB");
  if (bytes.substr(0, 2) != "MZ") RefuseNonExecutable(name, bytes);
  const ExecutableView view = ViewExecutable(name, bytes);
  // Pair 1's patch is the payload; the others stand in the check block.
  const size_t further = view.Block ? view.Block->Pairs.size() : 0;
  if (line.Pair > further + 1) {
    throw Refusal{name + ": has no pair " + std::to_string(line.Pair) + ": " +
                  (further == 0 ? std::string("its only patch is the payload (pair 1)")
                                : "it carries " + std::to_string(further + 1) +
                                      " patches, the payload's (pair 1) and " +
                                      std::to_string(further) + " in its check block")};
  }
  const std::string_view patchBytes =
      line.Pair == 1
          ? std::string_view(bytes).substr(view.PayloadAt, view.PayloadEnd - view.PayloadAt)
          : std::string_view(
                reinterpret_cast<const char*>(view.Block->Pairs[line.Pair - 2].Patch.data()),
                view.Block->Pairs[line.Pair - 2].Patch.size());
  // A further pair's patch is read as the program lists it: its records up to "EOF".
  size_t expectedRecords = view.Check.Walk.Records.size();
  if (line.Pair > 1) {
    expectedRecords = 0;
    RecordStream stream(reinterpret_cast<const uint8_t*>(patchBytes.data()) + kPayloadHeaderLength,
                        patchBytes.size() - kPayloadHeaderLength);
    PatchRecord record;
    while (stream.Next(record) == RecordStep::Record) ++expectedRecords;
  }

  PendingFile patch(outName);
  patch.Write(patchBytes);
  patch.Finish();
  // Read back as the program reads an IPS file, it must hold the same records.
  const PayloadWalk walk = WalkRecordsIn(patch, kPayloadHeaderLength);
  if (!walk.Terminator || *walk.Terminator + 3 != patchBytes.size() ||
      walk.Records.size() != expectedRecords) {
    throw std::logic_error("the extracted patch does not read as the pair's patch");
  }
  patch.Commit();

  if (line.Pair == 1) {
    for (const std::string& warning : view.Check.Warnings) console.Warn(warning);
    console.Say(outName + ": " + Counted(patchBytes.size(), "byte", "bytes") + ", the payload at " +
                BytePosition(view.PayloadAt) + " of " + name);
    console.Say("  " + TotalsText(view.Check.Totals));
  } else {
    console.Say(outName + ": " + Counted(patchBytes.size(), "byte", "bytes") + ", pair " +
                std::to_string(line.Pair) + "'s patch in the check block of " + name);
    console.Say("  " + TotalsText(CountRecords(walk.Records)));
  }
}

}  // namespace mkpatch
