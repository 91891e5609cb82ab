#include "mkpatch/command_line.h"

#include "mkpatch/tool_error.h"

namespace mkpatch {
namespace {

struct CommandShape {
  CommandName Command;
  const char* Word;
  size_t FileCount;
  size_t FewestFiles;  // build finds its stub when it is not given
  bool NeedsOutput;
  bool TakesDescription;  // and the other options of build
  bool TakesRecords;
  // Stands on a line of its own in ToolHelp and inside the parentheses of a Misused message, so it
  // holds no line break.
  const char* Usage;
  // Must end with a line break, since CommandHelp adds none after it.
  const char* Help;
};

constexpr CommandShape kCommands[] = {
    {CommandName::Build, "build", 2, 1, true, true, false,
     "mkpatch build [STUB.exe] PATCH.ips -o OUT.exe [--original ORIGINAL] "
     "[--description TEXT.txt] [--force] [--sign-pkcs12 CERT.p12]",
     "Makes a patch executable: a copy of the program STUB.exe with the IPS patch\n"
     "PATCH.ips appended, which the program reads as its payload. Without STUB.exe\n"
     "the program installed with mkpatch is taken (../share/tesselk/tesselk.exe\n"
     "from mkpatch's folder).\n"
     "\n"
     "  -o, --output OUT.exe         the patch executable to write\n"
     "      --original ORIGINAL      the file the patch is made for: its size and\n"
     "                               CRC-32, and those of the patched file, go into\n"
     "                               OUT.exe, which then patches no other file\n"
     "      --description TEXT.txt   a text to show in its window, copied beside it\n"
     "                               as its description file (OUT.txt) and carried\n"
     "                               inside OUT.exe for when OUT.txt is missing\n"
     "      --force                  replace an OUT.txt that differs from TEXT.txt\n"
     "      --sign-pkcs12 CERT.p12   signs OUT.exe (Authenticode, SHA-256) with\n"
     "                               osslsigncode and this certificate and key\n"
     "      --sign-pass-file FILE    the certificate's password, read from FILE\n"
     "      --sign-timestamp URL     has the signature time-stamped by the RFC 3161\n"
     "                               time-stamp server at URL (http:// or https://),\n"
     "                               so that it stays valid after the certificate\n"
     "                               expires\n"
     "  -h, --help                   this help\n"
     "\n"
     "The patch is read as the program reads it and refused when the program would\n"
     "stop in it or misread it. A record at offset 454F46, which the program reads\n"
     "as \"EOF\", is refused; with --original it is repaired: it starts one byte\n"
     "earlier, with the byte that stands there. With --original the patch is applied\n"
     "to a copy of ORIGINAL with the program's own writer. OUT.exe is written\n"
     "through a temporary file, so a failure leaves an existing OUT.exe as it was.\n"
     "No output may be an input. Every input must be a regular file (or a link to\n"
     "one); TEXT.txt must be a text, not a program, an archive or an image.\n"},
    {CommandName::Create, "create", 2, 2, true, false, false,
     "mkpatch create ORIGINAL MODIFIED -o PATCH.ips",
     "Makes the IPS patch that turns ORIGINAL into MODIFIED when the patch\n"
     "executable applies it.\n"
     "\n"
     "  -o, --output PATCH.ips   the patch to write\n"
     "  -h, --help               this help\n"
     "\n"
     "IPS reaches the first 16 MiB + 64 KiB of a file, and the program never\n"
     "shortens a file: a MODIFIED shorter than ORIGINAL gets a warning, and the\n"
     "patched file keeps ORIGINAL's last bytes.\n"},
    {CommandName::Extract, "extract", 1, 1, true, false, false,
     "mkpatch extract PATCH.exe -o PATCH.ips",
     "Writes the payload of a patch executable back as an IPS file: its bytes from\n"
     "\"PATCH\" to \"EOF\", exactly as build put them there, without the check block\n"
     "or a signature behind them.\n"
     "\n"
     "  -o, --output PATCH.ips   the IPS file to write\n"
     "  -h, --help               this help\n"
     "\n"
     "PATCH.ips is written through a temporary file, so a failure leaves an existing\n"
     "PATCH.ips as it was.\n"},
    {CommandName::Info, "info", 1, 1, false, false, true,
     "mkpatch info [--records] PATCH.ips|PATCH.exe",
     "Tells what an IPS patch, or the payload of a patch executable, holds: how\n"
     "many records, how many bytes they write, and the highest position. Of a patch\n"
     "executable it also tells its check block (the sizes and CRC-32s of the\n"
     "original and the patched file, the description's first line) and whether it\n"
     "is signed: where its certificate table lies, which must be inside the file\n"
     "and behind the payload and the check block.\n"
     "\n"
     "      --records   then lists every record as the program lists them (number,\n"
     "                  first and last position written, in hexadecimal)\n"
     "  -h, --help      this help\n"},
};

// Compares exactly, case included: "Make" finds nothing. The pointer leads into the constant
// table, so it stays valid for the whole run; null means there is no such command.
const CommandShape* FindCommand(const std::string& word) {
  for (const CommandShape& shape : kCommands) {
    if (word == shape.Word) return &shape;
  }
  return nullptr;
}

// For a command already known, so there is no failure to report. A value without a row, such as
// None, gets the first row, that of make; a caller for whom None is possible has to test for it
// beforehand.
const CommandShape& ShapeOf(CommandName command) {
  for (const CommandShape& shape : kCommands) {
    if (shape.Command == command) return shape;
  }
  return kCommands[0];
}

// Ends the parsing of a command with its word in front and its usage behind, as in "create: no
// output given with -o (usage: mkpatch create ...)". Being noreturn, it lets the callers go on
// without an else.
[[noreturn]] void Misused(const CommandShape& shape, const std::string& why) {
  throw UsageError{std::string(shape.Word) + ": " + why + " (usage: " + shape.Usage + ")"};
}

// "--output=FILE", "--output FILE", "-o FILE" or "-oFILE".
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, const CommandShape& shape,
               std::initializer_list<const char*> names, std::string& value,
               const char* what = "a file name") {
  // Refers to the argument at the index on entry, and still does after i has moved on.
  const std::string& argument = arguments[i];
  for (const char* name : names) {
    const std::string n = name;
    if (argument == n) {
      // The name is the last argument, so there is nothing to take as its value.
      if (i + 1 >= arguments.size()) Misused(shape, n + " needs " + what);
      // The next argument is taken whatever it looks like: "-o --force" names an output "--force".
      // Leaving i on the value makes the caller's loop go on behind it.
      value = arguments[++i];
      return true;
    }
    // Two characters mean a dash and a letter, whose value follows directly: "-oa.ips" gives
    // "a.ips", and "-o=a.ips" gives "=a.ips". A long name needs the "=", so "--outputs" is not
    // mistaken for "--output".
    const bool shortName = n.size() == 2;
    const std::string joined = shortName ? n : n + "=";
    if (argument.size() > n.size() && argument.compare(0, joined.size(), joined) == 0) {
      // May be empty: "--output=" is one character longer than its name and leaves nothing behind
      // the "=". Refusing that is up to the callers.
      value = argument.substr(joined.size());
      return true;
    }
  }
  // Nothing matched, and i and value are as they were, so the next taker can try the same
  // argument.
  return false;
}

// build's files given by option: --original, --sign-pkcs12, --sign-pass-file.
bool TakeBuildFile(const std::vector<std::string>& arguments, size_t& i, const CommandShape& shape,
                   CommandLine& line) {
  struct FileOption {
    const char* Name;
    std::optional<std::string> CommandLine::*Field;
  };
  static constexpr FileOption kOptions[] = {{"--original", &CommandLine::Original},
                                            {"--sign-pkcs12", &CommandLine::SignPkcs12},
                                            {"--sign-pass-file", &CommandLine::SignPassFile}};
  for (const FileOption& option : kOptions) {
    std::string value;
    if (!TakeValue(arguments, i, shape, {option.Name}, value)) continue;
    std::optional<std::string>& field = line.*option.Field;
    if (field) Misused(shape, std::string(option.Name) + " is given twice");
    if (value.empty()) Misused(shape, std::string(option.Name) + " needs a file name");
    field = value;
    return true;
  }
  return false;
}

// Only text is folded to lower case, so prefix must be given in lower case. The folding covers A
// to Z alone and does not depend on the locale.
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

// --sign-timestamp URL: the server is reached by the signer, over HTTP.
bool TakeTimestamp(const std::vector<std::string>& arguments, size_t& i, const CommandShape& shape,
                   CommandLine& line) {
  std::string value;
  if (!TakeValue(arguments, i, shape, {"--sign-timestamp"}, value,
                 "the address of a time-stamp server")) {
    return false;
  }
  if (line.SignTimestamp) Misused(shape, "--sign-timestamp is given twice");
  const bool web = (StartsWithNoCase(value, "http://") && value.size() > 7) ||
                   (StartsWithNoCase(value, "https://") && value.size() > 8);
  if (!web) {
    Misused(shape,
            "--sign-timestamp takes the http:// or https:// address of a time-stamp "
            "server, not \"" +
                value + "\"");
  }
  line.SignTimestamp = value;
  return true;
}

}  // namespace

