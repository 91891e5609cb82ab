#include "base/exception.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "mkpatch/check_block_build.h"
#include "mkpatch/commands.h"
#include "mkpatch/description_check.h"
#include "mkpatch/file_platform.h"
#include "mkpatch/ips_check.h"
#include "mkpatch/number_text.h"
#include "mkpatch/signing.h"
#include "mkpatch/stub_check.h"
#include "mkpatch/stub_location.h"
#include "mkpatch/tool_error.h"
#include "mkpatch/tool_files.h"
#include "patch/check_block.h"
#include "patch/payload_locator.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

// The program as built is under 48 KiB; a file this long is something else.
constexpr uint64_t kLargestStub = 16 * 1024 * 1024;

void RefuseSameFile(const std::string& output, const std::string& input) {
  if (IsSameFile(output, input)) {
    throw Refusal{output + ": is " + input + " itself; give the output another name"};
  }
}

// The description file of the output is written too: it must be able to
// take the file's place.
void RequireDescriptionOutput(const std::string& descriptionName, const std::string& output) {
  std::string why;
  const NodeKind kind = KindOf(descriptionName, why);
  if (kind != NodeKind::File && kind != NodeKind::None) {
    throw Refusal{descriptionName + ": is " + KindText(kind) + ", which the description of " +
                  output + " would replace; give the output another name"};
  }
}

// Whether the file holds exactly these bytes; read only when its length fits.
bool HoldsBytes(const std::string& name, std::string_view bytes) {
  InputFile file(name);
  if (file.Size() != bytes.size()) return false;
  std::string block(1 << 16, '\0');
  size_t at = 0;
  while (const size_t count = file.Read(block.data(), block.size())) {
    if (bytes.substr(at, count) != std::string_view(block.data(), count)) return false;
    at += count;
  }
  return at == bytes.size();
}

