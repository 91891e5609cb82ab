// "mkpatch build": what it refuses and warns about in a patch, the file it
// writes, and what it leaves behind when it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "host/byte_file.h"
#include "mkpatch/commands/commands.h"
#include "mkpatch/executable/description_name.h"
#include "patch/check_block.h"
#include "patch/payload_locator.h"
#include "payload_bytes.h"
#include "pe_stub.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

// Shared ground for the build tests: the inputs are written into folder_, the tool runs on them,
// and the test looks at exit status, both output streams and the folder's listing. GoogleTest
// makes a new fixture object, and with it a new folder_, for each test. The exact listings further
// down rely on that folder starting out empty.
class BuildCommand : public testing::Test {
 protected:
  // Writes both inputs again on each call, so a loop can build several times in one folder. It
  // passes neither --original nor --description, which is why a successful build here has
  // kNoOriginal at the start of its error output.
  ToolRun Build(const std::string& ips, const std::string& stub = MakeStub()) {
    return RunTool({"build", folder_.Write("tesselk.exe", stub), folder_.Write("fix.ips", ips),
                    "-o", folder_.Path("fix.exe")});
  }
  std::string Ips_() const { return folder_.Path("fix.ips"); }

  TestFolder folder_;
};

// What every build without --original says first.
const std::string kNoOriginal =
    "mkpatch: warning: no --original: the patch executable cannot tell the file the patch is "
    "made for from any other, and patches whatever file is chosen; name that file with "
    "--original, or make the patch executable with mkpatch make\n";

// The message is compared whole rather than searched for, so a row also proves that the tool
// prints no second complaint about the same patch.
struct PatchCase {
  const char* Name;
  // A row with NUL bytes must give std::string an explicit length. Built from the bare literal,
  // the ZIP row would end before its first NUL, after 5 bytes instead of 8.
  std::string Patch;
  // 1 when the patch is refused, 0 when it is built with a warning; the test picks the message
  // prefix and its checks on the old output from this.
  int Status;
  const char* Message;  // follows "mkpatch: error: " or "mkpatch: warning: " and the file name
};

// Positions count from 0, with the 5 bytes of "PATCH" first. A data record takes 3 bytes of
// offset, 2 of length and its data; a run takes 3 of offset, 2 zero bytes, 2 of count and 1 of
// value. So record 1 of DataCutShort starts at 5 and should end at 5 + 8 = 13, but with one byte
// cut off the file ends at 12. NoTerminator ends at 5 + 6 + 8 = 19. In EmptyRun, byte 16 is the
// offset 0x10 the run writes to, not its place in the patch.
const PatchCase kPatches[] = {
    {"HtmlPage", "\xEF\xBB\xBF\n  <!DOCTYPE html><html><body>Not found</body></html>", 1,
     ": not an IPS patch: it is an HTML page (saved from a link instead of the file itself?)"},
    {"ZipArchive", std::string("PK\x03\x04\x14\0\0\0", 8) + "fix.ips", 1,
     ": not an IPS patch: it is a ZIP archive; unpack the IPS file from it first"},
    {"BpsPatch", "BPS1\x80\x80\x01", 1,
     ": not an IPS patch: it is a BPS patch (\"BPS1\"), which the program cannot apply; convert it "
     "to IPS"},
    {"UpsPatch", "UPS1\x80\x80\x01", 1,
     ": not an IPS patch: it is a UPS patch (\"UPS1\"), which the program cannot apply; convert it "
     "to IPS"},
    {"Executable", MakeStub(), 1, ": not an IPS patch: it is a Windows executable"},
    {"EmptyFile", "", 1, ": not an IPS patch: it is an empty file"},
    {"SomethingElse", "hello, world", 1,
     ": not an IPS patch: no \"PATCH\" at byte 0 (it starts with 68 65 6C 6C 6F 2C 20 77)"},
    {"HeaderCutShort", "PAT", 1,
     ": cut short in its header \"PATCH\": the file ends at byte 3 (0x3)"},
    {"DataCutShort", "PATCH" + DataRecordText(0x10, "abc").substr(0, 7), 1,
     ": record 1 at byte 5 (0x5) is cut short: its 3 data bytes would end at byte 13 (0xD), the "
     "file ends at byte 12 (0xC)"},
    {"LengthCutShort", "PATCH" + DataRecordText(0x10, "a") + std::string("\0\0\x20\0", 4), 1,
     ": record 2 at byte 11 (0xB) is cut short in its length field: the file ends at byte 15 "
     "(0xF)"},
    {"RunCutShort", "PATCH" + RunRecordText(0x10, 17, 0xFF).substr(0, 6), 1,
     ": record 1 at byte 5 (0x5) is cut short in its run count and value: the file ends at byte 11 "
     "(0xB)"},
    {"NoTerminator", "PATCH" + DataRecordText(0x10, "a") + RunRecordText(0x20, 3, 1), 1,
     ": no \"EOF\" at its end: the file ends at byte 19 (0x13) after 2 records"},
    {"TerminatorCutShort", "PATCH" + DataRecordText(0x10, "a") + "EO", 1,
     ": no \"EOF\" at its end: the file ends at byte 13 (0xD), 2 bytes into the next record's "
     "offset or \"EOF\" at byte 11 (0xB)"},
    {"TruncationSize", PayloadText(DataRecordText(0x10, "a")) + std::string("\x01\0\0", 3), 0,
     ": 3 bytes follow \"EOF\" at byte 14 (0xE), a truncation size (0x10000); the patch executable "
     "ignores them and never shortens a file"},
    {"RecordAtTheTerminatorOffset",
     PayloadText(DataRecordText(0x10, "a") + DataRecordText(0x454F46, "zz") +
                 RunRecordText(0x20, 3, 1)),
     1,
     ": the record at byte 11 (0xB) starts at byte 4542278 (0x454F46), which the program reads "
     "as \"EOF\": it and the 1 record after it would never be written; give the file it is made "
     "for with --original to have build repair it, or make the patch again with mkpatch create"},
    {"LastRecordAtTheTerminatorOffset",
     PayloadText(DataRecordText(0x10, "a") + RunRecordText(0x454F46, 5, 1)), 1,
     ": the record at byte 11 (0xB) starts at byte 4542278 (0x454F46), which the program reads "
     "as \"EOF\": it would never be written; give the file it is made for with --original to "
     "have build repair it, or make the patch again with mkpatch create"},
    {"BytesAfterTheTerminator", PayloadText(DataRecordText(0x10, "a")) + "junk!", 0,
     ": 5 bytes follow \"EOF\" at byte 14 (0xE); the patch executable ignores them"},
    {"NoRecords", PayloadText(""), 0, ": the patch has no records; it would change nothing"},
    {"EmptyRun", PayloadText(RunRecordText(0x10, 0, 1)), 0,
     ": record 1 at byte 16 (0x10) is a run of 0 bytes, which writes nothing"},
};

