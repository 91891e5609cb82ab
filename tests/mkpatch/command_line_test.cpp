// The command line: help, version, its words for each usage error, and the
// exit status.
#include <gtest/gtest.h>

#include "payload_bytes.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

// One run of the tool and what it must give. Status decides how the texts are compared, so a new
// row needs its status right before its texts can match.
struct LineCase {
  std::vector<std::string> Arguments;
  // The rows use 0 for success, 1 for a command line that was understood but whose work failed,
  // and 2 for a usage error.
  int Status;
  // Matched as a whole line, so a row gives the line with its leading spaces and without a line
  // end. It must not be null, since the test reads its first character to see whether there is
  // anything to look for.
  const char* Out;  // a line that standard output holds, or empty
  // With status 1 this is only the beginning of standard error; with status 2 it is the whole of
  // it, less the final line end. An empty text skips the comparison.
  std::string Err;  // what standard error holds, or empty
};

// The usage texts start with a space and end without a line end, because each is appended to the
// result of Error() and the test adds the line end itself. A changed synopsis must also be changed
// in the help rows of kLines, which spell it out again.
const char kBuildUsage[] =
    " (usage: mkpatch build [STUB.exe] PATCH.ips -o OUT.exe [--original ORIGINAL [--modified "
    "MODIFIED] [--no-undo]] [--description TEXT.txt] [--force] [--sign-pkcs12 CERT.p12])";
const char kCreateUsage[] = " (usage: mkpatch create ORIGINAL MODIFIED -o PATCH.ips)";
const char kExtractUsage[] = " (usage: mkpatch extract PATCH.exe [--pair N] -o PATCH.ips)";
const char kMakeUsage[] =
    " (usage: mkpatch make ORIGINAL MODIFIED [ORIGINAL2 MODIFIED2 ...] -o OUT.exe [--description "
    "TEXT.txt] [--stub STUB.exe] [--no-undo] [--force] [--sign-pkcs12 CERT.p12])";
const char kApplyUsage[] = " (usage: mkpatch apply [--yes] [--backup] PATCH.ips|PATCH.exe FILE)";

// Returns a std::string rather than a character array, which is what lets the rows append a usage
// array with a plain +.
std::string Error(const std::string& text) {
  return "mkpatch: error: " + text;
}

