// The tool's command line: one command, its files and options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mkpatch {

enum class CommandName { None, Apply, Build, Create, Extract, Info, Make };

struct CommandLine {
  CommandName Command = CommandName::None;
  bool Help = false;     // --help, for the tool or the command
  bool Version = false;  // --version
  std::vector<std::string> Files;
  std::string Output;
  std::optional<std::string> Description;
  // build: the file the patch is made for, the file it must give, and the
  // signing certificate.
  std::optional<std::string> Original;
  std::optional<std::string> Modified;
  std::optional<std::string> SignPkcs12;
  std::optional<std::string> SignPassFile;
  // build: the address of an RFC 3161 time-stamp server for the signature.
  std::optional<std::string> SignTimestamp;
  // make: the program to put the patches into, in place of the installed one.
  std::optional<std::string> Stub;
  bool Force = false;    // build, make: replace a description file that differs
  bool NoUndo = false;   // build, make: no way back from the patched file in the block
  bool Records = false;  // info: list every record
  bool Yes = false;      // apply: answer every Yes/No box yes
  bool Backup = false;   // apply: tick the backup box
  uint32_t Pair = 1;     // extract: which pair's patch, the payload's being 1
};

// Arguments after the program's name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string ToolHelp();
std::string CommandHelp(CommandName command);
const char* CommandWord(CommandName command);

}  // namespace mkpatch