// BuildCommand already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class BuildPatchCase : public BuildCommand, public testing::WithParamInterface<PatchCase> {};

TEST_P(BuildPatchCase, RefusesOrWarnsNamingTheFileAndPosition) {
  const PatchCase& c = GetParam();
  // An older output lies in place before the build. A refusal must leave it as it was, and a build
  // that succeeds must replace it without asking for --force.
  folder_.Write("fix.exe", "an older patch executable");
  const ToolRun run = Build(c.Patch);
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  // A refused patch gets its error alone: the warning about the absent --original must not come
  // before it.
  const std::string prefix =
      c.Status == 0 ? kNoOriginal + "mkpatch: warning: " : "mkpatch: error: ";
  EXPECT_EQ(run.Err, prefix + Ips_() + c.Message + "\n");
  if (c.Status != 0) {
    // Catches a tool that opens or empties the output before it has finished checking the patch.
    EXPECT_EQ(ReadText(folder_.Path("fix.exe")), "an older patch executable");
    EXPECT_EQ(run.Out, "");
  }
  // Holds for both outcomes: no temporary file stays behind, and no fix.txt appears when no
  // description was given.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"fix.exe", "fix.ips", "tesselk.exe"}));
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// ASCII letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Patches, BuildPatchCase, testing::ValuesIn(kPatches),
                         [](const auto& info) { return std::string(info.param.Name); });

