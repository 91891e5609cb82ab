// "mkpatch build --sign-pkcs12": signs with osslsigncode, with a certificate
// made for the test by openssl, and the signed file still carries the same
// payload and check block for the program.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "base/texts.h"
#include "host/host.h"
#include "mkpatch/platform/run_program.h"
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
  // The assertions return from this function only, so a caller goes on after a failure; the test
  // is still marked as failed.
  const mkpatch::ProgramRun run = mkpatch::RunProgram(arguments);
  ASSERT_TRUE(run.Status.has_value()) << arguments[0] << ": " << run.Why;
  ASSERT_EQ(*run.Status, 0) << arguments[0] << ": " << run.Output;
}

// A throw-away self-signed code-signing certificate, with and without a password.
class Certificates {
 public:
  Certificates() {
    // The key and certificate come first, since both exports below read them. -nodes leaves the
    // key unencrypted, so no export stops to ask for a passphrase.
    Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Key(), "-out",
         Certificate(), "-days", "2", "-subj", "/CN=Test patch author"});
    folder_.Write("pass.txt", "s3cret word\n");
    // The file: form takes the first line of pass.txt as the password, without its line end.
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

// Holds what the signing tests share: one set of certificates for the whole suite, and a folder of
// its own for each test, as the framework builds a new fixture object every time. Build runs the
// tool on small inputs in that folder; the tests then examine its status, its output and the files
// left there.
class SignedBuild : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    certificates_ = new Certificates;
    // The signer reaches the time-stamp servers of the tests on the loopback
    // address directly, never through a proxy of the machine's.
    setenv("no_proxy", "127.0.0.1", 1);
  }
  static void TearDownTestSuite() {
    // SignRefusal inherits both suite functions, so its suite makes and deletes a set of its own.
    // Suites run one after another, and the pointer is null in between.
    delete certificates_;
    certificates_ = nullptr;
  }

  // Writes the inputs again on each call, so a test can build twice under different names. The
  // payload puts "XY" at 0x10 of the 64-byte original. The options go after the fixed arguments,
  // and the result is returned unchecked because some tests expect a failure.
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

// An extern "C" variable is the same object in whatever namespace it is declared, so this names
// the C library's environment, which the spawned server is given.
extern "C" char** environ;

// An RFC 3161 time-stamp authority of the test's own: a throw-away
// certificate for time stamping, and timestamp_server.py answering with it
// on the loopback address.
class TimestampServer {
 public:
  TimestampServer() {
    // The serial, certificate and key named here are made by the steps below, so the names must
    // agree in both places. RFC 3161 wants a time-stamping certificate's extended key usage to be
    // critical and to hold that one purpose, as tsa_ext does.
    folder_.Write("tsa.cnf",
                  "[req]\ndistinguished_name = dn\nprompt = no\n"
                  "[dn]\nCN = Test time-stamp authority\n"
                  "[tsa_ext]\nbasicConstraints = critical, CA:false\n"
                  "keyUsage = critical, digitalSignature\n"
                  "extendedKeyUsage = critical, timeStamping\n"
                  "[tsa]\ndefault_tsa = tsa_config\n"
                  "[tsa_config]\nserial = " +
                      folder_.Path("serial") +
                      "\n"
                      "signer_cert = " +
                      Certificate() + "\nsigner_key = " + folder_.Path("key.pem") +
                      "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                      "digests = sha256, sha384, sha512\naccuracy = secs:1\nordering = no\n"
                      "tsa_name = no\ness_cert_id_chain = no\ness_cert_id_alg = sha256\n");
    folder_.Write("serial", "01\n");
    Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
         folder_.Path("key.pem"), "-out", Certificate(), "-days", "2", "-config",
         folder_.Path("tsa.cnf"), "-extensions", "tsa_ext"});
    const std::string script = TESSELK_TIMESTAMP_SERVER;
    const std::string portFile = folder_.Path("port");
    std::vector<std::string> arguments = {"python3", script, folder_.Folder(), portFile};
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must not be changed or freed before the
    // spawn. The null pointer marks the end of the list.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawnp returns an error number, 0 on success. After a failure pid_ may hold anything,
    // so it is set back to 0, which means no process to the loop below and to the destructor.
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    // The port file is the sign that the server is ready. The wait lasts about 400 * 50 ms = 20 s
    // at most, and is skipped when the spawn failed.
    for (int i = 0; i < 400 && pid_ != 0 && !Exists(portFile); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The text goes into the address as it stands, so the file must hold the bare number without a
    // line end. Without the file url_ stays empty, which the test checks before it goes on.
    if (Exists(portFile)) url_ = "http://127.0.0.1:" + ReadText(portFile) + "/";
  }
  ~TimestampServer() {
    // kill with process 0 would signal the whole process group, the test itself included.
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting collects the ended child, and the server is gone before folder_, a member, is
    // destroyed.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // Empty when the server did not start.
  const std::string& Url() const { return url_; }
  std::string Certificate() const { return folder_.Path("tsa.pem"); }

 private:
  TestFolder folder_;
  pid_t pid_ = 0;
  std::string url_;
};

