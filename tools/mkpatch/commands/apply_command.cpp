#include "base/exception.h"
#include "host/host.h"
#include "mkpatch/applying/window_apply.h"
#include "mkpatch/checks/ips_check.h"
#include "mkpatch/commands/commands.h"
#include "mkpatch/platform/file_platform.h"
#include "mkpatch/platform/interrupt.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/payload_marker.h"
#include "patch/record_stream.h"

namespace mkpatch {
namespace {

// The program's image ends in four zero bytes, which with "PATCH" make the
// marker: so much of a patch executable the operations read.
constexpr std::string_view kImageEnd("\0\0\0\0", 4);

// The IPS patch as a patch executable without a check block carries it: no
// image but the marker's zeros, and nothing after "EOF" (there a check
// block could be found). A stream cut short stays as it is, for the
// program to refuse.
void WritePatchExecutable(const std::string& ips, PendingFile& executable) {
  RecordStream stream(reinterpret_cast<const uint8_t*>(ips.data()) + kPayloadHeaderLength,
                      ips.size() - kPayloadHeaderLength);
  PatchRecord record;
  RecordStep step;
  while ((step = stream.Next(record)) == RecordStep::Record) {
  }
  const size_t end =
      step == RecordStep::Terminator ? kPayloadHeaderLength + stream.Position() : ips.size();
  executable.Write(kImageEnd);
  executable.Write(std::string_view(ips).substr(0, end));
  executable.Finish();
}

// Chooses and patches the file as the window would, with this patch executable.
void ApplyThrough(const std::string& executable, const CommandLine& line, Console& console) {
  const std::string& patchName = line.Files[0];
  const std::string& fileName = line.Files[1];
  bool patched = false;
  try {
    patched = ApplyAsTheWindow(executable, fileName, {line.Yes, line.Backup}, console.Err);
  } catch (const Exception& e) {
    throw Refusal{patchName + ": the patch executable ends here with its error report \"" +
                  (e.Message.empty() ? IoErrorText(e.Code) : e.Message) + "\""};
  }
  if (!patched) throw Refusal{fileName + ": not patched"};
  // Patched and read back: an interruption from here on changes nothing.
  OutputsInPlace();
}

}  // namespace

void RunApply(const CommandLine& line, Console& console) {
  const std::string& patchName = line.Files[0];
  const std::string& fileName = line.Files[1];
  RequireRegularFile(patchName);
  RequireRegularFile(fileName);
  if (IsSameFile(patchName, fileName)) {
    throw Refusal{fileName + ": is " + patchName + " itself; name the file to patch"};
  }
  bool program = false;
  {
    InputFile input(patchName);
    char start[2] = {};
    program = input.Read(start, 2) == 2 && start[0] == 'M' && start[1] == 'Z';
  }
  if (program) {
    ApplyThrough(patchName, line, console);
    return;
  }
  const std::string ips =
      ReadWholeFile(patchName, kLargestPosition, "the program reads no file beyond 2 GiB");
  CheckIpsHeader(patchName, ips);
  PendingFile wrapped = PendingFile::Scratch("apply.exe");
  WritePatchExecutable(ips, wrapped);
  ApplyThrough(wrapped.TemporaryName(), line, console);
}

}  // namespace mkpatch
