// "mkpatch build --sign-pkcs12": signs with osslsigncode, with a certificate
// made for the test by openssl, and the signed file still carries the same
// payload and check block for the program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/texts.h"
#include "host/host.h"
#include "mkpatch/run_program.h"
#include "patch/operations.h"
#include "patch/working_copy.h"
#include "payload_bytes.h"
#include "pe_stub.h"
#include "scripted_window.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

// Runs a tool of the test's own and fails the test when it fails.
void Run(const std::vector<std::string>& arguments) {
  const mkpatch::ProgramRun run = mkpatch::RunProgram(arguments);
  ASSERT_TRUE(run.Status.has_value()) << arguments[0] << ": " << run.Why;
  ASSERT_EQ(*run.Status, 0) << arguments[0] << ": " << run.Output;
}

// A throw-away self-signed code-signing certificate, with and without a password.
class Certificates {
 public:
  Certificates() {
    Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Key(), "-out",
         Certificate(), "-days", "2", "-subj", "/CN=Test patch author"});
    folder_.Write("pass.txt", "s3cret word\n");
    Run({"openssl", "pkcs12", "-export", "-inkey", Key(), "-in", Certificate(), "-out",
         WithPassword(), "-passout", "file:" + PassFile()});
    Run({"openssl", "pkcs12", "-export", "-inkey", Key(), "-in", Certificate(), "-out",
         WithoutPassword(), "-passout", "pass:"});
  }
  std::string Key() const { return folder_.Path("key.pem"); }
  std::string Certificate() const { return folder_.Path("cert.pem"); }
  std::string PassFile() const { return folder_.Path("pass.txt"); }
  std::string WithPassword() const { return folder_.Path("author.p12"); }
  std::string WithoutPassword() const { return folder_.Path("open.p12"); }

 private:
  TestFolder folder_;
};

class SignedBuild : public testing::Test {
 protected:
  static void SetUpTestSuite() { certificates_ = new Certificates; }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }

  ToolRun Build(const std::string& out, std::vector<std::string> options) {
    std::vector<std::string> arguments{
        "build",
        folder_.Write("tesselk.exe", MakeStub()),
        folder_.Write("fix.ips", PayloadText(DataRecordText(0x10, "XY"))),
        "-o",
        folder_.Path(out),
        "--original",
        folder_.Write("game.dat", std::string(64, 'g')),
        "--description",
        folder_.Write("notes.txt", "Перевод.\n")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunTool(arguments);
  }

  static Certificates* certificates_;
  TestFolder folder_;
};

Certificates* SignedBuild::certificates_ = nullptr;

const std::vector<std::string> kInputs = {"fix.ips", "fix.txt", "game.dat", "notes.txt",
                                          "tesselk.exe"};