// A loopback port that refuses every connection: bound, never listening.
class ClosedPort {
 public:
  // The port in address is zero, so bind takes a free one and getsockname reads back which. The
  // socket stays open for the life of the object, which keeps the port taken while the test runs.
  ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() { ::close(fd_); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_;
  int port_ = 0;
};

// Checks the signature as if the clock stood at the given time. Both certificates are self-signed,
// so each is handed over as its own root: the first for the signer, the second for the time stamp.
mkpatch::ProgramRun Verify(const std::string& exe, const std::string& certificate,
                           const std::string& tsaCertificate, std::time_t at) {
  return mkpatch::RunProgram({"osslsigncode", "verify", "-CAfile", certificate, "-TSA-CAfile",
                              tsaCertificate, "-time", std::to_string(at), "-in", exe});
}

// fix.txt is not written by Build itself: a successful build of fix.exe leaves it, so tests of a
// failing build take it out again. The list is in sorted order, as the comparisons with Names()
// need.
const std::vector<std::string> kInputs = {"fix.ips", "fix.txt", "game.dat", "notes.txt",
                                          "tesselk.exe"};

// Takes the list by value, so kInputs stays as it is and calls can be nested; sorting puts the new
// name where Names() is expected to give it.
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
  // The certificate table starts at the next multiple of 8, as the PE format wants: a plain file
  // of 1001 bytes would give (1001 + 7) / 8 * 8 = 1008. The table runs to the end of the signed
  // file.
  const size_t table = (plain.size() + 7) / 8 * 8;
  EXPECT_NE(
      run.Out.find("  signed: a certificate table of " + std::to_string(signedExe.size() - table) +
                   " bytes at byte " + std::to_string(table)),
      std::string::npos)
      << run.Out;

  const mkpatch::ProgramRun verify =
      mkpatch::RunProgram({"osslsigncode", "verify", "-CAfile", certificates_->Certificate(), "-in",
                           folder_.Path("fix.exe")});
  // Status is an optional; without a value it is unequal to 0, so a verifier that could not start
  // fails here too.
  EXPECT_EQ(verify.Status, 0) << verify.Output;
  EXPECT_NE(verify.Output.find("Signature verification: ok"), std::string::npos) << verify.Output;
  EXPECT_NE(verify.Output.find("Message digest algorithm  : SHA256"), std::string::npos);

  const ToolRun plainInfo = RunTool({"info", folder_.Path("plain.exe")});
  const ToolRun signedInfo = RunTool({"info", folder_.Path("fix.exe")});
  ASSERT_EQ(signedInfo.Status, 0) << signedInfo.Err;
  EXPECT_EQ(signedInfo.Err, "");
  const std::string unsignedLine = "Signed: no\n";
  // The comparison below cuts this line's length off the end of the plain output, so it counts on
  // the line being the last one.
  ASSERT_NE(plainInfo.Out.find(unsignedLine), std::string::npos);
  EXPECT_EQ(signedInfo.Out.substr(0, plainInfo.Out.size() - unsignedLine.size()),
            plainInfo.Out.substr(0, plainInfo.Out.size() - unsignedLine.size()))
      << "the same payload and block";
  EXPECT_NE(signedInfo.Out.find("Signed: a certificate table of"), std::string::npos);
  EXPECT_EQ(folder_.Names(), With(With(With(kInputs, "fix.exe"), "plain.exe"), "plain.txt"))
      << "no temporary file left";
}

