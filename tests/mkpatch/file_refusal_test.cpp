// Every command takes regular files only and writes only where a file can
// go: a device, a FIFO without a writer, a socket or a folder among the
// inputs, or an output that names a folder, is refused by name before
// anything is read or written, in words that say what is wrong, and leaves
// nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <utility>

#include "mkpatch/platform/interrupt.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/tool_error.h"
#include "payload_bytes.h"
#include "pe_stub.h"
#include "test_files.h"
#include "tool_test_support.h"

#ifdef _WIN32
#include "host/wide_text.h"
#include "host/win32.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

// The separator as a string, so that it can be joined to literals with +.
const std::string kSep(1, kSeparator);
// A 15-byte patch that writes "XY" at byte 16. Rows depend on this layout: the record starts at
// byte 5, its data at byte 10.
const std::string kIps = PayloadText(DataRecordText(0x10, "XY"));

// The files every row starts from: in/ the inputs, out/ and tmp/ (the
// temporary folder) empty, special/ what is no regular file.
class Files {
 public:
  // The folders come first, since the inputs are written into in/. Eight inputs are made here, a
  // number that the test of the failed write counts on.
  Files() {
    MakeFolder(folder_.Path("in"));
    MakeFolder(folder_.Path("out"));
    MakeFolder(folder_.Path("tmp"));
    MakeFolder(folder_.Path("special"));
    MakeFolder(folder_.Path("special" + kSep + "folder"));
    Input("tesselk.exe", MakeStub());
    Input("fix.ips", kIps);
    Input("game.dat", std::string(64, 'g'));
    // 16 + 2 + 46 = 64 bytes, as long as game.dat and different from it just where kIps writes.
    Input("game-fixed.dat", std::string(16, 'g') + "XY" + std::string(46, 'g'));
    // In UTF-8 this starts with D0 9F D0 B5 D1 80 D0 B5, the bytes that the row "ExtractFromAText"
    // expects to be quoted.
    Input("notes.txt", "Перевод.\n");
    // A patch executable put together by hand, so the rows for extract don't depend on build.
    Input("fix.exe", MakeStub() + kIps);
    // Placeholder text: the rows that pass it expect the password file beside it to be refused.
    Input("cert.p12", "a certificate");
    Input("pass.txt", "a password\n");
#ifndef _WIN32
    ::mkfifo(Path("special/fifo").c_str(), 0600);
    // Binding a Unix socket creates its name in the file system, which is all the rows need;
    // nothing listens on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket = Path("special/socket");
    // sun_path is a short array of fixed size. The strict comparison leaves room for the ending
    // NUL; with a longer path nothing is bound.
    if (socket.size() < sizeof address.sun_path) {
      // copy() adds no ending NUL; the zeroed address supplies it.
      socket.copy(address.sun_path, socket.size());
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    ::close(fd);  // the socket's name stays
#else
    // A pipe name, a device of its own: "\\.\pipe\NAME".
    pipeName_ = "\\\\.\\pipe\\tesselk-mkpatch-" + folder_.Tag();
    // The handle stays open until the destructor, because a pipe's name exists only while an
    // instance of it is open. The folder's tag in the name keeps it apart from the pipes of other
    // Files objects.
    pipe_ = CreateNamedPipeW(WideFromUtf8(pipeName_).c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE,
                             PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
#endif
  }
  ~Files() {
#ifdef _WIN32
    // INVALID_HANDLE_VALUE is what CreateNamedPipeW returns when it fails, and there is nothing to
    // close then.
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
#endif
  }

  // "[name]" stands for a path in the folder ("/" in it for the platform's
  // separator), "{sep}" for the separator, "{slash}" for its name, "{pipe}"
  // for a pipe's name on Windows.
  std::string Expand(std::string text) const {
    // These words are replaced before the brackets are, so a word may also stand inside "[...]".
    const std::pair<std::string, std::string> words[] = {
        {"{sep}", kSep},
        {"{slash}", kSeparator == '/' ? "slash" : "backslash"},
        {"{pipe}", pipeName_}};
    for (const auto& [word, by] : words) {
      // The search starts again at the front after each replacement, so a replacement must not
      // contain its own word or this would never end.
      for (size_t at; (at = text.find(word)) != std::string::npos;)
        text.replace(at, word.size(), by);
    }
    // A "[" needs its "]", which is not checked. What follows the bracket stays as written:
    // "[out]/.." becomes the path of out with "/.." after it, even where the separator is a
    // backslash.
    for (size_t at = 0; (at = text.find('[', at)) != std::string::npos;) {
      const size_t end = text.find(']', at);
      // For "[in/a]" at 0, end is 5: the name is the 4 characters from 1 on, and 6 characters are
      // replaced.
      const std::string path = Path(text.substr(at + 1, end - at - 1));
      text.replace(at, end + 1 - at, path);
      // Steps over the inserted path, so that a "[" in the folder's own path is not taken for
      // another name.
      at += path.size();
    }
    return text;
  }
  // Takes "/" on every platform, so that the rows and tests can be written once.
  std::string Path(std::string name) const {
    for (char& c : name) {
      if (c == '/') c = kSeparator;
    }
    return folder_.Path(name);
  }
  std::string PipeName() const {
    return pipeName_;
  }

  // What a row may not change: the inputs' bytes (of a huge one its
  // length), the names in the folders.
  std::map<std::string, std::string> Picture() const {
    // Keys keep "/" on every platform. Two pictures are equal when no name came or went and no
    // recorded content changed.
    std::map<std::string, std::string> picture;
    for (const std::string& name : FolderEntries(Path("in"))) {
      const std::string path = Path("in/" + name);
      const uintmax_t size = std::filesystem::file_size(FsPath(path));
      // Above 1 MiB the length stands for the content, or a row with the 2 GiB input would read it
      // all, once before and once after the run. A change that keeps such a file's length goes
      // unseen.
      picture["in/" + name] = size > (1u << 20) ? std::to_string(size) : ReadText(path);
    }
    // Names alone are recorded here: reading special/fifo would wait for a writer.
    for (const char* folder : {"out", "tmp", "special"}) {
      for (const std::string& name : FolderEntries(Path(folder))) {
        picture[std::string(folder) + "/" + name] = "";
      }
    }
    return picture;
  }

  // Replaces a file of that name, which rows use to give notes.txt other bytes. It is const
  // because Prepare gets a const Files; the object itself does not change, just the folder on
  // disk.
  void Input(const std::string& name, const std::string& bytes) const {
    WriteFile(Path("in/" + name), bytes);
  }
  // An input of zero bytes, as long as the file system makes it without
  // writing them (sparse, where it can).
  void Zeros(const std::string& name, uint64_t size) const {
    // resize_file needs a file that exists, so an empty one is made first.
    WriteFile(Path("in/" + name), "");
    std::error_code error;
    std::filesystem::resize_file(FsPath(Path("in/" + name)), size, error);
    // Marks the test as failed without stopping it, so the row still runs and reports its own
    // mismatches.
    if (error) ADD_FAILURE() << "cannot make " << name << ": " << error.message();
  }

 private:
  TestFolder folder_;
  // Off Windows this text stays, and "{pipe}" would expand to it.
  std::string pipeName_ = "no pipe";
#ifdef _WIN32
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
#endif
};

// The tool's temporary folder is tmp/ while a row runs.
class TemporaryFolderSet {
 public:
  // The environment belongs to the whole process, so the thread that RunBounded starts sees the
  // change too. The object must live until that run is over.
  explicit TemporaryFolderSet(const std::string& folder) {
    for (const char* variable : kVariables) {
      const char* value = std::getenv(variable);
      // Copied before Set, which may make the pointer from getenv invalid. An unset variable is
      // kept as nullopt, apart from one set to an empty value.
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      Set(variable, folder);
    }
  }
  ~TemporaryFolderSet() {
    // saved_[i] belongs to kVariables[i], as the constructor fills it in that order. A variable
    // that was unset is removed again, not left empty.
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        Set(kVariables[i], *saved_[i]);
      } else {
        Unset(kVariables[i]);
      }
    }
  }