// Four zero bytes must stand directly before "PATCH". The tool counts those the stub already ends
// in and adds the rest: a stub ending in one zero gets three more, one ending in four gets none.
TEST_F(BuildCommand, AppendsThePatchBehindTheStubsFourZeros) {
  const std::string ips = PayloadText(DataRecordText(0x14E, "hi") + RunRecordText(0x10, 17, 0xFF));
  for (const uint32_t zeros : {0u, 1u, 3u, 4u}) {
    StubShape shape;
    // Without this the stub would bring its own zeros and the rounds could not set their number.
    shape.EndsInZeros = false;
    std::string stub = MakeStub(shape);
    // Puts the zeros at the front of the last four bytes; the reversal below moves them to the
    // end. With 3 zeros, 00 00 00 x becomes x 00 00 00, so a byte left from the stub stands before
    // them and the count is exactly 3.
    stub.replace(stub.size() - 4, zeros, zeros, '\0');
    std::reverse(stub.end() - 4, stub.end());  // the zeros at the very end
    const ToolRun run = Build(ips, stub);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string fill(4 - zeros, '\0');
    // Compared inside EXPECT_TRUE so that a failure prints the number of zeros and not two binary
    // files.
    EXPECT_TRUE(ReadText(folder_.Path("fix.exe")) == stub + fill + ips) << zeros;

    ByteFile file;
    file.BindName(folder_.Path("fix.exe"));
    file.OpenExisting();
    // The program's own locator must find the payload too, so the test covers the agreement
    // between the tool and the program, not just the bytes.
    const PayloadLocation location = LocatePayload(file);
    file.CloseByteFile();
    EXPECT_EQ(location.Result, PayloadResult::Found);
    // The first record follows the 5 bytes of "PATCH", which themselves follow the stub and its
    // fill.
    EXPECT_EQ(location.FirstRecord, stub.size() + fill.size() + 5);
  }
}

// The patch is 5 + 7 + 8 + 3 = 23 bytes: header, data record, run and "EOF". With the stub's 1024
// that gives 1047. The last byte written is 0x14E + 2 - 1 = 0x14F, which is 335; the data record
// sets it although the run comes later in the patch, because the run ends at 0x20.
TEST_F(BuildCommand, SummarisesTheRecords) {
  const std::string ips = PayloadText(DataRecordText(0x14E, "hi") + RunRecordText(0x10, 17, 0xFF));
  const ToolRun run = Build(ips);
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, kNoOriginal);
  EXPECT_EQ(run.Out, folder_.Path("fix.exe") + ": 1047 bytes (stub 1024, zero fill 0, patch 23)\n" +
                         "  2 records (1 data, 1 run), 2 data bytes, 17 run bytes, up to byte 335 "
                         "(0x14F)\n");
}

// The patch has no records, which by itself is just a warning, so the failure must come from the
// stub.
TEST_F(BuildCommand, RefusesABadStubNamingIt) {
  StubShape console;
  // 3 is the PE header's subsystem value for a console program.
  console.Subsystem = 3;
  const ToolRun run = Build(PayloadText(""), MakeStub(console));
  EXPECT_EQ(run.Status, 1);
  // rfind with start 0 matches at the beginning or not at all, so this tests a prefix and leaves
  // the rest of the message open.
  EXPECT_EQ(
      run.Err.rfind("mkpatch: error: " + folder_.Path("tesselk.exe") + ": a console program", 0),
      0u)
      << run.Err;
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"fix.ips", "tesselk.exe"}));
}

// The output is the stub's own path. Writing it would destroy the input, so the stub must still
// hold its bytes afterwards.
TEST_F(BuildCommand, RefusesToWriteOverItsInput) {
  const std::string stub = folder_.Write("tesselk.exe", MakeStub());
  const ToolRun run =
      RunTool({"build", stub, folder_.Write("fix.ips", PayloadText("")), "-o", stub});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("give the output another name"), std::string::npos) << run.Err;
  EXPECT_EQ(ReadText(stub), MakeStub());
}

// Outputs that are an input under another name: the IPS file pp.txt, the
// stub tesselk.exe and the description notes.txt lie in the folder.
struct AliasCase {
  const char* Name;
  // Runs after the three files are written, to rename or link them into the arrangement the row
  // needs; nullptr makes an empty function, which the test skips.
  std::function<void(const TestFolder&)> Prepare;
  const char* Stub;  // names within the folder
  const char* Ips;
  const char* Output;
  // Names in square brackets are replaced by their full paths before the comparison, and the
  // leading name gets the folder put before it.
  const char* Message;  // a path in the folder, then the refusal
};

