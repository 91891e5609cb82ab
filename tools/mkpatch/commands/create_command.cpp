#include <optional>
#include <stdexcept>
#include <string_view>

#include "host/host.h"
#include "mkpatch/authoring/ips_limits.h"
#include "mkpatch/authoring/ips_writer.h"
#include "mkpatch/authoring/patch_plan.h"
#include "mkpatch/checks/ips_check.h"
#include "mkpatch/checks/result_check.h"
#include "mkpatch/commands/commands.h"
#include "mkpatch/platform/file_platform.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/number_text.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

[[noreturn]] void RefuseUnreachable(const std::string& originalName,
                                    const std::string& modifiedName, const TargetBytes& target,
                                    uint64_t position) {
  if (position >= target.Original().size()) {
    throw Refusal{modifiedName + ": is " + Counted(target.Modified().size(), "byte", "bytes") +
                  " long; an IPS patch writes nothing past " + BytePosition(kHighestReachable) +
                  ", and the growth from " + BytePosition(target.Original().size()) + " on needs " +
                  BytePosition(position)};
  }
  throw Refusal{modifiedName + ": differs from " + originalName + " at " + BytePosition(position) +
                ", past " + BytePosition(kHighestReachable) +
                ", the highest position an IPS record reaches"};
}

}  // namespace

void RunCreate(const CommandLine& line, Console& console) {
  const std::string& originalName = line.Files[0];
  const std::string& modifiedName = line.Files[1];
  const std::string& outName = line.Output;
  for (const std::string& input : line.Files) RequireRegularFile(input);
  RequireOutputName(outName, ExeBaseName(modifiedName) + ".ips");
  for (const std::string& input : line.Files) {
    if (IsSameFile(outName, input)) {
      throw Refusal{outName + ": is " + input + " itself; give the patch another name"};
    }
  }
  const FileBytes originalBytes(originalName);
  const FileBytes modifiedBytes(modifiedName);
  const std::string_view original = originalBytes.View();
  const std::string_view modified = modifiedBytes.View();
  const TargetBytes target(original, modified);
  if (const std::optional<uint64_t> unreachable = FirstUnreachable(target)) {
    RefuseUnreachable(originalName, modifiedName, target, *unreachable);
  }

  // Planned, laid out, checked and written a piece at a time. Each piece is
  // walked by the program's own reader before it is written: the patch as
  // the program reads and applies it must give the modified file.
  PendingFile patch(outName);
  ResultCheck check(target);
  IpsEncoder encoder(target, [&](std::string_view piece, bool last) {
    if (!check.Walk(piece, last)) {
      throw std::logic_error("the patch made does not give the modified file");
    }
    patch.Write(piece);
  });
  PlanRecords(target, encoder);
  encoder.Finish();
  if (!check.Holds() || check.Totals().Records() != encoder.RecordCount()) {
    throw std::logic_error("the patch made does not give the modified file");
  }
  patch.Commit();

  if (modified.size() < original.size()) {
    console.Warn(
        modifiedName + ": is " + Counted(original.size() - modified.size(), "byte", "bytes") +
        " shorter than " + originalName +
        "; the patch executable never shortens a file, so the patched "
        "file keeps the last " +
        Counted(original.size() - modified.size(), "byte", "bytes") + " of " + originalName);
  }
  if (encoder.RecordCount() == 0 && modified.size() < original.size()) {
    console.Warn(modifiedName + ": is the start of " + originalName + "; the patch has no records");
  } else if (encoder.RecordCount() == 0) {
    console.Warn(originalName + " and " + modifiedName + " are the same; the patch has no records");
  }
  console.Say(outName + ": " + Counted(encoder.Size(), "byte", "bytes"));
  console.Say("  " + TotalsText(check.Totals()));
}

}  // namespace mkpatch
