#include <algorithm>

#include "host/host.h"
#include "mkpatch/authoring/check_block_build.h"
#include "mkpatch/checks/description_check.h"
#include "mkpatch/checks/ips_check.h"
#include "mkpatch/checks/wrong_input.h"
#include "mkpatch/commands/commands.h"
#include "mkpatch/executable/executable_writer.h"
#include "mkpatch/executable/stub_location.h"
#include "mkpatch/platform/file_platform.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/tool_error.h"

namespace mkpatch {
namespace {

// Whether the file starts like a text, as a description would.
bool LooksLikeText(const std::string& name) {
  InputFile file(name);
  std::string start(64 * 1024, '\0');
  start.resize(file.ReadUpTo(start.data(), start.size()));
  if (start.empty()) return false;
  try {
    RequireDescriptionText(name, start);
    return true;
  } catch (const Refusal&) {
    return false;
  }
}

// The description refused as no text, with the original a text: the two
// are likely given the wrong way round.
Description ReadDescriptionOrExplain(const CommandLine& line, const std::string& descriptionName) {
  try {
    return ReadDescription(line, descriptionName);
  } catch (const Refusal& refusal) {
    const bool notText = refusal.Text.find(": not a text file: ") != std::string::npos;
    if (!notText || !line.Original || !LooksLikeText(*line.Original)) throw;
    throw Refusal{refusal.Text + "; and --original names " + *line.Original +
                  ", which reads as a text: are --original and --description the wrong way "
                  "round?"};
  }
}

}  // namespace

void RunBuild(const CommandLine& line, Console& console) {
  const std::string stubName = line.Files.size() > 1 ? line.Files[0] : InstalledStubName();
  const std::string& ipsName = line.Files.back();
  if (line.Files.size() == 1 && !IsRegularFile(stubName)) {
    throw Refusal{"no STUB.exe given, and no program is installed beside mkpatch (" + stubName +
                  "); name the stub before the patch"};
  }
  std::vector<std::string> inputs{ipsName};
  if (line.Original) inputs.push_back(*line.Original);
  if (line.Modified) inputs.push_back(*line.Modified);
  const std::string descriptionName =
      CheckNames(line, stubName, inputs, ExeBaseName(ipsName) + ".exe");

  const Stub stub = ReadStub(stubName);
  const std::string ips =
      ReadWholeFile(ipsName, kLargestPosition, "the program reads no file beyond 2 GiB");
  CheckIpsHeader(ipsName, ips);
  const Description description = ReadDescriptionOrExplain(line, descriptionName);
  PayloadPlan plan = PlanPayload(line, ipsName, ips, description.Bytes);
  if (plan.Block) FitBlockToStub(stub, *plan.Block, plan.Warnings);
  WriteExecutable(line, stub, description, descriptionName, ipsName, plan, nullptr, console);
}

}  // namespace mkpatch
