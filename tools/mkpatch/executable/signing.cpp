#include "mkpatch/executable/signing.h"

#include "base/exception.h"
#include "host/byte_file.h"
#include "mkpatch/checks/payload_walk.h"
#include "mkpatch/platform/file_platform.h"
#include "mkpatch/platform/interrupt.h"
#include "mkpatch/platform/run_program.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/check_block.h"
#include "patch/payload_locator.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

constexpr const char* kSigner = "osslsigncode";

// What the program reads from a patch executable: where its records start,
// the records and "EOF", and the block behind it.
struct PayloadView {
  uint32_t FirstRecord = 0;
  PayloadWalk Walk;
  std::optional<CheckBlock> Block;
};

PayloadView ViewPayload(const PendingFile& executable) {
  try {
    const TemporaryOpenHeld held;
    PayloadView view;
    ByteFile file;
    file.BindName(executable.TemporaryName());
    file.OpenExisting();
    const PayloadLocation location = LocatePayload(file);
    if (location.Result == PayloadResult::Found) {
      view.FirstRecord = location.FirstRecord;
      view.Walk = WalkRecords(file, location.FirstRecord);
      if (view.Walk.Terminator) view.Block = ReadCheckBlock(file, *view.Walk.Terminator + 3);
    }
    file.CloseByteFile();
    return view;
  } catch (const Exception& e) {
    throw Refusal{executable.Shown() + ": reading it back failed: " + IoErrorText(e.Code)};
  }
}

bool SameView(const PayloadView& a, const PayloadView& b) {
  if (a.FirstRecord != b.FirstRecord || a.Walk.Terminator != b.Walk.Terminator ||
      a.Walk.Records.size() != b.Walk.Records.size() ||
      a.Block.has_value() != b.Block.has_value()) {
    return false;
  }
  if (a.Block && (a.Block->HasFingerprints != b.Block->HasFingerprints ||
                  a.Block->Original != b.Block->Original || a.Block->Patched != b.Block->Patched ||
                  a.Block->Description != b.Block->Description)) {
    return false;
  }
  return true;
}

// The signer's own words, for a message: its first line, or the first that
// holds `mark`.
std::string SignerLine(const std::string& output, std::string_view mark = {}) {
  size_t start = 0;
  for (;;) {
    start = output.find_first_not_of("\r\n", start);
    if (start == std::string::npos) return mark.empty() ? "it said nothing" : SignerLine(output);
    const size_t end = output.find_first_of("\r\n", start);
    const std::string_view line = std::string_view(output).substr(
        start, end == std::string::npos ? std::string_view::npos : end - start);
    if (mark.empty() || line.find(mark) != std::string_view::npos) {
      std::string quoted(1, '"');
      quoted.append(line);
      return quoted += '"';
    }
    start = end;
  }
}

// The signer names the files it was given; ours are temporary.
std::string WithNamesReplaced(std::string text, const std::string& name, const std::string& by) {
  for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += by.size()) {
    text.replace(at, name.size(), by);
  }
  return text;
}

}  // namespace

CertificateTable SignExecutable(const PendingFile& unsignedFile, const SigningKey& key,
                                PendingFile& out) {
  const std::string& unsignedName = unsignedFile.TemporaryName();
  // The signer writes only a file that does not exist yet: a name of our
  // own, taken and let go right before it runs.
  PendingFile signedCopy(out.Target());
  signedCopy.Finish();
  RemoveNamedFile(signedCopy.TemporaryName());

  std::vector<std::string> arguments{kSigner, "sign", "-pkcs12", key.Pkcs12};
  if (key.PassFile) {
    arguments.insert(arguments.end(), {"-readpass", *key.PassFile});
  }
  if (key.TimestampUrl) arguments.insert(arguments.end(), {"-ts", *key.TimestampUrl});
  arguments.insert(arguments.end(),
                   {"-h", "sha256", "-in", unsignedName, "-out", signedCopy.TemporaryName()});
  const ProgramRun run = RunProgram(arguments);
  if (!run.Status) {
    throw Refusal{out.Target() + ": cannot run " + kSigner + " to sign it: " + run.Why +
                  " (on Debian: apt-get install osslsigncode)"};
  }
  if (*run.Status != 0) {
    const std::string said =
        WithNamesReplaced(WithNamesReplaced(run.Output, signedCopy.TemporaryName(), out.Target()),
                          unsignedName, out.Target());
    const std::string status = " (exit status " + std::to_string(*run.Status) + "): ";
    if (key.TimestampUrl && said.find("timestamping failed") != std::string::npos) {
      throw Refusal{key.TimestampUrl.value() + ": " + kSigner + " got no time stamp from it for " +
                    out.Target() + status + SignerLine(said, "failure")};
    }
    throw Refusal{key.Pkcs12 + ": " + kSigner + " did not sign " + out.Target() + " with it" +
                  status + SignerLine(said) +
                  (key.PassFile ? "" : "; give its password with --sign-pass-file")};
  }

  const std::string unsignedBytes = ReadBack(unsignedFile);
  const std::string signedBytes = ReadBack(signedCopy);
  const std::optional<CertificateTable> table = CertificateTableOf(signedBytes);
  const PayloadView before = ViewPayload(unsignedFile);
  const PayloadView after = ViewPayload(signedCopy);
  const uint64_t payloadAt = before.FirstRecord - kPayloadHeaderLength;
  const bool kept = signedBytes.size() >= unsignedBytes.size() &&
                    signedBytes.compare(payloadAt, unsignedBytes.size() - payloadAt, unsignedBytes,
                                        payloadAt) == 0;
  const bool behind = table && MisplacedCertificateTable(*table, signedBytes.size(),
                                                         unsignedBytes.size(), unsignedBytes.size())
                                   .empty();
  if (!behind || !kept || !SameView(before, after)) {
    throw Refusal{out.Target() + ": " + kSigner +
                  " changed the payload or the check block, or added no certificate table; "
                  "the signed file is not kept"};
  }
  out.Write(signedBytes);
  out.Finish();
  return *table;
}

}  // namespace mkpatch