// The row test creates no files, so a row with status 2 also shows that the command line is judged
// before any file is opened: "s.exe" and "p.ips" need not exist. Rows with status 1 have a sound
// command line and stop at the first file that cannot be opened. The last row names both a missing
// ORIGINAL and a missing stub and expects the stub in the message, which fixes the order of
// opening. Options given twice are tried in mixed spellings, such as "-o x" with "--output=y",
// since both must count as the same option.
const LineCase kLines[] = {
    {{"--version"}, 0, "mkpatch 1.0.1", ""},
    {{"--help"}, 0, "  mkpatch create ORIGINAL MODIFIED -o PATCH.ips", ""},
    {{"-h"}, 0, "  mkpatch info [--records] PATCH.ips|PATCH.exe", ""},
    {{"--help"}, 0, "  mkpatch extract PATCH.exe [--pair N] -o PATCH.ips", ""},
    {{"--help"}, 0, "  mkpatch apply [--yes] [--backup] PATCH.ips|PATCH.exe FILE", ""},
    {{"build", "--help"},
     0,
     "Usage: mkpatch build [STUB.exe] PATCH.ips -o OUT.exe [--original ORIGINAL [--modified "
     "MODIFIED] [--no-undo]] [--description TEXT.txt] [--force] [--sign-pkcs12 CERT.p12]",
     ""},
    {{"help", "make"},
     0,
     "      --no-undo                leave out the original's bytes that the patch",
     ""},
    {{"help", "create"}, 0, "Usage: mkpatch create ORIGINAL MODIFIED -o PATCH.ips", ""},
    {{"info", "-h"}, 0, "Usage: mkpatch info [--records] PATCH.ips|PATCH.exe", ""},
    {{"info", "-h"},
     0,
     "      --records   then lists every record as the program lists them (number,",
     ""},
    {{"build", "-h"},
     0,
     "      --sign-timestamp URL     has the signature time-stamped by the RFC 3161",
     ""},
    {{"help", "extract"}, 0, "Usage: mkpatch extract PATCH.exe [--pair N] -o PATCH.ips", ""},
    {{}, 2, "", Error("no command given (see mkpatch --help)")},
    {{"patch", "x"},
     2,
     "",
     Error("unknown command \"patch\"; the commands are make, build, create, apply, extract and "
           "info (see mkpatch --help)")},
    {{"help", "patch"}, 2, "", Error("unknown command \"patch\"")},
    {{"--versio"}, 2, "", Error("unknown option \"--versio\" (see mkpatch --help)")},
    {{"build", "stub.exe", "fix.ips"},
     2,
     "",
     Error("build: no output given with -o") + kBuildUsage},
    {{"build", "-o", "fix.exe"}, 2, "", Error("build: it needs 1 or 2 files") + kBuildUsage},
    {{"build", "fix.ips", "-o", "fix.exe", "--forced"},
     2,
     "",
     Error("build: unknown option \"--forced\"") + kBuildUsage},
    {{"create", "a", "b", "c", "-o", "p.ips"},
     2,
     "",
     Error("create: one file too many: \"c\"") + kCreateUsage},
    {{"create", "a", "b", "-o"}, 2, "", Error("create: -o needs a file name") + kCreateUsage},
    {{"create", "a", "b", "-o", "x", "--output=y"},
     2,
     "",
     Error("create: the output is given twice") + kCreateUsage},
    {{"create", "a", "b", "-ox", "-oy"},
     2,
     "",
     Error("create: the output is given twice") + kCreateUsage},
    {{"create", "a", "b", "--output="},
     2,
     "",
     Error("create: the output name is empty") + kCreateUsage},
    {{"create", "a", "b", "-o", "-"},
     2,
     "",
     Error("create: mkpatch writes no output to standard output; name a file (./- for one called "
           "\"-\")") +
         kCreateUsage},
    {{"create", "a", "b", "-o-"},
     2,
     "",
     Error("create: mkpatch writes no output to standard output; name a file (./- for one called "
           "\"-\")") +
         kCreateUsage},
    {{"create", "a", "b", "--force", "-o", "p.ips"},
     2,
     "",
     Error("create: unknown option \"--force\"") + kCreateUsage},
    {{"info", "--description", "x", "p.ips"},
     2,
     "",
     Error("info: unknown option \"--description\" (usage: mkpatch info [--records] "
           "PATCH.ips|PATCH.exe)")},
    {{"extract", "fix.exe"}, 2, "", Error("extract: no output given with -o") + kExtractUsage},
    {{"extract", "fix.exe", "-o", "fix.ips", "--records"},
     2,
     "",
     Error("extract: unknown option \"--records\"") + kExtractUsage},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--records"},
     2,
     "",
     Error("build: unknown option \"--records\"") + kBuildUsage},
    {{"info", "no such file.ips"}, 1, "", Error("no such file.ips: cannot open it: ")},
    {{"create", "no such file", "b", "-op.ips"}, 1, "", Error("no such file: cannot open it: ")},
    // The tests run from the build tree, where nothing lies in ../share beside them.
    {{"build", "fix.ips", "-o", "fix.exe"},
     1,
     "",
     Error("no STUB.exe given, and no program is installed beside mkpatch (")},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--sign-pass-file", "pass.txt"},
     2,
     "",
     Error("build: --sign-pass-file needs --sign-pkcs12") + kBuildUsage},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--original=a", "--original", "b"},
     2,
     "",
     Error("build: --original is given twice") + kBuildUsage},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--sign-timestamp", "http://127.0.0.1/"},
     2,
     "",
     Error("build: --sign-timestamp needs --sign-pkcs12") + kBuildUsage},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--sign-pkcs12", "c.p12", "--sign-timestamp"},
     2,
     "",
     Error("build: --sign-timestamp needs the address of a time-stamp server") + kBuildUsage},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--sign-pkcs12", "c.p12",
      "--sign-timestamp=timestamp.example.org"},
     2,
     "",
     Error("build: --sign-timestamp takes the http:// or https:// address of a time-stamp "
           "server, not \"timestamp.example.org\"") +
         kBuildUsage},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--sign-pkcs12", "c.p12", "--sign-timestamp",
      "http://a.example/", "--sign-timestamp=HTTPS://b.example/"},
     2,
     "",
     Error("build: --sign-timestamp is given twice") + kBuildUsage},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--modified", "m.dat"},
     2,
     "",
     Error("build: --modified needs --original") + kBuildUsage},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--no-undo"},
     2,
     "",
     Error("build: --no-undo needs --original") + kBuildUsage},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--stub", "t.exe"},
     2,
     "",
     Error("build: unknown option \"--stub\"") + kBuildUsage},
    {{"make", "a", "-o", "f.exe"},
     2,
     "",
     Error("make: it needs an ORIGINAL and a MODIFIED file, or several such pairs") + kMakeUsage},
    {{"make", "a", "b", "c", "-o", "f.exe"},
     2,
     "",
     Error("make: the files come in pairs, each ORIGINAL followed by its MODIFIED; \"c\" has no "
           "MODIFIED after it") +
         kMakeUsage},
    {{"make", "a", "b"}, 2, "", Error("make: no output given with -o") + kMakeUsage},
    {{"make", "a", "b", "-o", "f.exe", "--original", "a"},
     2,
     "",
     Error("make: unknown option \"--original\"") + kMakeUsage},
    {{"make", "a", "b", "-o", "f.exe", "--stub", "s.exe", "--stub=t.exe"},
     2,
     "",
     Error("make: --stub is given twice") + kMakeUsage},
    {{"apply", "fix.exe"}, 2, "", Error("apply: it needs 2 files") + kApplyUsage},
    {{"apply", "fix.exe", "game.dat", "-o", "x"},
     2,
     "",
     Error("apply: unknown option \"-o\"") + kApplyUsage},
    {{"extract", "fix.exe", "-o", "p.ips", "--pair", "0"},
     2,
     "",
     Error("extract: --pair takes a pair's number, 1 for the payload's patch, not \"0\"") +
         kExtractUsage},
    {{"extract", "fix.exe", "-o", "p.ips", "--pair=two"},
     2,
     "",
     Error("extract: --pair takes a pair's number, 1 for the payload's patch, not \"two\"") +
         kExtractUsage},
    {{"extract", "fix.exe", "-o", "p.ips", "--pair", "2", "--pair", "3"},
     2,
     "",
     Error("extract: --pair is given twice") + kExtractUsage},
    {{"make", "no such file", "b", "-o", "f.exe", "--stub", "s.exe"},
     1,
     "",
     Error("s.exe: cannot open it: ")},
};

