#include <stdexcept>

#include "host/byte_file.h"
#include "host/host.h"
#include "mkpatch/commands.h"
#include "mkpatch/executable_info.h"
#include "mkpatch/number_text.h"
#include "mkpatch/payload_walk.h"
#include "mkpatch/tool_error.h"
#include "mkpatch/tool_files.h"
#include "mkpatch/wrong_input.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

// What a file given as a patch executable is when it is none.
[[noreturn]] void RefuseNonExecutable(const std::string& name, const std::string& bytes) {
  // Called only when the bytes don't start with "MZ". Known formats get their own advice, and the
  // rest fall through to the messages below.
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
  // Comes before the last message, which needs leading bytes to show.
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
  // The payload the program reads; a later choice among several goes here.
  const ExecutableView view = ViewExecutable(name, bytes);
  const std::string_view payload =
      std::string_view(bytes).substr(view.PayloadAt, view.PayloadEnd - view.PayloadAt);

  PendingFile patch(outName);
  patch.Write(payload);
  patch.Finish();
  // Read back as the program reads an IPS file, it must hold the same records.
  const PayloadWalk walk = WalkRecordsIn(patch, kPayloadHeaderLength);
  if (!walk.Terminator || *walk.Terminator + 3 != payload.size() ||
      walk.Records.size() != view.Check.Walk.Records.size()) {
    throw std::logic_error("the extracted patch does not read as the payload");
  }
  patch.Commit();

  for (const std::string& warning : view.Check.Warnings) console.Warn(warning);
  console.Say(outName + ": " + Counted(payload.size(), "byte", "bytes") + ", the payload at " +
              BytePosition(view.PayloadAt) + " of " + name);
  console.Say("  " + TotalsText(view.Check.Totals));
}

}  // namespace mkpatch
