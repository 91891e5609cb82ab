// The tool's command line: one command, its files and options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mkpatch {

enum class CommandName { None, Build, Create, Extract, Info };

struct CommandLine {
  CommandName Command = CommandName::None;
  bool Help = false;     // --help, for the tool or the command
  bool Version = false;  // --version
  std::vector<std::string> Files;
  std::string Output;
  std::optional<std::string> Description;
  // build: the file the patch is made for, and the signing certificate.
  std::optional<std::string> Original;
  std::optional<std::string> SignPkcs12;
  std::optional<std::string> SignPassFile;
  // build: the address of an RFC 3161 time-stamp server for the signature.
  std::optional<std::string> SignTimestamp;
  bool Force = false;    // build: replace a description file that differs
  bool Records = false;  // info: list every record
};

// Arguments after the program's name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string ToolHelp();
std::string CommandHelp(CommandName command);
const char* CommandWord(CommandName command);

}  // namespace mkpatch