 private:
#ifdef _WIN32
  static constexpr const char* kVariables[] = {"TMP", "TEMP"};
  static void Set(const char* name, const std::string& value) {
    SetEnvironmentVariableW(WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str());
  }
  static void Unset(const char* name) {
    // A null value deletes the variable.
    SetEnvironmentVariableW(WideFromUtf8(name).c_str(), nullptr);
  }
#else
  static constexpr const char* kVariables[] = {"TMPDIR"};
  static void Set(const char* name, const std::string& value) {
    // The 1 lets setenv replace a value that is already there.
    setenv(name, value.c_str(), 1);
  }
  static void Unset(const char* name) {
    unsetenv(name);
  }
#endif
  std::vector<std::optional<std::string>> saved_;
};

// Runs the tool, but never waits for ever: a tool that opened a FIFO for
// reading waits for a writer, which this then gives it, and the test fails.
ToolRun RunBounded(const Files& files, const std::vector<std::string>& arguments) {
  // The launch policy matters: without it the call could be put off until get(), and wait_for
  // would report "deferred" at once instead of waiting for the tool.
  std::future<ToolRun> run = std::async(std::launch::async, RunTool, arguments);
  if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the tool waits on a FIFO";
#ifndef _WIN32
    // Opening the FIFO for writing releases a reader stuck in open, and closing it gives that
    // reader the end of the file. With O_NONBLOCK the call fails when nobody is reading, so a tool
    // that is slow for another reason cannot block the test here too.
    const int writer = ::open(files.Path("special/fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
#else
    (void)files;
#endif
  }
  // Waits for the thread without a limit and passes on an exception thrown in it. After a timeout
  // the test has failed already, but the result is still returned and checked.
  return run.get();
}

// One command line that must be refused. Its strings are templates, since the folder they point
// into does not exist until the test runs.
struct RefusalCase {
  // Also the test's name, so unique and without spaces or dashes. The test treats
  // "NoTemporaryFolder" by name, so renaming that row changes how it is run and compared.
  const char* Name;
  std::vector<std::string> Arguments;  // expanded as Files::Expand does
  std::string Err;                     // after "mkpatch: error: ", expanded
  std::function<void(const Files&)> Prepare;
};

const std::string kStub = "[in/tesselk.exe]";
const std::string kPatch = "[in/fix.ips]";

// For rows about an option of build: the stub, patch and output are good, so the option given in
// more is what gets refused.
std::vector<std::string> Build(std::vector<std::string> more) {
  std::vector<std::string> arguments = {"build", kStub, kPatch, "-o", "[out/fix.exe]"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

#ifndef _WIN32
// Reading /dev/zero never comes to an end, so a tool that read it before checking what it is would
// not finish.
const std::string kDevice = "/dev/zero";
const std::string kFifo = "[special/fifo]";
#else
const std::string kDevice = "NUL";
#endif
// Built from kDevice, so it must stay below it: strings at namespace scope are initialized in the
// order they are written.
const std::string kDeviceIs = kDevice + ": not a regular file (a character device)";

// Err is compared as a whole, so a row that gets the right refusal in other words fails. Rows that
// exist on one platform only stand between #ifndef and #else or #endif.
std::vector<RefusalCase> Cases() {
  // Numbers in the messages follow from the bytes given. 16777217 is 16 MiB plus 1, the first
  // length refused. "Notes" fills bytes 0 to 4, so its NUL is at 5; in the UTF-16 text the mark
  // takes 2 bytes and "H" 2, so the NUL character is at 4. The payload cut to 11 bytes keeps the
  // record's header up to byte 10 and one of its 2 data bytes, which would end at 12. Literals
  // with NUL bytes need their length spelled out.
  std::vector<RefusalCase> cases = {
      // Inputs that are no regular file, each where a command takes one.
      {"DeviceAsStub", {"build", kDevice, kPatch, "-o", "[out/fix.exe]"}, kDeviceIs, nullptr},
      {"DeviceAsPatch", {"build", kStub, kDevice, "-o", "[out/fix.exe]"}, kDeviceIs, nullptr},
      {"DeviceAsOriginal", Build({"--original", kDevice}), kDeviceIs, nullptr},
      {"DeviceAsDescription", Build({"--description", kDevice}), kDeviceIs, nullptr},
      {"DeviceAsCertificate", Build({"--sign-pkcs12", kDevice}), kDeviceIs, nullptr},
      {"DeviceAsPasswordFile",
       Build({"--sign-pkcs12", "[in/cert.p12]", "--sign-pass-file", kDevice}), kDeviceIs, nullptr},
      {"DeviceAsCreatesOriginal",
       {"create", kDevice, "[in/game-fixed.dat]", "-o", "[out/fix.ips]"},
       kDeviceIs,
       nullptr},
      {"DeviceAsCreatesModified",
       {"create", "[in/game.dat]", kDevice, "-o", "[out/fix.ips]"},
       kDeviceIs,
       nullptr},
      {"DeviceToInfo", {"info", kDevice}, kDeviceIs, nullptr},
      {"DeviceToExtract", {"extract", kDevice, "-o", "[out/fix.ips]"}, kDeviceIs, nullptr},
      {"FolderAsPatch",
       {"build", kStub, "[special/folder]", "-o", "[out/fix.exe]"},
       "[special/folder]: not a regular file (a folder)",
       nullptr},
      {"FolderAsDescription", Build({"--description", "[special/folder]"}),
       "[special/folder]: not a regular file (a folder)", nullptr},
      {"FolderToInfo",
       {"info", "[special/folder]"},
       "[special/folder]: not a regular file (a folder)",
       nullptr},
      {"FolderToExtract",
       {"extract", "[special/folder]", "-o", "[out/fix.ips]"},
       "[special/folder]: not a regular file (a folder)",
       nullptr},
#ifndef _WIN32
      {"FifoAsStub",
       {"build", kFifo, kPatch, "-o", "[out/fix.exe]"},
       kFifo + ": not a regular file (a FIFO)",
       nullptr},
      {"FifoAsOriginal", Build({"--original", kFifo}), kFifo + ": not a regular file (a FIFO)",
       nullptr},
      {"FifoAsDescription", Build({"--description", kFifo}),
       kFifo + ": not a regular file (a FIFO)", nullptr},
      {"FifoAsPasswordFile", Build({"--sign-pkcs12", "[in/cert.p12]", "--sign-pass-file", kFifo}),
       kFifo + ": not a regular file (a FIFO)", nullptr},
      {"FifoAsCreatesModified",
       {"create", "[in/game.dat]", kFifo, "-o", "[out/fix.ips]"},
       kFifo + ": not a regular file (a FIFO)",
       nullptr},
      {"FifoToInfo", {"info", kFifo}, kFifo + ": not a regular file (a FIFO)", nullptr},
      {"SocketAsCertificate", Build({"--sign-pkcs12", "[special/socket]"}),
       "[special/socket]: not a regular file (a socket)", nullptr},
      {"SocketToExtract",
       {"extract", "[special/socket]", "-o", "[out/fix.ips]"},
       "[special/socket]: not a regular file (a socket)",
       nullptr},
#else
      {"ConsoleAsDescription", Build({"--description", "CON"}),
       "CON: not a regular file (a character device)", nullptr},
      {"DeviceNameWithAnExtension",
       {"info", "[in/nul.ips]"},
       "[in/nul.ips]: not a regular file (a character device)",
       nullptr},
      {"PipeToInfo", {"info", "{pipe}"}, "{pipe}: not a regular file (a pipe)", nullptr},
#endif
      // Inputs too long for what the program can use, refused before they are read.
      {"DescriptionPastTheBlocksLimit", Build({"--description", "[in/long.txt]"}),
       "[in/long.txt]: is 16777217 bytes long; a patch executable carries at most 16777216 bytes "
       "of description",
       [](const Files& f) { f.Zeros("long.txt", 16777217); }},
      {"StubPastAnyBuildsSize",
       {"build", "[in/game.iso]", kPatch, "-o", "[out/fix.exe]"},
       "[in/game.iso]: is 16777217 bytes long; no build of the program is that long (mkpatch "
       "takes one of up to 16777216 bytes); is it the original? name that with --original",
       [](const Files& f) { f.Zeros("game.iso", 16777217); }},
      // A description is a text.
      {"ProgramAsDescription", Build({"--description", "[in/fix.exe]"}),
       "[in/fix.exe]: not a text file: it starts like a Windows program; is it the original?",
       nullptr},
      {"ZipAsDescription", Build({"--description", "[in/notes.zip]"}),
       "[in/notes.zip]: not a text file: it starts like a ZIP archive; is it the original?",
       [](const Files& f) { f.Input("notes.zip", std::string("PK\3\4\x14\0\0\0", 8) + "n.txt"); }},
      {"GzipAsDescription", Build({"--description", "[in/notes.gz]"}),
       "[in/notes.gz]: not a text file: it starts like a gzip file; is it the original?",
       [](const Files& f) { f.Input("notes.gz", std::string("\x1F\x8B\x08\0\0\0\0\0", 8)); }},
      {"PngAsDescription", Build({"--description", "[in/shot.png]"}),
       "[in/shot.png]: not a text file: it starts like a PNG image",
       [](const Files& f) {
         // 16 bytes: the 8 of the PNG signature, 4 of chunk length and the 4 letters of the
         // chunk's name.
         f.Input("shot.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16));
       }},
      {"BmpAsDescription", Build({"--description", "[in/shot.bmp]"}),
       "[in/shot.bmp]: not a text file: it starts like a BMP image",
       [](const Files& f) { f.Input("shot.bmp", std::string("BM\x46\0\0\0\0\0\0\0\x36\0", 12)); }},
      {"NulByteInTheDescription", Build({"--description", "[in/notes.txt]"}),
       "[in/notes.txt]: not a text file: it holds a NUL byte at byte 5 (0x5); is it the "
       "original?",
       [](const Files& f) { f.Input("notes.txt", std::string("Notes\0more", 10)); }},
      {"Utf16WithoutByteOrderMark", Build({"--description", "[in/notes.txt]"}),
       "[in/notes.txt]: not a text file: it holds NUL bytes, as UTF-16 without a byte order mark "
       "does; save it as UTF-8, or as UTF-16 with a byte order mark",
       [](const Files& f) { f.Input("notes.txt", std::string("H\0i\0!\0", 6)); }},
      {"NulCharacterInUtf16", Build({"--description", "[in/notes.txt]"}),
       "[in/notes.txt]: not a text file: it holds a NUL character at byte 4 (0x4), where the "
       "window would end the text",
       [](const Files& f) { f.Input("notes.txt", std::string("\xFF\xFEH\0\0\0i\0", 8)); }},
      // Outputs that no file can be made under.
      {"OutputIsAFolder",
       {"build", kStub, kPatch, "-o", "[out]"},
       "[out]: is a folder; give the file's name, e.g. [out/fix.exe]",
       nullptr},
      {"OutputEndsInASeparator",
       {"create", "[in/game.dat]", "[in/game-fixed.dat]", "-o", "[out/]"},
       "[out/]: is a folder; give the file's name, e.g. [out/game-fixed.ips]",
       nullptr},
      {"NewFolderEndsInASeparator",
       {"extract", "[in/fix.exe]", "-o", "[new/]"},
       "[new/]: ends in a {slash}, so it names a folder; give the file's name, e.g. [new/fix.ips]",
       nullptr},
      {"OutputInAFolderThatDoesNotExist",
       {"build", kStub, kPatch, "-o", "[nodir/fix.exe]"},
       "[nodir/fix.exe]: the folder [nodir] does not exist",
       nullptr},
      {"OutputInAFile",
       {"create", "[in/game.dat]", "[in/game-fixed.dat]", "-o", "[in/game.dat/fix.ips]"},
       "[in/game.dat/fix.ips]: [in/game.dat] is a file, not a folder",
       nullptr},
      {"OutputIsTheCurrentFolder",
       {"create", "[in/game.dat]", "[in/game-fixed.dat]", "-o", "."},
       ".: is the current folder; give the file's name, e.g. .{sep}game-fixed.ips",
       nullptr},
      {"OutputIsTheFolderAbove",
       {"extract", "[in/fix.exe]", "-o", ".."},
       "..: is the folder above the current one; give the file's name, e.g. ..{sep}fix.ips",
       nullptr},
      {"OutputEndsInDotDot",
       {"extract", "[in/fix.exe]", "-o", "[out]/.."},
       "[out]/..: is a folder; give the file's name, e.g. [out]/../fix.ips",
       nullptr},
      {"OutputIsADevice",
       {"create", "[in/game.dat]", "[in/game-fixed.dat]", "-o", kDevice},
       kDevice + ": not a regular file (a character device); give the output another name",
       nullptr},
#ifndef _WIN32
      {"OutputIsAFifo",
       {"extract", "[in/fix.exe]", "-o", kFifo},
       kFifo + ": not a regular file (a FIFO); give the output another name",
       nullptr},
#endif
      {"DescriptionFileIsAFolder",
       {"build", kStub, kPatch, "-o", "[special/folder.exe]", "--description", "[in/notes.txt]"},
       "[special/folder.txt]: is a folder, which the description of [special/folder.exe] would "
       "replace; give the output another name",
       [](const Files& f) { MakeFolder(f.Path("special/folder.txt")); }},
      // No temporary file is named: the temporary folder is.
      {"NoTemporaryFolder",
       {"info", "[in/fix.ips]"},
       "cannot make a scratch copy in the temporary folder [tmp/gone/]: ",
       nullptr},
      // What extract refuses.
      {"ExtractFromAnIpsFile",
       {"extract", "[in/fix.ips]", "-o", "[out/fix.ips]"},
       "[in/fix.ips]: not a patch executable but an IPS patch already",
       nullptr},
      {"ExtractFromTheProgram",
       {"extract", "[in/tesselk.exe]", "-o", "[out/fix.ips]"},
       "[in/tesselk.exe]: a Windows executable without a payload: the program finds no marker "
       "(00 00 00 00 \"PATCH\") in it",
       nullptr},
      {"ExtractFromAText",
       {"extract", "[in/notes.txt]", "-o", "[out/fix.ips]"},
       "[in/notes.txt]: not a patch executable: no \"MZ\" at byte 0 (it starts with D0 9F D0 B5 D1 "
       "80 D0 B5)",
       nullptr},
      {"ExtractFromAZip",
       {"extract", "[in/fix.zip]", "-o", "[out/fix.ips]"},
       "[in/fix.zip]: not a patch executable but a ZIP archive; unpack it first",
       [](const Files& f) { f.Input("fix.zip", std::string("PK\3\4\x14\0\0\0", 8) + "fix.exe"); }},
      {"ExtractAPayloadCutShort",
       {"extract", "[in/cut.exe]", "-o", "[out/fix.ips]"},
       "[in/cut.exe]: record 1 at byte 5 (0x5) is cut short: its 2 data bytes would end at byte 12 "
       "(0xC), the file ends at byte 11 (0xB)",
       [](const Files& f) { f.Input("cut.exe", MakeStub() + kIps.substr(0, 11)); }},
      {"ExtractOverItself",
       {"extract", "[in/fix.exe]", "-o", "[in/fix.exe]"},
       "[in/fix.exe]: is [in/fix.exe] itself; give the patch another name",
       nullptr},
  };
#ifndef _WIN32
  // 2147483648 is 2^31, one more than a signed 32-bit number holds. The shift is done in uint64_t
  // because the result does not fit an int. The file gets its length from resize_file, and Picture
  // records it by that length.
  cases.push_back(
      {"IpsPastTwoGiB",
       {"build", kStub, "[in/huge.ips]", "-o", "[out/fix.exe]"},
       "[in/huge.ips]: is 2147483648 bytes long; the program reads no file beyond 2 GiB",
       [](const Files& f) { f.Zeros("huge.ips", uint64_t{1} << 31); }});
#endif
  return cases;
}

class FileRefusal : public testing::TestWithParam<RefusalCase> {};

// Order matters here: make the files, let Prepare add its own, take the picture, run, then compare
// with a second picture. Arguments and Err go through the same Expand, so both name the same
// paths.
TEST_P(FileRefusal, NamesTheFileAndWhatIsWrongAndLeavesEverythingAsItWas) {
  const RefusalCase& c = GetParam();
  const Files files;
  // Calling an empty std::function throws, hence the test for null.
  if (c.Prepare) c.Prepare(files);
  const std::map<std::string, std::string> before = files.Picture();
  std::vector<std::string> arguments;
  for (const std::string& a : c.Arguments) arguments.push_back(files.Expand(a));
  // Declared outside the block so that the result outlives the changed environment.
  ToolRun run;
  {
    // tmp/gone is never made, so this row points the tool at a temporary folder that is missing.
    // The block ends right after the run, which puts the variables back before anything is
    // checked.
    const TemporaryFolderSet temporary(
        files.Path(std::string(c.Name) == "NoTemporaryFolder" ? "tmp/gone" : "tmp"));
    run = RunBounded(files, arguments);
  }
  EXPECT_EQ(run.Status, 1);
  const std::string expected = "mkpatch: error: " + files.Expand(c.Err);
  if (std::string(c.Name) == "NoTemporaryFolder") {
    // rfind with position 0 can match at the start alone, so this asks whether the message begins
    // with the expected text.
    EXPECT_EQ(run.Err.rfind(expected, 0), 0u) << run.Err;  // then the platform's reason
  } else {
    EXPECT_EQ(run.Err, expected + "\n");
  }
  // A refused command prints nothing on the standard output, not even part of a summary.
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(files.Picture() == before) << "a file was changed, made or left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, FileRefusal, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// Nothing of ours is left in the temporary folder by any command, done,
// refused or failed: no scratch copy, no working copy of a patch executable
// (tesselk-<number>), no journal. Each row runs with a temporary folder of
// its own, empty before.
struct TemporaryCase {
  const char* Name;
  std::vector<std::string> Arguments;  // expanded as Files::Expand does
  int Status;
  std::function<void(const Files&)> Prepare;
};

// in/made.exe, made by make from game.dat and game-fixed.dat (and a second
// pair when asked), and in/copy.dat, a copy of game.dat.
void MadeExecutable(const Files& f, bool twoPairs = false) {
  f.Input("v2.dat", std::string(80, 'v'));
  f.Input("v2-fixed.dat", std::string(70, 'v') + "ZZ");
  std::vector<std::string> arguments = {"make", f.Path("in/game.dat"), f.Path("in/game-fixed.dat")};
  if (twoPairs) arguments.insert(arguments.end(), {f.Path("in/v2.dat"), f.Path("in/v2-fixed.dat")});
  arguments.insert(arguments.end(),
                   {"-o", f.Path("in/made.exe"), "--stub", f.Path("in/tesselk.exe")});
  const ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.Status, 0) << run.Err;
  f.Input("copy.dat", std::string(64, 'g'));
}

std::vector<TemporaryCase> TemporaryCases() {
  const auto made = [](const Files& f) { MadeExecutable(f); };
  const auto twoPairs = [](const Files& f) { MadeExecutable(f, true); };
  return {
      {"CreateDone",
       {"create", "[in/game.dat]", "[in/game-fixed.dat]", "-o", "[out/fix.ips]"},
       0,
       nullptr},
      {"BuildDone", Build({}), 0, nullptr},
      {"BuildWithOriginalDone",
       Build({"--original", "[in/game.dat]", "--modified", "[in/game-fixed.dat]"}), 0, nullptr},
      {"BuildRefusedForAnotherModified",
       Build({"--original", "[in/game.dat]", "--modified", "[in/notes.txt]"}), 1, nullptr},
      {"MakeDone",
       {"make", "[in/game.dat]", "[in/game-fixed.dat]", "-o", "[out/fix.exe]", "--stub", kStub},
       0,
       nullptr},
      {"MakeTwoPairsDone",
       {"make", "[in/game.dat]", "[in/game-fixed.dat]", "[in/v2.dat]", "[in/v2-fixed.dat]", "-o",
        "[out/fix.exe]", "--stub", kStub},
       0,
       made},
      {"MakeRefusedForOneOriginalTwice",
       {"make", "[in/game.dat]", "[in/game-fixed.dat]", "[in/game.dat]", "[in/v2-fixed.dat]", "-o",
        "[out/fix.exe]", "--stub", kStub},
       1,
       made},
      {"ApplyDone", {"apply", "[in/made.exe]", "[in/copy.dat]"}, 0, made},
      {"ApplyWithABackupDone", {"apply", "--backup", "[in/made.exe]", "[in/copy.dat]"}, 0, made},
      {"ApplyToTheSecondPairDone", {"apply", "[in/made.exe]", "[in/v2.dat]"}, 0, twoPairs},
      {"ApplyRefusedForAnotherFile", {"apply", "[in/made.exe]", "[in/notes.txt]"}, 1, made},
      {"ApplyRefusedForAPatchedFileAnsweredNo",
       {"apply", "[in/made.exe]", "[in/game-fixed.dat]"},
       1,
       made},
      {"ApplyTheWayBackAnsweredYes",
       {"apply", "--yes", "[in/made.exe]", "[in/game-fixed.dat]"},
       0,
       made},
      {"ApplyAnIpsFileDone", {"apply", kPatch, "[in/copy.dat]"}, 0, made},
      {"ApplyFailedOnAPayloadCutShort",
       {"apply", "[in/cut.ips]", "[in/copy.dat]"},
       1,
       [](const Files& f) {
         MadeExecutable(f);
         f.Input("cut.ips", kIps.substr(0, 11));
       }},
      {"ApplyRefusedForTheProgramWithoutAPayload", {"apply", kStub, "[in/copy.dat]"}, 1, made},
      {"InfoOfAPatchExecutable", {"info", "[in/made.exe]"}, 0, made},
      {"InfoOfAnIpsFile", {"info", "--records", kPatch}, 0, nullptr},
      {"InfoRefusedForAText", {"info", "[in/notes.txt]"}, 1, nullptr},
      {"ExtractDone", {"extract", "[in/made.exe]", "-o", "[out/fix.ips]"}, 0, made},
      {"ExtractTheSecondPairDone",
       {"extract", "--pair", "2", "[in/made.exe]", "-o", "[out/fix.ips]"},
       0,
       twoPairs},
      {"ExtractRefusedForAnIpsFile", {"extract", kPatch, "-o", "[out/fix.ips]"}, 1, nullptr},
  };
}

class TemporaryFolder : public testing::TestWithParam<TemporaryCase> {};

TEST_P(TemporaryFolder, IsLeftAsItWasWhateverTheCommandEndsIn) {
  const TemporaryCase& c = GetParam();
  const Files files;
  if (c.Prepare) c.Prepare(files);
  ASSERT_EQ(FolderEntries(files.Path("tmp")), std::vector<std::string>{});
  std::vector<std::string> arguments;
  for (const std::string& a : c.Arguments) arguments.push_back(files.Expand(a));
  ToolRun run;
  {
    const TemporaryFolderSet temporary(files.Path("tmp"));
    run = RunBounded(files, arguments);
  }
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  EXPECT_EQ(FolderEntries(files.Path("tmp")), std::vector<std::string>{});
  for (const std::string& name : FolderEntries(files.Path("out"))) {
    EXPECT_EQ(name.find(".mkpatch-"), std::string::npos) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TemporaryFolder, testing::ValuesIn(TemporaryCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// make checks what it made without writing anything, in the temporary folder
// or elsewhere, and apply reads the patch executable where it lies: neither
// needs a temporary folder at all.
TEST(TemporaryFolderGone, MakeAndApplyNeedNone) {
  const Files files;
  MadeExecutable(files);
  const TemporaryFolderSet temporary(files.Path("tmp/gone"));
  const ToolRun made =
      RunTool({"make", files.Path("in/game.dat"), files.Path("in/game-fixed.dat"), "-o",
               files.Path("out/fix.exe"), "--stub", files.Path("in/tesselk.exe")});
  EXPECT_EQ(made.Status, 0) << made.Err;
  const ToolRun applied = RunTool({"apply", files.Path("out/fix.exe"), files.Path("in/copy.dat")});
  EXPECT_EQ(applied.Status, 0) << applied.Err;
  EXPECT_EQ(ReadText(files.Path("in/copy.dat")), ReadText(files.Path("in/game-fixed.dat")));
}

void PrintTo(const TemporaryCase& c, std::ostream* out) {
  *out << c.Name;
}

#ifndef _WIN32
// The same when the command is interrupted part-way (SIGINT or SIGTERM):
// each row runs the command in a child of its own with the tool's handlers,
// stops it as soon as it stands where the row looks, and signals it there.
// What the apply leaves beside the file (its journal) is for the next
// choice of the file, not ours to remove; the temporary folder stays empty.
struct InterruptCase {
  const char* Name;
  std::vector<std::string> Arguments;  // expanded as Files::Expand does
  std::vector<std::string> Stands;     // names that show the command part-way
};

std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(seed >> 24);
  }
  return bytes;
}

bool AnyOf(const Files& files, const std::vector<std::string>& stands) {
  for (const std::string& stand : stands) {
    const size_t star = stand.find('*');
    const std::string folder = stand.substr(0, stand.rfind('/', star));
    const std::string lead = stand.substr(folder.size() + 1, star - folder.size() - 1);
    for (const std::string& name : FolderEntries(files.Path(folder))) {
      if (name.rfind(lead, 0) == 0) return true;
    }
  }
  return false;
}

void PrintTo(const InterruptCase& c, std::ostream* out) {
  *out << c.Name;
}

class InterruptedCommand : public testing::TestWithParam<InterruptCase> {};

// The rows' large inputs, made once: an original and its modified file,
// the patch executable that make makes of them and the IPS patch.
const std::map<std::string, std::string>& LargeInputs() {
  static const std::map<std::string, std::string> inputs = [] {
    const TestFolder folder;
    const std::string original = folder.Write("big.dat", Noise(4u << 20, 1));
    const std::string modified = folder.Write("big-fixed.dat", Noise(4u << 20, 2));
    const ToolRun made = RunTool({"make", original, modified, "-o", folder.Path("big.exe"),
                                  "--stub", folder.Write("tesselk.exe", MakeStub())});
    EXPECT_EQ(made.Status, 0) << made.Err;
    const ToolRun created = RunTool({"create", original, modified, "-o", folder.Path("big.ips")});
    EXPECT_EQ(created.Status, 0) << created.Err;
    std::map<std::string, std::string> read;
    for (const char* name : {"big.dat", "big-fixed.dat", "big.exe", "big.ips"}) {
      read[name] = ReadText(folder.Path(name));
    }
    return read;
  }();
  return inputs;
}

TEST_P(InterruptedCommand, LeavesNothingInTheTemporaryFolder) {
  const InterruptCase& c = GetParam();
  const Files files;
  for (const auto& [name, bytes] : LargeInputs()) files.Input(name, bytes);
  std::vector<std::string> arguments;
  for (const std::string& a : c.Arguments) arguments.push_back(files.Expand(a));
  for (const int signal : {SIGINT, SIGTERM}) {
    bool caught = false;
    int status = -1;
    for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
      files.Input("copy.dat", ReadText(files.Path("in/big.dat")));
      RemoveIfPresent(files.Path("in/copy.dat_journal"));
      const pid_t child = fork();
      if (child == 0) {
        setenv("TMPDIR", files.Path("tmp").c_str(), 1);
        mkpatch::RemoveTemporariesOnInterrupt();
        _exit(RunTool(arguments).Status);
      }
      const auto start = std::chrono::steady_clock::now();
      while (!AnyOf(files, c.Stands) && waitpid(child, &status, WNOHANG) == 0 &&
             std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      }
      kill(child, SIGSTOP);
      caught = AnyOf(files, c.Stands) && waitpid(child, &status, WNOHANG) == 0;
      if (caught) kill(child, signal);
      kill(child, SIGCONT);
      waitpid(child, &status, 0);
      for (const std::string& name : FolderEntries(files.Path("out"))) {
        RemoveIfPresent(files.Path("out/" + name));
      }
      if (caught) {
        EXPECT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
      }
      EXPECT_EQ(FolderEntries(files.Path("tmp")), std::vector<std::string>{}) << signal;
    }
    EXPECT_TRUE(caught) << "never stood where the row looks, signal " << signal;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptedCommand,
    testing::ValuesIn(std::vector<InterruptCase>{
        {"Create",
         {"create", "[in/big.dat]", "[in/big-fixed.dat]", "-o", "[out/fix.ips]"},
         {"out/fix.ips.mkpatch-*"}},
        {"BuildWithOriginal",
         {"build", kStub, "[in/big.ips]", "-o", "[out/fix.exe]", "--original", "[in/big.dat]"},
         {"out/fix.exe.mkpatch-*"}},
        {"Make",
         {"make", "[in/big.dat]", "[in/big-fixed.dat]", "-o", "[out/fix.exe]", "--stub", kStub},
         {"out/fix.exe.mkpatch-*"}},
        {"Apply", {"apply", "[in/big.exe]", "[in/copy.dat]"}, {"in/copy.dat_journal*"}},
        {"ApplyAnIpsFile", {"apply", "[in/big.ips]", "[in/copy.dat]"}, {"in/copy.dat_journal*"}},
        {"Info", {"info", "[in/big.exe]"}, {"tmp/mkpatch-*"}},
        {"Extract", {"extract", "[in/big.exe]", "-o", "[out/fix.ips]"}, {"out/fix.ips.mkpatch-*"}},
    }),
    [](const auto& info) { return std::string(info.param.Name); });
#endif

// What is no refusal: a link to a regular file is one.
#ifndef _WIN32
TEST(FileInputs, TakesALinkToARegularFile) {
  const Files files;
  std::filesystem::create_symlink(files.Path("in/fix.ips"), files.Path("in/link.ips"));
  const ToolRun run = RunTool({"build", files.Path("in/tesselk.exe"), files.Path("in/link.ips"),
                               "-o", files.Path("out/fix.exe")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadText(files.Path("out/fix.exe")), MakeStub() + kIps);
}
#endif

// A file that grows while it is read is read no further than its length
// when it was opened.
TEST(FileInputs, StopsReadingAFileThatGrows) {
  // Uses InputFile directly instead of running the tool, because the file has to grow between its
  // opening and the first read.
  const Files files;
  const std::string name = files.Path("in/growing.log");
  WriteFile(name, std::string(100, 'a'));
  // Opened while the file is 100 bytes long; the second WriteFile then makes it 200.
  mkpatch::InputFile input(name);
  WriteFile(name, std::string(200, 'b'));
  // Larger than both lengths, so a single Read could fetch all 200 bytes: what stops it has to be
  // the length noted at opening, not the size of the block.
  char block[4096];
  try {
    // Some reads may succeed first. The loop must be left by the Refusal; a Read that returns 0
    // means that the growth went unnoticed.
    while (input.Read(block, sizeof block) > 0) {
    }
    ADD_FAILURE() << "read on past the length it had";
  } catch (const mkpatch::Refusal& refusal) {
    EXPECT_EQ(refusal.Text, name +
                                ": grew while it was read (it was 100 bytes long); try again "
                                "when nothing writes to it");
  }
}

#ifndef _WIN32
// A write that fails names the output, not the temporary file beside it.
TEST(FileOutputs, AFailedWriteNamesTheOutput) {
  const Files files;
  // Gives the output an older content that can be recognized, so that a partial or emptied file
  // would show.
  files.Input("fix.ips", "older");
  std::string modified(64 * 1024, 'x');
  // Breaks up the run of 'x'. 64 KiB of one byte would fit into a few bytes of run records, and
  // the patch might then stay below the limit of 4096 bytes and be written without an error.
  for (size_t i = 0; i < modified.size(); i += 7) modified[i] = static_cast<char>(i);
  files.Input("a", std::string(64 * 1024, 'y'));
  files.Input("b", modified);
  // Writes past 4 KiB fail with EFBIG rather than raising SIGXFSZ.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  // Keeps the old limit to put back after the run.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // The copy keeps the hard limit and lowers the soft one alone, as a process without privileges
  // could not raise a lowered hard limit again.
  rlimit small = saved;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit holds for the whole process, so the inputs are written before it is set and it is
  // lifted before the checks, which may have output of their own to write. The signal's handling
  // is put back last: while the limit stands, SIGXFSZ has to be ignored.
  const ToolRun run =
      RunTool({"create", files.Path("in/a"), files.Path("in/b"), "-o", files.Path("in/fix.ips")});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(run.Status, 1);
  // "File too large" is the system's text for EFBIG.
  EXPECT_EQ(run.Err, "mkpatch: error: " + files.Path("in/fix.ips") +
                         ": cannot write it: File too large; " + files.Path("in/fix.ips") +
                         " is unchanged\n");
  EXPECT_EQ(ReadText(files.Path("in/fix.ips")), "older");
  // The eight inputs of the Files constructor plus "a" and "b"; fix.ips was replaced, not added.
  EXPECT_EQ(FolderEntries(files.Path("in")).size(), 10u) << "no temporary file left";
}
#endif

}  // namespace
