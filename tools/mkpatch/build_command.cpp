#include "app/exception.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "mkpatch/commands.h"
#include "mkpatch/file_platform.h"
#include "mkpatch/ips_check.h"
#include "mkpatch/number_text.h"
#include "mkpatch/stub_check.h"
#include "mkpatch/stub_location.h"
#include "mkpatch/tool_error.h"
#include "mkpatch/tool_files.h"
#include "patch/payload_locator.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

// Positions a ByteFile can address, and so the largest patch executable.
constexpr uint64_t kLargestExecutable = 0x7FFFFFFF;

void RefuseSameFile(const std::string& output, const std::string& input) {
  if (IsSameFile(output, input)) {
    throw Refusal{output + ": is " + input + " itself; give the output another name"};
  }
}

// Reads the payload of the written executable as the patch executable will:
// the marker scan must find it right behind the stub.
IpsCheck CheckWrittenPayload(const std::string& executable, uint64_t payloadAt,
                             const std::string& ipsName, const std::string& ips) {
  try {
    ByteFile file;
    file.BindName(executable);
    file.OpenExisting();
    const PayloadLocation location = LocatePayload(file);
    if (location.Result != PayloadResult::Found ||
        location.FirstRecord != payloadAt + kPayloadHeaderLength) {
      throw Refusal{executable + ": the program would find its payload at " +
                    BytePosition(location.FirstRecord - kPayloadHeaderLength) + ", not at " +
                    BytePosition(payloadAt)};
    }
    IpsCheck check = CheckIpsRecords(ipsName, ips, [&](uint64_t position) {
      PayloadWalk walk = WalkRecords(file, static_cast<uint32_t>(payloadAt + position));
      if (walk.Terminator) *walk.Terminator -= payloadAt;
      if (walk.CutRecord) *walk.CutRecord -= payloadAt;
      return walk;
    });
    file.CloseByteFile();
    return check;
  } catch (const Exception& e) {
    throw Refusal{executable + ": reading it back failed: " + IoErrorText(e.Code)};
  }
}

}  // namespace

std::string DescriptionFileName(const std::string& executable) {
  const std::string name = NamePart(executable);
  const std::string base = name.substr(0, name.size() - ExtensionPart(name).size());
  return DirectoryPart(executable) + base + ".txt";
}

void RunBuild(const CommandLine& line, Console& console) {
  const std::string stubName = line.Files.size() > 1 ? line.Files[0] : InstalledStubName();
  const std::string& ipsName = line.Files.back();
  if (line.Files.size() == 1 && !IsRegularFile(stubName)) {
    throw Refusal{"no STUB.exe given, and no program is installed beside mkpatch (" + stubName +
                  "); name the stub before the patch"};
  }
  const std::string& outName = line.Output;
  const std::string descriptionName = DescriptionFileName(outName);
  RefuseSameFile(outName, stubName);
  RefuseSameFile(outName, ipsName);
  if (line.Description) {
    RefuseSameFile(outName, *line.Description);
    if (IsSameFile(descriptionName, outName)) {
      throw Refusal{outName + ": its description file would be itself; give it an extension"};
    }
    for (const std::string& input : {stubName, ipsName}) {
      if (IsSameFile(descriptionName, input)) {
        throw Refusal{descriptionName + ": is " + input + " itself, which the description of " +
                      outName + " would replace; give the output another name"};
      }
    }
  }

  const std::string stub = ReadWholeFile(stubName);
  const std::string ips = ReadWholeFile(ipsName);
  const StubCheck stubCheck = CheckStub(stubName, stub);
  CheckIpsHeader(ipsName, ips);
  const uint64_t payloadAt = stub.size() + stubCheck.ZeroFill;
  if (payloadAt + ips.size() > kLargestExecutable) {
    throw Refusal{outName + ": would be " + std::to_string(payloadAt + ips.size()) +
                  " bytes long; the program reads no file beyond 2 GiB"};
  }
  std::string description;
  if (line.Description) description = ReadWholeFile(*line.Description);
  const bool descriptionInPlace = line.Description && IsSameFile(*line.Description, descriptionName);
  if (line.Description && !descriptionInPlace && !line.Force && IsRegularFile(descriptionName) &&
      ReadWholeFile(descriptionName) != description) {
    throw Refusal{descriptionName + ": exists and differs from " + *line.Description +
                  "; give --force to replace it"};
  }

  PendingFile executable(outName);
  executable.Write(stub);
  executable.Write(std::string(stubCheck.ZeroFill, '\0'));
  executable.Write(ips);
  executable.Finish();
  const IpsCheck check = CheckWrittenPayload(executable.TemporaryName(), payloadAt, ipsName, ips);

  for (const std::string& warning : stubCheck.Warnings) console.Warn(warning);
  for (const std::string& warning : check.Warnings) console.Warn(warning);
  if (line.Description) {
    if (description.find('\0') != std::string::npos) {
      console.Warn(*line.Description +
                   ": holds a NUL byte; the window shows only the text before it");
    }
    if (descriptionInPlace) {
      // Already in place: nothing to copy.
      executable.Commit();
    } else {
      PendingFile text(descriptionName);
      text.Write(description);
      text.Finish();
      executable.Commit();
      text.Commit();
    }
  } else {
    executable.Commit();
    if (IsRegularFile(descriptionName)) {
      console.Warn(descriptionName + ": an older description file lies beside " + outName +
                   "; the patch executable will show it");
    }
  }

  const uint64_t size = payloadAt + ips.size();
  console.Say(outName + ": " + Counted(size, "byte", "bytes") + " (stub " +
              std::to_string(stub.size()) + ", zero fill " + std::to_string(stubCheck.ZeroFill) +
              ", patch " + std::to_string(ips.size()) + ")");
  console.Say("  " + TotalsText(check.Totals));
  if (line.Description) console.Say("  description: " + descriptionName);
}

}  // namespace mkpatch