std::vector<std::string> With(std::vector<std::string> names, const std::string& name) {
  names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SignedBuild, SignsAfterTheCheckBlockAndKeepsEveryByteBeforeIt) {
  ToolRun run = Build("plain.exe", {});
  ASSERT_EQ(run.Status, 0) << run.Err;
  run = Build("fix.exe", {"--sign-pkcs12", certificates_->WithPassword(), "--sign-pass-file",
                          certificates_->PassFile()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::string plain = ReadText(folder_.Path("plain.exe"));
  const std::string signedExe = ReadText(folder_.Path("fix.exe"));
  ASSERT_GT(signedExe.size(), plain.size());
  // Past the headers (checksum and security directory) nothing changes.
  const size_t headers = 0x200;
  EXPECT_TRUE(signedExe.compare(headers, plain.size() - headers, plain, headers) == 0);
  const size_t table = (plain.size() + 7) / 8 * 8;
  EXPECT_NE(
      run.Out.find("  signed: a certificate table of " + std::to_string(signedExe.size() - table) +
                   " bytes at byte " + std::to_string(table)),
      std::string::npos)
      << run.Out;

  const mkpatch::ProgramRun verify =
      mkpatch::RunProgram({"osslsigncode", "verify", "-CAfile", certificates_->Certificate(), "-in",
                           folder_.Path("fix.exe")});
  EXPECT_EQ(verify.Status, 0) << verify.Output;
  EXPECT_NE(verify.Output.find("Signature verification: ok"), std::string::npos) << verify.Output;
  EXPECT_NE(verify.Output.find("Message digest algorithm  : SHA256"), std::string::npos);

  const ToolRun plainInfo = RunTool({"info", folder_.Path("plain.exe")});
  const ToolRun signedInfo = RunTool({"info", folder_.Path("fix.exe")});
  ASSERT_EQ(signedInfo.Status, 0) << signedInfo.Err;
  EXPECT_EQ(signedInfo.Err, "");
  const std::string unsignedLine = "Signed: no\n";
  ASSERT_NE(plainInfo.Out.find(unsignedLine), std::string::npos);
  EXPECT_EQ(signedInfo.Out.substr(0, plainInfo.Out.size() - unsignedLine.size()),
            plainInfo.Out.substr(0, plainInfo.Out.size() - unsignedLine.size()))
      << "the same payload and block";
  EXPECT_NE(signedInfo.Out.find("Signed: a certificate table of"), std::string::npos);
  EXPECT_EQ(folder_.Names(), With(With(With(kInputs, "fix.exe"), "plain.exe"), "plain.txt"))
      << "no temporary file left";
}

TEST_F(SignedBuild, TakesACertificateWithoutPasswordAndStillPatches) {
  const ToolRun run = Build("fix.exe", {"--sign-pkcs12", certificates_->WithoutPassword()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The program's own operations over the signed file.
  FileChosen = false;
  StartDirectory = CurrentDirectory();
  SetPatchExecutablePath(folder_.Path("fix.exe"));
  ScriptedWindow window;
  window.WillAnswer(folder_.Path("game.dat"));
  ChooseAndList(window);
  ApplyPatch(window);
  RemoveFile(WorkingCopyPath());
  SetPatchExecutablePath("");
  EXPECT_EQ(window.Notices(), std::vector<std::string>{std::string(kDoneNotice)});
  std::string patched(64, 'g');
  patched.replace(0x10, 2, "XY");
  EXPECT_EQ(ReadText(folder_.Path("game.dat")), patched);

  const mkpatch::ProgramRun verify =
      mkpatch::RunProgram({"osslsigncode", "verify", "-CAfile", certificates_->Certificate(), "-in",
                           folder_.Path("fix.exe")});
  EXPECT_EQ(verify.Status, 0) << verify.Output;
}

struct Refused {
  const char* Name;
  bool PassFile;
  std::string Password;  // written to the pass file
  std::string Err;       // after "mkpatch: error: " and the certificate's name
};

class SignRefusal : public SignedBuild, public testing::WithParamInterface<Refused> {};

TEST_P(SignRefusal, LeavesNoFileBehind) {
  const Refused& c = GetParam();
  folder_.Write("fix.exe", "an older patch executable");
  std::vector<std::string> options{"--sign-pkcs12", certificates_->WithPassword()};
  if (c.PassFile)
    options.insert(options.end(), {"--sign-pass-file", folder_.Write("p", c.Password)});
  const ToolRun run = Build("fix.exe", options);
  EXPECT_EQ(run.Status, 1);
  std::string said = c.Err;
  said.replace(said.find("CERT"), 4, certificates_->WithPassword());
  EXPECT_EQ(run.Err, "mkpatch: error: " + certificates_->WithPassword() +
                         ": osslsigncode did not " + "sign " + folder_.Path("fix.exe") +
                         " with it (exit status 255): " + said + "\n");
  EXPECT_EQ(ReadText(folder_.Path("fix.exe")), "an older patch executable");
  std::vector<std::string> expected = With(kInputs, "fix.exe");
  expected.erase(std::find(expected.begin(), expected.end(), "fix.txt"));
  if (c.PassFile) expected = With(expected, "p");
  EXPECT_EQ(folder_.Names(), expected);
}

const Refused kRefusals[] = {
    {"WrongPassword", true, "not it\n", "\"Failed to parse PKCS#12 file: CERT (Wrong password?)\""},
    {"NoPassword", false, "",
     "\"Failed to parse PKCS#12 file: CERT (Wrong password?)\"; give its password with "
     "--sign-pass-file"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SignRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SignedBuild, SaysWhenTheSignerIsMissing) {
  const char* path = std::getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  setenv("PATH", folder_.Path("").c_str(), 1);
  const ToolRun run = Build("fix.exe", {"--sign-pkcs12", certificates_->WithoutPassword()});
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "mkpatch: error: " + folder_.Path("fix.exe") +
                         ": cannot run osslsigncode to sign it: No such file or directory (on "
                         "Debian: apt-get install osslsigncode)\n");
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("fix.exe")));
}

}  // namespace
