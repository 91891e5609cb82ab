

#include "base/exception.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "mkpatch/authoring/block_report.h"
#include "mkpatch/checks/description_check.h"
#include "mkpatch/checks/ips_check.h"
#include "mkpatch/executable/description_name.h"
#include "mkpatch/executable/executable_writer.h"
#include "mkpatch/executable/signing.h"
#include "mkpatch/platform/file_platform.h"
#include "mkpatch/shared/number_text.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/block_mark.h"
#include "patch/check_block.h"
#include "patch/payload_locator.h"
#include "patch/payload_marker.h"
#include <stdexcept>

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

std::vector<std::string> SigningFiles(const CommandLine& line) {
  std::vector<std::string> files;
  if (line.SignPkcs12) files.push_back(*line.SignPkcs12);
  if (line.SignPassFile) files.push_back(*line.SignPassFile);
  return files;
}

// Reads the payload of the written executable as the patch executable will:
// the marker scan must find it right behind the stub.
IpsCheck CheckWrittenPayload(const PendingFile& executable, uint64_t payloadAt,
                             const std::string& payloadName, const std::string& payload) {
  try {
    ByteFile file;
    file.BindName(executable.TemporaryName());
    file.OpenForReading();
    const PayloadLocation location = LocatePayload(file);
    if (location.Result != PayloadResult::Found ||
        location.FirstRecord != payloadAt + kPayloadHeaderLength) {
      throw Refusal{executable.Shown() + ": the program would find its payload at " +
                    BytePosition(location.FirstRecord - kPayloadHeaderLength) + ", not at " +
                    BytePosition(payloadAt)};
    }
    IpsCheck check = CheckIpsRecords(payloadName, payload, [&](uint64_t position) {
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

bool SameRecord(const PatchRecord& a, const PatchRecord& b) {
  return a.Offset == b.Offset && a.Length == b.Length &&
         std::equal(a.Data, a.Data + a.Length, b.Data) &&
         (!a.IsRun() || (a.RunCount == b.RunCount && a.RunValue == b.RunValue));
}

// The program must read the planned records and, behind their "EOF" at
// blockAt, the block as it was encoded.
void CheckWrittenBlock(const PendingFile& executable, uint64_t blockAt, const PayloadPlan& plan,
                       const std::vector<uint8_t>& block,
                       const std::vector<PatchRecord>& readRecords) {
  bool same = readRecords.size() == plan.Records.size();
  for (size_t i = 0; same && i < readRecords.size(); ++i) {
    same = SameRecord(readRecords[i], plan.Records[i]);
  }
  if (!same) throw std::logic_error("the program reads other records than were planned");
  std::optional<CheckBlock> read;
  try {
    ByteFile file;
    file.BindName(executable.TemporaryName());
    file.OpenForReading();
    read = ReadCheckBlock(file, blockAt);
    file.CloseByteFile();
  } catch (const Exception& e) {
    throw Refusal{executable.Shown() + ": reading it back failed: " + IoErrorText(e.Code)};
  }
  if (!read || EncodeCheckBlock(*read) != block) {
    throw std::logic_error("the program does not read the check block back as written");
  }
}

// The stub saying that a check block of ours follows its payload, so that
// the program tells a damaged block from none; the stub check found the
// mark's bytes zero.
std::string MarkedStub(const std::string& stub) {
  std::string marked = stub;
  marked.replace(kBlockMarkAt, sizeof kBlockMarkMagic, kBlockMarkMagic, sizeof kBlockMarkMagic);
  marked[kBlockMarkFlagsAt] = static_cast<char>(kBlockMarkFollows);
  return marked;
}

std::string StubBuildAdvice() {
  return "take a newer build of the program (the one installed with this mkpatch, "
         "share/tesselk/tesselk.exe)";
}

}  // namespace

std::string CheckNames(const CommandLine& line, const std::string& stubName,
                       const std::vector<std::string>& inputs, const std::string& example) {
  // Nothing is opened before every input is known to be a file and the
  // output a name a file can take.
  std::vector<std::string> files{stubName};
  files.insert(files.end(), inputs.begin(), inputs.end());
  for (const std::string& file : files) RequireRegularFile(file);
  if (line.Description) RequireRegularFile(*line.Description);
  for (const std::string& file : SigningFiles(line)) RequireRegularFile(file);
  const std::vector<std::string> signing = SigningFiles(line);
  files.insert(files.end(), signing.begin(), signing.end());

  const std::string& outName = line.Output;
  RequireOutputName(outName, example);
  const std::string descriptionName = DescriptionFileName(outName);
  if (line.Description) RequireDescriptionOutput(descriptionName, outName);
  for (const std::string& file : files) RefuseSameFile(outName, file);
  if (line.Description) {
    RefuseSameFile(outName, *line.Description);
    if (IsSameFile(descriptionName, outName)) {
      throw Refusal{outName + ": its description file would be itself; give it an extension"};
    }
    for (const std::string& input : files) {
      if (IsSameFile(descriptionName, input)) {
        throw Refusal{descriptionName + ": is " + input + " itself, which the description of " +
                      outName + " would replace; give the output another name"};
      }
    }
  }
  return descriptionName;
}

Stub ReadStub(const std::string& name) {
  Stub stub;
  stub.Name = name;
  stub.Bytes = ReadWholeFile(name, kLargestStub,
                             "no build of the program is that long (mkpatch takes one of up to " +
                                 std::to_string(kLargestStub) +
                                 " bytes); is it the original? name that with --original");
  stub.Check = CheckStub(name, stub.Bytes);
  return stub;
}

Description ReadDescription(const CommandLine& line, const std::string& descriptionName) {
  Description description;
  if (!line.Description) return description;
  description.Bytes =
      ReadWholeFile(*line.Description, kCheckBlockMaxDescription,
                    "a patch executable carries at most " +
                        std::to_string(kCheckBlockMaxDescription) + " bytes of description");
  RequireDescriptionText(*line.Description, description.Bytes);
  description.InPlace = IsSameFile(*line.Description, descriptionName);
  if (!description.InPlace && !line.Force && IsRegularFile(descriptionName) &&
      !HoldsBytes(descriptionName, description.Bytes)) {
    throw Refusal{descriptionName + ": exists and differs from " + *line.Description +
                  "; give --force to replace it"};
  }
  return description;
}

void FitBlockToStub(const Stub& stub, CheckBlock& block, std::vector<std::string>& warnings) {
  const uint32_t versions = stub.Check.BlockVersions;
  if ((versions & (1u << kCheckBlockVersion2)) != 0) {
    block.Version = kCheckBlockVersion2;
    return;
  }
  if ((versions & (1u << kCheckBlockVersion)) == 0) {
    throw Refusal{stub.Name +
                  ": this build of the program reads no check block that mkpatch "
                  "writes (versions 1 and 2); " +
                  StubBuildAdvice()};
  }
  const std::string oldStub =
      stub.Name + ": this build of the program reads check blocks of version 1 only, ";
  if (!block.Pairs.empty()) {
    throw Refusal{oldStub + "which hold one original; " + std::to_string(block.Pairs.size() + 1) +
                  " need version 2: " + StubBuildAdvice()};
  }
  if (block.CutTo) {
    throw Refusal{oldStub + "which cannot cut the patched file to " +
                  Counted(*block.CutTo, "byte", "bytes") +
                  "; that needs version 2: " + StubBuildAdvice()};
  }
  if (!block.Name.empty() || !block.Undo.empty() || block.Headerless) {
    warnings.push_back(oldStub +
                       "so the block holds the fingerprints and the description without the "
                       "original's name, the way back to it or the fingerprints without a "
                       "copier's header; a newer build of the program reads them");
  }
  block.Version = kCheckBlockVersion;
  block.Name.clear();
  block.Undo.clear();
  block.Headerless.reset();
}

void WriteExecutable(const CommandLine& line, const Stub& stub, const Description& description,
                     const std::string& descriptionName, const std::string& payloadName,
                     const PayloadPlan& plan, const std::function<void(const PendingFile&)>& check,
                     Console& console) {
  const std::string& outName = line.Output;
  const std::vector<uint8_t> block =
      plan.Block ? EncodeCheckBlock(*plan.Block) : std::vector<uint8_t>{};
  const uint64_t payloadAt = stub.Bytes.size() + stub.Check.ZeroFill;
  const uint64_t size = payloadAt + plan.Payload.size() + block.size();
  // The program addresses no position beyond kLargestPosition.
  if (size > kLargestPosition) {
    throw Refusal{outName + ": would be " + std::to_string(size) +
                  " bytes long; the program reads no file beyond 2 GiB"};
  }

  PendingFile executable(outName);
  executable.Write(block.empty() ? stub.Bytes : MarkedStub(stub.Bytes));
  executable.Write(std::string(stub.Check.ZeroFill, '\0'));
  executable.Write(plan.Payload);
  if (!block.empty()) {
    executable.Write(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
  }
  executable.Finish();
  const IpsCheck payloadCheck =
      CheckWrittenPayload(executable, payloadAt, payloadName, plan.Payload);
  if (plan.Block) {
    CheckWrittenBlock(executable, payloadAt + *payloadCheck.Walk.Terminator + 3, plan, block,
                      payloadCheck.Walk.Records);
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
  if (check) check(finished);

  for (const std::string& warning : stub.Check.Warnings) console.Warn(warning);
  for (const std::string& warning : plan.Warnings) console.Warn(warning);
  for (const std::string& warning : payloadCheck.Warnings) console.Warn(warning);
  if (line.Description) {
    if (description.InPlace) {
      // Already in place: nothing to copy.
      finished.Commit();
    } else {
      PendingFile text(descriptionName);
      text.Write(description.Bytes);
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
  console.Say(
      outName + ": " + Counted(finalSize, "byte", "bytes") + " (stub " +
      std::to_string(stub.Bytes.size()) + ", zero fill " + std::to_string(stub.Check.ZeroFill) +
      ", patch " + std::to_string(plan.Payload.size()) +
      (plan.Block ? ", check block " + std::to_string(block.size()) : std::string()) +
      (signature ? ", signature " + std::to_string(finalSize - size) : std::string()) + ")");
  console.Say("  " + TotalsText(payloadCheck.Totals));
  if (plan.Block) {
    for (const std::string& text : BlockReport(block)) console.Say("  " + text);
  }
  if (signature) {
    console.Say("  signed: a certificate table of " + Counted(signature->Size, "byte", "bytes") +
                " at " + BytePosition(signature->Offset) + " (Authenticode, SHA-256" +
                (line.SignTimestamp ? ", time-stamped by " + *line.SignTimestamp : "") + ")");
  }
  if (line.Description) console.Say("  description: " + descriptionName);
}

}  // namespace mkpatch