// Reads the payload of the written executable as the patch executable will:
// the marker scan must find it right behind the stub.
IpsCheck CheckWrittenPayload(const PendingFile& executable, uint64_t payloadAt,
                             const std::string& ipsName, const std::string& ips) {
  try {
    ByteFile file;
    file.BindName(executable.TemporaryName());
    file.OpenExisting();
    const PayloadLocation location = LocatePayload(file);
    if (location.Result != PayloadResult::Found ||
        location.FirstRecord != payloadAt + kPayloadHeaderLength) {
      throw Refusal{executable.Shown() + ": the program would find its payload at " +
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
    throw Refusal{executable.Shown() + ": reading it back failed: " + IoErrorText(e.Code)};
  }
}

}  // namespace

std::string DescriptionFileName(const std::string& executable) {
  return DirectoryPart(executable) + ExeBaseName(executable) + ".txt";
}

void RunBuild(const CommandLine& line, Console& console) {
  const std::string stubName = line.Files.size() > 1 ? line.Files[0] : InstalledStubName();
  const std::string& ipsName = line.Files.back();
  if (line.Files.size() == 1 && !IsRegularFile(stubName)) {
    throw Refusal{"no STUB.exe given, and no program is installed beside mkpatch (" + stubName +
                  "); name the stub before the patch"};
  }
  // Nothing is opened before every input is known to be a file and the
  // output a name a file can take.
  for (const std::optional<std::string>& input :
       {std::optional<std::string>(stubName), std::optional<std::string>(ipsName), line.Original,
        line.Description, line.SignPkcs12, line.SignPassFile}) {
    if (input) RequireRegularFile(*input);
  }
  const std::string& outName = line.Output;
  RequireOutputName(outName, ExeBaseName(ipsName) + ".exe");
  const std::string descriptionName = DescriptionFileName(outName);
  if (line.Description) RequireDescriptionOutput(descriptionName, outName);
  RefuseSameFile(outName, stubName);
  RefuseSameFile(outName, ipsName);
  if (line.Original) RefuseSameFile(outName, *line.Original);
  if (line.SignPkcs12) RefuseSameFile(outName, *line.SignPkcs12);
  if (line.SignPassFile) RefuseSameFile(outName, *line.SignPassFile);
  if (line.Description) {
    RefuseSameFile(outName, *line.Description);
    if (IsSameFile(descriptionName, outName)) {
      throw Refusal{outName + ": its description file would be itself; give it an extension"};
    }
    std::vector<std::string> inputs = {stubName, ipsName};
    for (const std::optional<std::string>& input :
         {line.Original, line.SignPkcs12, line.SignPassFile}) {
      if (input) inputs.push_back(*input);
    }
    for (const std::string& input : inputs) {
      if (IsSameFile(descriptionName, input)) {
        throw Refusal{descriptionName + ": is " + input + " itself, which the description of " +
                      outName + " would replace; give the output another name"};
      }
    }
  }

  const std::string stub = ReadWholeFile(
      stubName, kLargestStub,
      "no build of the program is that long (mkpatch takes one of up to " +
          std::to_string(kLargestStub) + " bytes); is it the original? name that with --original");
  const std::string ips =
      ReadWholeFile(ipsName, kLargestPosition, "the program reads no file beyond 2 GiB");
  const StubCheck stubCheck = CheckStub(stubName, stub);
  CheckIpsHeader(ipsName, ips);
  std::string description;
  if (line.Description) {
    description =
        ReadWholeFile(*line.Description, kCheckBlockMaxDescription,
                      "a patch executable carries at most " +
                          std::to_string(kCheckBlockMaxDescription) + " bytes of description");
    RequireDescriptionText(*line.Description, description);
  }
  const bool descriptionInPlace =
      line.Description && IsSameFile(*line.Description, descriptionName);
  if (line.Description && !descriptionInPlace && !line.Force && IsRegularFile(descriptionName) &&
      !HoldsBytes(descriptionName, description)) {
    throw Refusal{descriptionName + ": exists and differs from " + *line.Description +
                  "; give --force to replace it"};
  }
  const PayloadPlan plan = PlanPayload(line, ipsName, ips, description);
  const std::vector<uint8_t> block =
      plan.Block ? EncodeCheckBlock(*plan.Block) : std::vector<uint8_t>{};
  const uint64_t payloadAt = stub.size() + stubCheck.ZeroFill;
  const uint64_t size = payloadAt + plan.Payload.size() + block.size();
  // The program addresses no position beyond kLargestPosition.
  if (size > kLargestPosition) {
    throw Refusal{outName + ": would be " + std::to_string(size) +
                  " bytes long; the program reads no file beyond 2 GiB"};
  }

  PendingFile executable(outName);
  executable.Write(stub);
  executable.Write(std::string(stubCheck.ZeroFill, '\0'));
  executable.Write(plan.Payload);
  if (!block.empty()) {
    executable.Write(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
  }
  executable.Finish();
  const IpsCheck check = CheckWrittenPayload(executable, payloadAt, ipsName, plan.Payload);
  if (plan.Block) {
    CheckWrittenBlock(executable, payloadAt + *check.Walk.Terminator + 3, plan, check.Walk.Records);
  }

  // Signed, the executable is written once more, by the signer.
  std::optional<PendingFile> signedExecutable;
  std::optional<CertificateTable> signature;
  if (line.SignPkcs12) {
    signedExecutable.emplace(outName);
    signature = SignExecutable(
        executable, {*line.SignPkcs12, line.SignPassFile, line.SignTimestamp}, *signedExecutable);
  }
  PendingFile& finished = signedExecutable ? *signedExecutable : executable;

  for (const std::string& warning : stubCheck.Warnings) console.Warn(warning);
  for (const std::string& warning : plan.Warnings) console.Warn(warning);
  for (const std::string& warning : check.Warnings) console.Warn(warning);
  if (line.Description) {
    if (descriptionInPlace) {
      // Already in place: nothing to copy.
      finished.Commit();
    } else {
      PendingFile text(descriptionName);
      text.Write(description);
      text.Finish();
      finished.Commit();
      text.Commit();
    }
  } else {
    finished.Commit();
    if (IsRegularFile(descriptionName)) {
      console.Warn(descriptionName + ": an older description file lies beside " + outName +
                   "; the patch executable will show it");
    }
  }

  const uint64_t finalSize = signature ? uint64_t{signature->Offset} + signature->Size : size;
  console.Say(outName + ": " + Counted(finalSize, "byte", "bytes") + " (stub " +
              std::to_string(stub.size()) + ", zero fill " + std::to_string(stubCheck.ZeroFill) +
              ", patch " + std::to_string(plan.Payload.size()) +
              (plan.Block ? ", check block " + std::to_string(block.size()) : std::string()) +
              (signature ? ", signature " + std::to_string(finalSize - size) : std::string()) +
              ")");
  console.Say("  " + TotalsText(check.Totals));
  if (plan.Block) {
    for (const std::string& text : BlockSummary(*plan.Block)) console.Say("  " + text);
  }
  if (signature) {
    console.Say("  signed: a certificate table of " + Counted(signature->Size, "byte", "bytes") +
                " at " + BytePosition(signature->Offset) + " (Authenticode, SHA-256" +
                (line.SignTimestamp ? ", time-stamped by " + *line.SignTimestamp : "") + ")");
  }
  if (line.Description) console.Say("  description: " + descriptionName);
}

}  // namespace mkpatch
