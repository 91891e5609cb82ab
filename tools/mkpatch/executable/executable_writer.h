// What build and make share: every name checked before anything is read,
// the stub and the description read and judged, and the patch executable
// written through a temporary file, read back as the program reads it,
// signed, checked and put in place with its description file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mkpatch/authoring/check_block_build.h"
#include "mkpatch/command_line/command_line.h"
#include "mkpatch/pe/stub_check.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/console.h"

namespace mkpatch {

// Refuses an input that is no regular file, an output name no file can
// take, and an output that is one of the inputs (the description file
// beside it too). inputs: the command's own files besides the stub, the
// description and the signing files. example: a name for the output to
// suggest. Returns the description file's name beside the output.
std::string CheckNames(const CommandLine& line, const std::string& stubName,
                       const std::vector<std::string>& inputs, const std::string& example);

struct Stub {
  std::string Name;
  std::string Bytes;
  StubCheck Check;
};
// Reads the stub and refuses anything but a build of the program.
Stub ReadStub(const std::string& name);

struct Description {
  std::string Bytes;     // the file as given; empty without --description
  bool InPlace = false;  // the file is the output's description file already
};
// Reads --description and refuses what is no text, or an existing
// description file beside the output that differs, without --force.
Description ReadDescription(const CommandLine& line, const std::string& descriptionName);

// The block's version fitted to what the stub reads: version 2, or for a
// build that reads only version 1 the fields that version holds (with a
// warning when others are left out); refused when the block needs more.
void FitBlockToStub(const Stub& stub, CheckBlock& block, std::vector<std::string>& warnings);

// Writes stub, zero fill, payload and block; reads them back as the program
// will (payloadName names the payload in messages); signs it when asked;
// runs check on the finished file; then puts it in place with the
// description file and reports.
void WriteExecutable(const CommandLine& line, const Stub& stub, const Description& description,
                     const std::string& descriptionName, const std::string& payloadName,
                     const PayloadPlan& plan, const std::function<void(const PendingFile&)>& check,
                     Console& console);

}  // namespace mkpatch