// The description's name is derived from the output: pp.exe gives pp.txt, which here is the patch
// itself. Most rows reach the same file by a different spelling or a link, so comparing path texts
// would miss them.
const AliasCase kAliases[] = {
    {"DescriptionIsTheIps", nullptr, "tesselk.exe", "pp.txt", "pp.exe",
     "pp.txt: is [pp.txt] itself, which the description of [pp.exe] would replace; give the "
     "output another name"},
    {"DescriptionIsTheIpsThroughDot", nullptr, "tesselk.exe", "./pp.txt", "pp.exe",
     "pp.txt: is [./pp.txt] itself, which the description of [pp.exe] would replace; give the "
     "output another name"},
    {"DescriptionIsTheIpsThroughDotDot",
     [](const TestFolder& f) { std::filesystem::create_directory(f.Path("sub")); }, "tesselk.exe",
     "pp.txt", "sub/../pp.exe",
     "sub/../pp.txt: is [pp.txt] itself, which the description of [sub/../pp.exe] would replace; "
     "give the output another name"},
    {"DescriptionIsTheIpsThroughAHardLink",
     [](const TestFolder& f) {
       std::filesystem::rename(f.Path("pp.txt"), f.Path("fix.ips"));
       // Both names now belong to one file. Neither is a link that could be resolved to the other,
       // so the tool has to compare the files' identity.
       std::filesystem::create_hard_link(f.Path("fix.ips"), f.Path("pp.txt"));
     },
     "tesselk.exe", "fix.ips", "pp.exe",
     "pp.txt: is [fix.ips] itself, which the description of [pp.exe] would replace; give the "
     "output another name"},
    {"DescriptionIsTheStub",
     [](const TestFolder& f) { std::filesystem::rename(f.Path("tesselk.exe"), f.Path("fix.txt")); },
     "fix.txt", "pp.txt", "fix.exe",
     "fix.txt: is [fix.txt] itself, which the description of [fix.exe] would replace; give the "
     "output another name"},
    {"ExecutableIsTheStubThroughDot", nullptr, "tesselk.exe", "pp.txt", "./tesselk.exe",
     "./tesselk.exe: is [tesselk.exe] itself; give the output another name"},
#ifdef _WIN32
    {"DescriptionIsTheIpsInOtherCase", nullptr, "tesselk.exe", "pp.txt", "PP.exe",
     "PP.txt: is [pp.txt] itself, which the description of [PP.exe] would replace; give the "
     "output another name"},
#else
    {"DescriptionIsTheIpsThroughASymlink",
     [](const TestFolder& f) {
       // Here the patch is named through the link, while the name the description would take is
       // the real file.
       std::filesystem::create_symlink(f.Path("pp.txt"), f.Path("fix.ips"));
     },
     "tesselk.exe", "fix.ips", "pp.exe",
     "pp.txt: is [fix.ips] itself, which the description of [pp.exe] would replace; give the "
     "output another name"},
    {"DescriptionIsTheIpsThroughALinkedFolder",
     [](const TestFolder& f) {
       // The link points back at the folder that holds it, so link/pp.txt and pp.txt are one file.
       std::filesystem::create_directory_symlink(f.Path(""), f.Path("link"));
     },
     "tesselk.exe", "pp.txt", "link/pp.exe",
     "link/pp.txt: is [pp.txt] itself, which the description of [link/pp.exe] would replace; "
     "give the output another name"},
#endif
};

class BuildAliasCase : public BuildCommand, public testing::WithParamInterface<AliasCase> {};

TEST_P(BuildAliasCase, RefusesAnOutputThatIsAnInput) {
  const AliasCase& c = GetParam();
  const std::string ips = PayloadText(DataRecordText(0, "a"));
  folder_.Write("tesselk.exe", MakeStub());
  folder_.Write("pp.txt", ips);
  folder_.Write("notes.txt", "notes");
  if (c.Prepare) c.Prepare(folder_);
  // Listed after Prepare, which may rename files or add links; the refusal is measured against
  // that state.
  const std::vector<std::string> before = folder_.Names();
  const std::string stub = folder_.Path(c.Stub);
  const ToolRun run = RunTool({"build", stub, folder_.Path(c.Ips), "-o", folder_.Path(c.Output),
                               "--description", folder_.Path("notes.txt")});
  EXPECT_EQ(run.Status, 1);
  // "[name]" stands for that name's path in the folder.
  std::string message = "mkpatch: error: " + folder_.Path(c.Message) + "\n";
  // Each round expands the first bracket left, so the loop needs a folder path without '['. For
  // "[pp.txt]" the replaced span includes both brackets and the substring is the 6 characters
  // between them.
  for (size_t at; (at = message.find('[')) != std::string::npos;) {
    const size_t end = message.find(']', at);
    message.replace(at, end + 1 - at, folder_.Path(message.substr(at + 1, end - at - 1)));
  }
  EXPECT_EQ(run.Err, message);
  EXPECT_EQ(folder_.Names(), before);
  // Read by the name the tool was given, so for the linked rows this follows the link to the
  // shared contents.
  EXPECT_EQ(ReadText(folder_.Path(c.Ips)), ips);
  EXPECT_EQ(ReadText(stub), MakeStub());
}