// Holds no state of its own; it exists to hand one LineCase at a time to the TEST_P body.
class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, GivesStatusAndText) {
  const LineCase& c = GetParam();
  const ToolRun run = RunTool(c.Arguments);
  // A wrong status prints standard error with the failure, as the tool's own message usually tells
  // which check answered instead.
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  // Tests for an empty text by its first character, so rows without expected output skip the
  // search.
  if (*c.Out) {
    // The line ends on both sides make this a match of a whole line, and the one put before
    // run.Out lets the very first line match too. "mkpatch 1.0.1" is thus found as the only line
    // of the version output, but would not be found in "mkpatch 1.0.10".
    EXPECT_NE(("\n" + run.Out).find(std::string("\n") + c.Out + "\n"), std::string::npos)
        << run.Out;
  }
  if (!c.Err.empty()) {
    // A refusal ends in the platform's reason; a usage error is all ours.
    if (c.Status == 1) {
      // rfind with position 0 can match only at the very start, so this is a prefix test. The
      // reason that follows differs between platforms and is left uncompared.
      EXPECT_EQ(run.Err.rfind(c.Err, 0), 0u) << run.Err;
    } else {
      // Equality, not a search: a second message, or a missing line end, fails the row.
      EXPECT_EQ(run.Err, c.Err + "\n");
    }
  }
  // Holds for usage errors and failed work alike: whatever reads standard output never gets part
  // of a result or an error text from a run that failed.
  if (c.Status != 0) {
    EXPECT_EQ(run.Out, "");
  }
}

// Each row becomes a test of its own, numbered from 0 by its place in kLines, so a row put in the
// middle renumbers those after it. The prefix makes the suite "Lines/CommandLine", which keeps it
// apart from the plain CommandLine suite of the test below.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLine, testing::ValuesIn(kLines));

// Needs a file whose bare name starts with a dash, and such a name can only be given from inside
// its folder; hence the change of current directory.
TEST(CommandLine, TakesNamesAfterADoubleDashAsFiles) {
  TestFolder folder;
  folder.Write("-a", "one");
  folder.Write("b", "two");
  // The current directory belongs to the whole process, so it is kept here and put back for the
  // tests that run later.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(folder.Path("")));
  // Everything after "--" is a file: "-a" is the ORIGINAL and "b" the MODIFIED. The relative
  // output name lands in the test folder as well.
  const ToolRun run = RunTool({"create", "--output=p.ips", "--", "-a", "b"});
  // The same two names in the other order and without "--", so "-a" has to be read as an option
  // and refused.
  const ToolRun joined = RunTool({"create", "-oq.ips", "b", "-a"});
  // Put back before the first check, so that no outcome of the checks can leave the process in the
  // test folder.
  std::filesystem::current_path(before);
  EXPECT_EQ(run.Status, 0) << run.Err;
  // "one" and "two" differ in all three places, so the patch is a single data record at 0 that
  // holds the modified file's bytes.
  EXPECT_EQ(ReadText(folder.Path("p.ips")), PayloadText(DataRecordText(0, "two")));
  EXPECT_EQ(joined.Status, 2) << "-a is an option where no \"--\" came before it";
  // With the folder's path before it the name no longer starts with a dash, so it needs no "--".
  // The output is joined to -o here, with a full path in place of a bare name.
  const ToolRun attached =
      RunTool({"create", folder.Path("b"), folder.Path("-a"), "-o" + folder.Path("q.ips")});
  EXPECT_EQ(attached.Status, 0) << attached.Err;
  // The files are swapped against the first run, "b" being the ORIGINAL, so the record now holds
  // "one". That shows the order of the arguments decides the direction of the patch.
  EXPECT_EQ(ReadText(folder.Path("q.ips")), PayloadText(DataRecordText(0, "one")));
}

}  // namespace