TEST_F(SignedBuild, ATimeStampedSignatureOutlivesItsCertificate) {
  const TimestampServer server;
  ASSERT_FALSE(server.Url().empty()) << "the time-stamp server did not start";
  ToolRun run = Build("fix.exe", {"--sign-pkcs12", certificates_->WithoutPassword(),
                                  "--sign-timestamp", server.Url()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_NE(run.Out.find(" (Authenticode, SHA-256, time-stamped by " + server.Url() + ")\n"),
            std::string::npos)
      << run.Out;
  // The same certificate without a time stamp is the control: if this file also verified later on,
  // the check of the stamped one would prove nothing.
  run = Build("untimed.exe", {"--sign-pkcs12", certificates_->WithoutPassword()});
  ASSERT_EQ(run.Status, 0) << run.Err;

  const std::time_t now = std::time(nullptr);
  const mkpatch::ProgramRun today =
      Verify(folder_.Path("fix.exe"), certificates_->Certificate(), server.Certificate(), now);
  EXPECT_EQ(today.Status, 0) << today.Output;
  EXPECT_NE(today.Output.find("Timestamp time: "), std::string::npos) << today.Output;
  EXPECT_NE(today.Output.find("Timestamp Server Signature verification: ok"), std::string::npos);
  // Five days on, both certificates (made for two) have expired: the time
  // stamp still vouches for the time of signing, and nothing else does.
  const std::time_t later = now + 5 * 24 * 3600;
  const mkpatch::ProgramRun stamped =
      Verify(folder_.Path("fix.exe"), certificates_->Certificate(), server.Certificate(), later);
  EXPECT_EQ(stamped.Status, 0) << stamped.Output;
  const mkpatch::ProgramRun untimed = Verify(
      folder_.Path("untimed.exe"), certificates_->Certificate(), server.Certificate(), later);
  EXPECT_NE(untimed.Status, 0) << untimed.Output;

  // The payload comes back out of the signed file as it went in.
  run = RunTool({"extract", folder_.Path("fix.exe"), "-o", folder_.Path("again.ips")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadText(folder_.Path("again.ips")), ReadText(folder_.Path("fix.ips")));
}

TEST_F(SignedBuild, SaysWhenNoTimeStampCame) {
  const ClosedPort closed;
  // An older file already stands under the output name, so the test can tell that a failed build
  // neither replaces nor removes it.
  folder_.Write("fix.exe", "an older patch executable");
  const ToolRun run = Build("fix.exe", {"--sign-pkcs12", certificates_->WithoutPassword(),
                                        "--sign-timestamp", closed.Url()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "mkpatch: error: " + closed.Url() +
                         ": osslsigncode got no time stamp from it for " + folder_.Path("fix.exe") +
                         " (exit status 1): \"HTTP failure: Failed to "
                         "get data from " +
                         closed.Url() + "\"\n");
  EXPECT_EQ(ReadText(folder_.Path("fix.exe")), "an older patch executable");
  std::vector<std::string> expected = With(kInputs, "fix.exe");
  expected.erase(std::find(expected.begin(), expected.end(), "fix.txt"));
  EXPECT_EQ(folder_.Names(), expected) << "no temporary file left";
}

TEST_F(SignedBuild, TakesACertificateWithoutPasswordAndStillPatches) {
  const ToolRun run = Build("fix.exe", {"--sign-pkcs12", certificates_->WithoutPassword()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The program's own operations over the signed file.
  Session session;
  session.StartDirectory = CurrentDirectory();
  SetPatchExecutablePath(folder_.Path("fix.exe"));
  ScriptedWindow window;
  window.WillAnswer(folder_.Path("game.dat"));
  ChooseAndList(window, session);
  ApplyPatch(window, session);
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

// make signs before it applies the executable to a copy of each original:
// what it checks is the signed file it keeps.
TEST_F(SignedBuild, MakeSignsTheExecutableItChecks) {
  const std::string original(5000, 'o');
  std::string modified = original;
  modified.replace(100, 5, "fixed");
  const ToolRun run = RunTool(
      {"make", folder_.Write("game.dat", original), folder_.Write("new.dat", modified), "-o",
       folder_.Path("fix.exe"), "--stub", folder_.Write("tesselk.exe", MakeStub()), "--sign-pkcs12",
       certificates_->WithPassword(), "--sign-pass-file", certificates_->PassFile()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("\n  signed: a certificate table of "), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("\n  checked: the program makes " + folder_.Path("new.dat")),
            std::string::npos)
      << run.Out;
  // Uses the signed executable once more on a fresh copy of the original, apart from the check
  // that make reports.
  const ToolRun applied =
      RunTool({"apply", folder_.Path("fix.exe"), folder_.Write("copy.dat", original)});
  EXPECT_EQ(applied.Status, 0) << applied.Err;
  EXPECT_EQ(ReadText(folder_.Path("copy.dat")), modified);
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
  // CERT in the table stands for the certificate's path, known only at run time. Each Err must
  // contain it: otherwise find gives npos and replace throws.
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

// The signer's own message is the same in both cases; only without a pass file does the tool add
// the hint about --sign-pass-file.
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
  // Copied, because setenv may invalidate the pointer getenv gave.
  const std::string saved = path != nullptr ? path : "";
  setenv("PATH", folder_.Path("").c_str(), 1);
  const ToolRun run = Build("fix.exe", {"--sign-pkcs12", certificates_->WithoutPassword()});
  // Put back at once, since other tests in this process find openssl and the signer through it.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "mkpatch: error: " + folder_.Path("fix.exe") +
                         ": cannot run osslsigncode to sign it: No such file or directory (on "
                         "Debian: apt-get install osslsigncode)\n");
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("fix.exe")));
}

}  // namespace