// The pointer is to a string literal of the table, so the caller neither frees it nor has to copy
// it.
const char* CommandWord(CommandName command) {
  return ShapeOf(command).Word;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) throw UsageError{"no command given (see mkpatch --help)"};
  const std::string& first = arguments[0];
  if (first == "--help" || first == "-h" || first == "help") {
    line.Help = true;
    if (first == "help" && arguments.size() > 1) {
      const CommandShape* shape = FindCommand(arguments[1]);
      if (shape == nullptr) throw UsageError{"unknown command \"" + arguments[1] + "\""};
      line.Command = shape->Command;
    }
    return line;
  }
  if (first == "--version") {
    line.Version = true;
    return line;
  }
  const CommandShape* shape = FindCommand(first);
  if (shape == nullptr && first.size() > 1 && first[0] == '-') {
    throw UsageError{"unknown option \"" + first + "\" (see mkpatch --help)"};
  }
  if (shape == nullptr) {
    throw UsageError{"unknown command \"" + first +
                     "\"; the commands are build, create, extract and info (see mkpatch --help)"};
  }
  line.Command = shape->Command;
  bool optionsEnded = false;
  bool haveOutput = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.Files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      line.Help = true;
      return line;
    }
    std::string value;
    if (shape->NeedsOutput && TakeValue(arguments, i, *shape, {"-o", "--output"}, value)) {
      if (haveOutput) Misused(*shape, "the output is given twice");
      if (value.empty()) Misused(*shape, "the output name is empty");
      if (value == "-") {
        Misused(*shape,
                "mkpatch writes no output to standard output; name a file (./- for one "
                "called \"-\")");
      }
      line.Output = value;
      haveOutput = true;
      continue;
    }
    if (shape->TakesDescription && TakeValue(arguments, i, *shape, {"--description"}, value)) {
      if (line.Description) Misused(*shape, "the description is given twice");
      if (value.empty()) Misused(*shape, "the description file name is empty");
      line.Description = value;
      continue;
    }
    if (shape->TakesDescription && argument == "--force") {
      line.Force = true;
      continue;
    }
    if (shape->TakesDescription && TakeBuildFile(arguments, i, *shape, line)) continue;
    if (shape->TakesDescription && TakeTimestamp(arguments, i, *shape, line)) continue;
    if (shape->TakesRecords && argument == "--records") {
      line.Records = true;
      continue;
    }
    Misused(*shape, "unknown option \"" + argument + "\"");
  }
  if (line.Files.size() < shape->FewestFiles) {
    const std::string count =
        shape->FewestFiles == shape->FileCount
            ? std::to_string(shape->FileCount)
            : std::to_string(shape->FewestFiles) + " or " + std::to_string(shape->FileCount);
    Misused(*shape, "it needs " + count + (shape->FileCount == 1 ? " file" : " files"));
  }
  if (line.Files.size() > shape->FileCount) {
    Misused(*shape, "one file too many: \"" + line.Files[shape->FileCount] + "\"");
  }
  if (line.SignPassFile && !line.SignPkcs12) {
    Misused(*shape, "--sign-pass-file needs --sign-pkcs12");
  }
  if (line.SignTimestamp && !line.SignPkcs12) {
    Misused(*shape, "--sign-timestamp needs --sign-pkcs12");
  }
  if (shape->NeedsOutput && !haveOutput) Misused(*shape, "no output given with -o");
  return line;
}

std::string ToolHelp() {
  std::string text =
      "mkpatch: makes self-applying patch executables for Morvane tesselk.\n"
      "\n"
      "Usage:\n";
  for (const CommandShape& shape : kCommands) text += std::string("  ") + shape.Usage + "\n";
  text +=
      "  mkpatch --help | --version\n"
      "\n"
      "Commands:\n"
      "  build    append an IPS patch to the program, making a patch executable\n"
      "  create   make the IPS patch that turns one file into another\n"
      "  extract  write the IPS patch of a patch executable back as a file\n"
      "  info     tell what an IPS patch or a patch executable holds\n"
      "\n"
      "\"mkpatch COMMAND --help\" tells more about each. Exit status: 0 on success,\n"
      "1 when an input is refused or a file step fails, 2 on a usage error, 130 when\n"
      "interrupted (143 when terminated), with no temporary file left behind.\n";
  return text;
}

// For None it would give make's help, through ShapeOf; the tool's own help is ToolHelp.
std::string CommandHelp(CommandName command) {
  const CommandShape& shape = ShapeOf(command);
  return std::string("Usage: ") + shape.Usage + "\n\n" + shape.Help;
}

}  // namespace mkpatch
