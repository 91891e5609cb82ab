// The command line: help, version, and the exit status of usage errors.
#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

struct LineCase {
  std::vector<std::string> Arguments;
  int Status;
  const char* Out;  // a line that standard output holds, or empty
  const char* Err;  // a line that standard error holds, or empty
};

const LineCase kLines[] = {
    {{"--version"}, 0, "mkpatch 1.0.1", ""},
    {{"--help"}, 0, "  mkpatch create ORIGINAL MODIFIED -o PATCH.ips", ""},
    {{"-h"}, 0, "  mkpatch info PATCH.ips|PATCH.exe", ""},
    {{"build", "--help"},
     0,
     "Usage: mkpatch build STUB.exe PATCH.ips -o OUT.exe [--original ORIGINAL] [--description "
     "TEXT.txt] [--sign-pkcs12 CERT.p12]",
     ""},
    {{"help", "create"}, 0, "Usage: mkpatch create ORIGINAL MODIFIED -o PATCH.ips", ""},
    {{"info", "-h"}, 0, "Usage: mkpatch info PATCH.ips|PATCH.exe", ""},
    {{}, 2, "", "mkpatch: error: mkpatch: no command given (see mkpatch --help)"},
    {{"patch", "x"},
     2,
     "",
     "mkpatch: error: mkpatch: unknown command \"patch\"; the commands are build, create and info "
     "(see mkpatch --help)"},
    {{"help", "patch"}, 2, "", "mkpatch: error: mkpatch: unknown command \"patch\""},
    {{"build", "stub.exe", "fix.ips"},
     2,
     "",
     "mkpatch: error: mkpatch build: no output given with -o (usage: mkpatch build STUB.exe "
     "PATCH.ips -o OUT.exe [--original ORIGINAL] [--description TEXT.txt] [--sign-pkcs12 "
     "CERT.p12])"},
    {{"build", "stub.exe", "-o", "fix.exe"},
     2,
     "",
     "mkpatch: error: mkpatch build: it needs 2 files (usage: mkpatch build STUB.exe PATCH.ips -o "
     "OUT.exe [--original ORIGINAL] [--description TEXT.txt] [--sign-pkcs12 CERT.p12])"},
    {{"create", "a", "b", "c", "-o", "p.ips"},
     2,
     "",
     "mkpatch: error: mkpatch create: one file too many: \"c\" (usage: mkpatch create ORIGINAL "
     "MODIFIED -o PATCH.ips)"},
    {{"create", "a", "b", "-o"},
     2,
     "",
     "mkpatch: error: mkpatch create: -o needs a file name (usage: mkpatch create ORIGINAL "
     "MODIFIED "
     "-o PATCH.ips)"},
    {{"create", "a", "b", "-o", "x", "--output=y"},
     2,
     "",
     "mkpatch: error: mkpatch create: the output is given twice (usage: mkpatch create ORIGINAL "
     "MODIFIED -o PATCH.ips)"},
    {{"info", "--description", "x", "p.ips"},
     2,
     "",
     "mkpatch: error: mkpatch info: unknown option \"--description\" (usage: mkpatch info "
     "PATCH.ips|PATCH.exe)"},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--sign-pass-file", "pass.txt"},
     2,
     "",
     "mkpatch: error: mkpatch build: --sign-pass-file needs --sign-pkcs12 (usage: mkpatch build "
     "STUB.exe PATCH.ips -o OUT.exe [--original ORIGINAL] [--description TEXT.txt] [--sign-pkcs12 "
     "CERT.p12])"},
    {{"build", "s.exe", "p.ips", "-o", "f.exe", "--original=a", "--original", "b"},
     2,
     "",
     "mkpatch: error: mkpatch build: --original is given twice (usage: mkpatch build STUB.exe "
     "PATCH.ips -o OUT.exe [--original ORIGINAL] [--description TEXT.txt] [--sign-pkcs12 "
     "CERT.p12])"},
    {{"info", "no such file.ips"}, 1, "", ""},
};

class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, GivesStatusAndText) {
  const LineCase& c = GetParam();
  const ToolRun run = RunTool(c.Arguments);
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  if (*c.Out) {
    EXPECT_NE(("\n" + run.Out).find(std::string("\n") + c.Out + "\n"), std::string::npos)
        << run.Out;
  }
  if (*c.Err) {
    EXPECT_EQ(run.Err, std::string(c.Err) + "\n");
  }
  if (c.Status != 0) {
    EXPECT_EQ(run.Out, "");
  }
  if (c.Status == 1) {
    EXPECT_EQ(run.Err.rfind("mkpatch: error: no such file.ips: cannot open it: ", 0), 0u)
        << run.Err;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, CommandLine, testing::ValuesIn(kLines));

TEST(CommandLine, TakesNamesAfterADoubleDashAsFiles) {
  mkpatch_test::ScratchFolder folder;
  folder.Write("-a", "one");
  folder.Write("b", "two");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(folder.Path("")));
  const ToolRun run = RunTool({"create", "--output=p.ips", "--", "-a", "b"});
  std::filesystem::current_path(before);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(mkpatch_test::ReadBytes(folder.Path("p.ips")),
            mkpatch_test::Ips(mkpatch_test::DataRecord(0, "two")));
}

}  // namespace
