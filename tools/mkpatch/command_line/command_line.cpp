#include "mkpatch/command_line/command_line.h"

#include <initializer_list>

#include "mkpatch/shared/tool_error.h"

namespace mkpatch {
namespace {

// The options a command takes.
enum OptionBit : uint32_t {
  kOutputOption = 1 << 0,       // -o, --output
  kDescriptionOption = 1 << 1,  // --description, --force
  kOriginalOption = 1 << 2,     // --original, --modified
  kSignOptions = 1 << 3,        // --sign-pkcs12, --sign-pass-file, --sign-timestamp
  kNoUndoOption = 1 << 4,       // --no-undo
  kStubOption = 1 << 5,         // --stub
  kRecordsOption = 1 << 6,      // --records
  kAnswerOptions = 1 << 7,      // --yes, --backup
  kPairOption = 1 << 8,         // --pair
};

// No more files than this: make takes any number of pairs.
constexpr size_t kAnyCount = static_cast<size_t>(-1);

struct CommandShape {
  CommandName Command;
  const char* Word;
  size_t FileCount;
  size_t FewestFiles;  // build finds its stub when it is not given
  bool Paired;         // make: ORIGINAL MODIFIED, again and again
  uint32_t Options;
  const char* Usage;
  const char* Help;
};

constexpr CommandShape kCommands[] = {
    {CommandName::Make, "make", kAnyCount, 2, true,
     kOutputOption | kDescriptionOption | kSignOptions | kNoUndoOption | kStubOption,
     "mkpatch make ORIGINAL MODIFIED [ORIGINAL2 MODIFIED2 ...] -o OUT.exe "
     "[--description TEXT.txt] [--stub STUB.exe] [--no-undo] [--force] [--sign-pkcs12 CERT.p12]",
     "Makes a patch executable in one step from the original file and the modified\n"
     "one: the IPS patch between them (as create makes it), put behind the program\n"
     "installed with mkpatch with a check block that names ORIGINAL, holds its and\n"
     "MODIFIED's sizes and CRC-32s and the way back to ORIGINAL. Further pairs\n"
     "(ORIGINAL2 MODIFIED2, ...) go into the block with patches of their own: the\n"
     "patch executable then patches whichever of the originals it is given.\n"
     "\n"
     "  -o, --output OUT.exe         the patch executable to write\n"
     "      --description TEXT.txt   a text to show in its window, copied beside it\n"
     "                               as its description file (OUT.txt) and carried\n"
     "                               inside OUT.exe for when OUT.txt is missing\n"
     "      --stub STUB.exe          the program to take instead of the installed one\n"
     "      --no-undo                leave out the original's bytes that the patch\n"
     "                               overwrites: the patch executable then gives the\n"
     "                               original back only from a backup\n"
     "      --force                  replace an OUT.txt that differs from TEXT.txt\n"
     "      --sign-pkcs12 CERT.p12   signs OUT.exe (Authenticode, SHA-256) with\n"
     "                               osslsigncode and this certificate and key\n"
     "      --sign-pass-file FILE    the certificate's password, read from FILE\n"
     "      --sign-timestamp URL     has the signature time-stamped by the RFC 3161\n"
     "                               time-stamp server at URL (http:// or https://)\n"
     "  -h, --help                   this help\n"
     "\n"
     "A MODIFIED shorter than its ORIGINAL is fine: the block says where the patched\n"
     "file is cut. Before OUT.exe takes its place, the program's own code applies it\n"
     "to a copy of each ORIGINAL, as \"mkpatch apply\" does, and the copy must come out\n"
     "as MODIFIED byte for byte; else nothing is written.\n"},
    {CommandName::Build, "build", 2, 1, false,
     kOutputOption | kDescriptionOption | kOriginalOption | kSignOptions | kNoUndoOption,
     "mkpatch build [STUB.exe] PATCH.ips -o OUT.exe [--original ORIGINAL [--modified MODIFIED] "
     "[--no-undo]] [--description TEXT.txt] [--force] [--sign-pkcs12 CERT.p12]",
     "Makes a patch executable: a copy of the program STUB.exe with the IPS patch\n"
     "PATCH.ips appended, which the program reads as its payload. Without STUB.exe\n"
     "the program installed with mkpatch is taken (../share/tesselk/tesselk.exe\n"
     "from mkpatch's folder).\n"
     "\n"
     "  -o, --output OUT.exe         the patch executable to write\n"
     "      --original ORIGINAL      the file the patch is made for: its name, its\n"
     "                               size and CRC-32, those of the patched file, and\n"
     "                               the bytes the patch overwrites go into OUT.exe,\n"
     "                               which then patches no other file and can give\n"
     "                               ORIGINAL back\n"
     "      --modified MODIFIED      the file the patch must make of ORIGINAL: refused\n"
     "                               unless it does, byte for byte\n"
     "      --no-undo                leave out the bytes the patch overwrites\n"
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
     "earlier, with the byte that stands there. With --original the patch is laid\n"
     "over ORIGINAL as the program's writer lays it, reading ORIGINAL once. OUT.exe\n"
     "is written through a temporary file, so a failure leaves an existing OUT.exe\n"
     "as it was. No output may be an input. Every input must be a regular file (or a\n"
     "link to one); TEXT.txt must be a text, not a program, an archive or an image.\n"},
    {CommandName::Create, "create", 2, 2, false, kOutputOption,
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
    {CommandName::Apply, "apply", 2, 2, false, kAnswerOptions,
     "mkpatch apply [--yes] [--backup] PATCH.ips|PATCH.exe FILE",
     "Patches FILE in place exactly as the patch executable's window does when FILE\n"
     "is chosen and \"Патчить!\" pressed: the same code checks FILE against the check\n"
     "block, lists the records, keeps a journal and checks the result. Every notice\n"
     "the window would show is printed on standard error. An IPS patch is applied as\n"
     "a patch executable without a check block applies it.\n"
     "\n"
     "      --yes      answer every Yes/No question yes (give an already patched\n"
     "                 FILE its original back, which \"Патчить!\" then patches\n"
     "                 again; clear a read-only attribute); without it each is\n"
     "                 answered no\n"
     "      --backup   tick \" Создать резервную копию файла\"\n"
     "  -h, --help     this help\n"
     "\n"
     "Exit status: 0 when FILE was patched (\"Операция завершена!\"), 1 when it was\n"
     "not, 2 on a usage error.\n"},
    {CommandName::Extract, "extract", 1, 1, false, kOutputOption | kPairOption,
     "mkpatch extract PATCH.exe [--pair N] -o PATCH.ips",
     "Writes the payload of a patch executable back as an IPS file: its bytes from\n"
     "\"PATCH\" to \"EOF\", exactly as build put them there, without the check block\n"
     "or a signature behind them.\n"
     "\n"
     "  -o, --output PATCH.ips   the IPS file to write\n"
     "      --pair N             the patch of pair N instead: 1 is the payload, 2 and\n"
     "                           on the further pairs in the check block, in order\n"
     "  -h, --help               this help\n"
     "\n"
     "PATCH.ips is written through a temporary file, so a failure leaves an existing\n"
     "PATCH.ips as it was.\n"},
    {CommandName::Info, "info", 1, 1, false, kRecordsOption,
     "mkpatch info [--records] PATCH.ips|PATCH.exe",
     "Tells what an IPS patch, or the payload of a patch executable, holds: how\n"
     "many records, how many bytes they write, and the highest position. Of a patch\n"
     "executable it also tells every section of its check block (the originals'\n"
     "names, the sizes and CRC-32s of the originals and the patched files, the way\n"
     "back, the description's first line, each further pair) and whether it is\n"
     "signed: where its certificate table lies, which must be inside the file and\n"
     "behind the payload and the check block.\n"
     "\n"
     "      --records   then lists every record as the program lists them (number,\n"
     "                  first and last position written, in hexadecimal)\n"
     "  -h, --help      this help\n"},
};

const CommandShape* FindCommand(const std::string& word) {
  for (const CommandShape& shape : kCommands) {
    if (word == shape.Word) return &shape;
  }
  return nullptr;
}

const CommandShape& ShapeOf(CommandName command) {
  for (const CommandShape& shape : kCommands) {
    if (shape.Command == command) return shape;
  }
  return kCommands[0];
}

[[noreturn]] void Misused(const CommandShape& shape, const std::string& why) {
  throw UsageError{std::string(shape.Word) + ": " + why + " (usage: " + shape.Usage + ")"};
}

// "--output=FILE", "--output FILE", "-o FILE" or "-oFILE".
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, const CommandShape& shape,
               std::initializer_list<const char*> names, std::string& value,
               const char* what = "a file name") {
  const std::string& argument = arguments[i];
  for (const char* name : names) {
    const std::string n = name;
    if (argument == n) {
      if (i + 1 >= arguments.size()) Misused(shape, n + " needs " + what);
      value = arguments[++i];
      return true;
    }
    const bool shortName = n.size() == 2;
    const std::string joined = shortName ? n : n + "=";
    if (argument.size() > n.size() && argument.compare(0, joined.size(), joined) == 0) {
      value = argument.substr(joined.size());
      return true;
    }
  }
  return false;
}

// Files given by option: --original, --modified, --stub and the signing files.
bool TakeOptionFile(const std::vector<std::string>& arguments, size_t& i, const CommandShape& shape,
                    CommandLine& line) {
  struct FileOption {
    const char* Name;
    uint32_t Option;
    std::optional<std::string> CommandLine::*Field;
  };
  static constexpr FileOption kOptions[] = {
      {"--original", kOriginalOption, &CommandLine::Original},
      {"--modified", kOriginalOption, &CommandLine::Modified},
      {"--stub", kStubOption, &CommandLine::Stub},
      {"--sign-pkcs12", kSignOptions, &CommandLine::SignPkcs12},
      {"--sign-pass-file", kSignOptions, &CommandLine::SignPassFile}};
  for (const FileOption& option : kOptions) {
    std::string value;
    if ((shape.Options & option.Option) == 0) continue;
    if (!TakeValue(arguments, i, shape, {option.Name}, value)) continue;
    std::optional<std::string>& field = line.*option.Field;
    if (field) Misused(shape, std::string(option.Name) + " is given twice");
    if (value.empty()) Misused(shape, std::string(option.Name) + " needs a file name");
    field = value;
    return true;
  }
  return false;
}

// --pair N: 1 is the payload's own.
bool TakePair(const std::vector<std::string>& arguments, size_t& i, const CommandShape& shape,
              CommandLine& line, bool& seen) {
  std::string value;
  if (!TakeValue(arguments, i, shape, {"--pair"}, value, "a pair's number")) return false;
  if (seen) Misused(shape, "--pair is given twice");
  seen = true;
  const bool digits = !value.empty() && value.size() <= 9 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long number = digits ? std::stoul(value) : 0;
  if (number == 0) {
    Misused(shape,
            "--pair takes a pair's number, 1 for the payload's patch, not \"" + value + "\"");
  }
  line.Pair = static_cast<uint32_t>(number);
  return true;
}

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
    throw UsageError{
        "unknown command \"" + first +
        "\"; the commands are make, build, create, apply, extract and info (see mkpatch "
        "--help)"};
  }
  line.Command = shape->Command;
  bool optionsEnded = false;
  bool haveOutput = false;
  bool havePair = false;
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
    const uint32_t options = shape->Options;
    if ((options & kOutputOption) && TakeValue(arguments, i, *shape, {"-o", "--output"}, value)) {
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
    if ((options & kDescriptionOption) &&
        TakeValue(arguments, i, *shape, {"--description"}, value)) {
      if (line.Description) Misused(*shape, "the description is given twice");
      if (value.empty()) Misused(*shape, "the description file name is empty");
      line.Description = value;
      continue;
    }
    if ((options & kDescriptionOption) && argument == "--force") {
      line.Force = true;
      continue;
    }
    if ((options & kNoUndoOption) && argument == "--no-undo") {
      line.NoUndo = true;
      continue;
    }
    if (TakeOptionFile(arguments, i, *shape, line)) continue;
    if ((options & kSignOptions) && TakeTimestamp(arguments, i, *shape, line)) continue;
    if ((options & kRecordsOption) && argument == "--records") {
      line.Records = true;
      continue;
    }
    if ((options & kAnswerOptions) && argument == "--yes") {
      line.Yes = true;
      continue;
    }
    if ((options & kAnswerOptions) && argument == "--backup") {
      line.Backup = true;
      continue;
    }
    if ((options & kPairOption) && TakePair(arguments, i, *shape, line, havePair)) continue;
    Misused(*shape, "unknown option \"" + argument + "\"");
  }
  if (shape->Paired) {
    if (line.Files.size() < shape->FewestFiles) {
      Misused(*shape, "it needs an ORIGINAL and a MODIFIED file, or several such pairs");
    }
    if (line.Files.size() % 2 != 0) {
      Misused(*shape, "the files come in pairs, each ORIGINAL followed by its MODIFIED; \"" +
                          line.Files.back() + "\" has no MODIFIED after it");
    }
  } else if (line.Files.size() < shape->FewestFiles) {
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
  if (line.Modified && !line.Original) Misused(*shape, "--modified needs --original");
  if (line.NoUndo && shape->Command == CommandName::Build && !line.Original) {
    Misused(*shape, "--no-undo needs --original");
  }
  if ((shape->Options & kOutputOption) && !haveOutput) {
    Misused(*shape, "no output given with -o");
  }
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
      "  make     make a patch executable from the original and the modified file\n"
      "  build    append an IPS patch to the program, making a patch executable\n"
      "  create   make the IPS patch that turns one file into another\n"
      "  apply    patch a file as the patch executable's window does\n"
      "  extract  write the IPS patch of a patch executable back as a file\n"
      "  info     tell what an IPS patch or a patch executable holds\n"
      "\n"
      "\"mkpatch COMMAND --help\" tells more about each. Exit status: 0 on success,\n"
      "1 when an input is refused or a file step fails, 2 on a usage error, 130 when\n"
      "interrupted (143 when terminated), with no temporary file left behind.\n";
  return text;
}

std::string CommandHelp(CommandName command) {
  const CommandShape& shape = ShapeOf(command);
  return std::string("Usage: ") + shape.Usage + "\n\n" + shape.Help;
}

}  // namespace mkpatch
