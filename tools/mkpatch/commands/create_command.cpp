#include <stdexcept>

#include "host/host.h"
#include "mkpatch/applying/program_apply.h"
#include "mkpatch/authoring/ips_limits.h"
#include "mkpatch/authoring/ips_writer.h"
#include "mkpatch/authoring/patch_plan.h"
#include "mkpatch/checks/ips_check.h"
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
  const std::string original = ReadWholeFile(originalName);
  const std::string modified = ReadWholeFile(modifiedName);
  const TargetBytes target(original, modified);
  const PatchPlan plan = PlanPatch(target);
  if (plan.Unreachable) RefuseUnreachable(originalName, modifiedName, target, *plan.Unreachable);
  const std::string ips = WriteIps(plan.Records, target);

  PendingFile patch(outName);
  patch.Write(ips);
  patch.Finish();
  // The patch as the program reads and applies it must give the modified file.
  std::vector<uint8_t> written;
  RecordTable table;
  if (!ListWithProgram(patch.TemporaryName(), patch.Shown(), written, table) ||
      table.RowCount() != plan.Records.size() || !GivesTarget(target, table)) {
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
  if (plan.Records.empty() && modified.size() < original.size()) {
    console.Warn(modifiedName + ": is the start of " + originalName + "; the patch has no records");
  } else if (plan.Records.empty()) {
    console.Warn(originalName + " and " + modifiedName + " are the same; the patch has no records");
  }
  console.Say(outName + ": " + Counted(ips.size(), "byte", "bytes"));
  console.Say("  " + TotalsText(CountRecords(table)));
}

}  // namespace mkpatch