INSTANTIATE_TEST_SUITE_P(Aliases, BuildAliasCase, testing::ValuesIn(kAliases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --force guards the description alone. The last build replaces the existing fix.exe without it.
TEST_F(BuildCommand, ReplacesADifferentDescriptionFileOnlyWithForce) {
  const std::string stub = folder_.Write("tesselk.exe", MakeStub());
  const std::string ips = folder_.Write("fix.ips", PayloadText(DataRecordText(0, "a")));
  const std::string notes = folder_.Write("notes.txt", "new notes");
  const std::vector<std::string> build = {"build",         stub, ips, "-o", folder_.Path("fix.exe"),
                                          "--description", notes};
  folder_.Write("fix.txt", "someone else's text");

  const ToolRun refused = RunTool(build);
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err, "mkpatch: error: " + folder_.Path("fix.txt") +
                             ": exists and differs from " + notes +
                             "; give --force to replace it\n");
  EXPECT_EQ(ReadText(folder_.Path("fix.txt")), "someone else's text");
  // fix.exe is absent: the description is checked before the executable is written, so a refusal
  // does not leave half a result.
  EXPECT_EQ(folder_.Names(),
            (std::vector<std::string>{"fix.ips", "fix.txt", "notes.txt", "tesselk.exe"}));

  std::vector<std::string> forced = build;
  forced.push_back("--force");
  const ToolRun replaced = RunTool(forced);
  EXPECT_EQ(replaced.Status, 0) << replaced.Err;
  EXPECT_EQ(ReadText(folder_.Path("fix.txt")), "new notes");

  // The same text again needs no force.
  const ToolRun again = RunTool(build);
  EXPECT_EQ(again.Status, 0) << again.Err;
  // The description given matches the file beside the output, so the warning about an older
  // description must not appear either.
  EXPECT_EQ(again.Err, kNoOriginal);
}

// The copy keeps the file's bytes, line ends included, and takes the output's name with just the
// last extension exchanged: my.patch.exe gives my.patch.txt.
TEST_F(BuildCommand, CopiesTheDescriptionBesideTheExecutable) {
  const std::string text = "Перевод игры.\r\nВерсия 2.\r\n";
  const ToolRun run = RunTool(
      {"build", folder_.Write("tesselk.exe", MakeStub()), folder_.Write("fix.ips", PayloadText("")),
       "-o", folder_.Path("my.patch.exe"), "--description", folder_.Write("notes.txt", text)});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadText(folder_.Path("my.patch.txt")), text);
  EXPECT_NE(run.Out.find("description: " + folder_.Path("my.patch.txt")), std::string::npos);
}

TEST_F(BuildCommand, TakesNamesInAnyScript) {
  const ToolRun run = RunTool(
      {"build", folder_.Write("программа.exe", MakeStub()),
       folder_.Write("исправление.ips", PayloadText(DataRecordText(0, "a"))), "-o",
       folder_.Path("патч.exe"), "--description", folder_.Write("описание.txt", "Описание")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadText(folder_.Path("патч.txt")), "Описание");
  CheckBlock block;
  block.Version = kCheckBlockVersion2;
  block.Description = "Описание";
  EXPECT_EQ(
      ReadText(folder_.Path("патч.exe")),
      WithBlockMarkText(MakeStub()) + PayloadText(DataRecordText(0, "a")) + CheckBlockText(block));
}

// Without --description the tool neither deletes nor rewrites a fix.txt it finds. It builds and
// warns, since the old text would be shown with the new patch.
TEST_F(BuildCommand, WarnsOfAnOlderDescriptionBesideTheExecutable) {
  folder_.Write("fix.txt", "old text");
  const ToolRun run = Build(PayloadText(DataRecordText(0, "a")));
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, kNoOriginal + "mkpatch: warning: " + folder_.Path("fix.txt") +
                         ": an older description file "
                         "lies beside " +
                         folder_.Path("fix.exe") + "; the patch executable will show it\n");
}

TEST(DescriptionFileName, IsTheBaseNameWithTxt) {
  struct Case {
    const char* Executable;
    const char* Description;
  };
  // The dot in the folder name dir.d must not count as the start of an extension, and a name
  // without an extension gets .txt added.
  const Case cases[] = {{"fix.exe", "fix.txt"},
                        {"my.patch.exe", "my.patch.txt"},
                        {"FIX.EXE", "FIX.txt"},
                        {"patch", "patch.txt"},
                        {"out/dir.d/fix.exe", "out/dir.d/fix.txt"}};
  for (const Case& c : cases) EXPECT_EQ(mkpatch::DescriptionFileName(c.Executable), c.Description);
}

}  // namespace
