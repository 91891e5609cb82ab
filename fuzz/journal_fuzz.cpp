// A journal found beside the chosen file: RecoverFile, alone or from the
// choice that runs it. Input: a flags byte, the file (two bytes of length,
// big-endian, then its bytes), and the journal's bytes up to the end.
// Against journal_model, written from docs/rollback-journal.md: a complete
// journal is played back (the file then holds the journal's ranges at their
// positions and has its stated length, nothing else written), anything else
// is removed and the file left as it was; the half-made backup goes, and
// nothing else in the sandbox changes.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/exception.h"
#include "base/text.h"
#include "base/texts.h"
#include "block_model.h"
#include "host/host.h"
#include "ips_model.h"
#include "journal_model.h"
#include "patch/check_block.h"
#include "patch/journal.h"
#include "patch/operations.h"
#include "patch/working_copy.h"
#include "payload_bytes.h"
#include "sandbox.h"
#include "scripted_window.h"

namespace {

enum Flags : uint8_t {
  kSeal = 1,           // the last four bytes made the CRC-32 of those before
  kThroughChoice = 2,  // "Выбрать файл" rather than RecoverFile alone
  kWithBlock = 4,      // the patch carries a block without fingerprints
  kReadOnly = 8,       // the journal is marked read-only
  kCopyLeft = 16,      // a half-made backup stands beside
  kNoJournal = 32,
  kNoFile = 64,  // the journal stands beside no file (RecoverFile alone)
  // The journal itself chosen as the file: refused when it is one (its
  // name and its magic), and left for its own file.
  kChooseJournal = 128,
};

// A playback the sandbox can hold; longer stated lengths are left out.
constexpr uint64_t kModelLimit = 16 * 1024 * 1024;

const std::string kExeName = "fix.exe";

Sandbox& Folder() {
  static Sandbox sandbox("journal");
  return sandbox;
}

std::string& HomeDirectory() {
  static std::string home;
  return home;
}

// "PATCH" and "EOF", then a block with only a description when asked for.
Bytes Executable(bool withBlock) {
  Bytes exe = StubImage(64);
  const Bytes payload = Payload({});
  exe.insert(exe.end(), payload.begin(), payload.end());
  if (withBlock) {
    CheckBlock block;
    block.Description = "notes";
    const std::vector<uint8_t> bytes = EncodeCheckBlock(block);
    exe.insert(exe.end(), bytes.begin(), bytes.end());
  }
  return exe;
}

void MakeSandbox(uint8_t flags, const Bytes& file, const Bytes& journal) {
  Sandbox& sandbox = Folder();
  sandbox.Clear();
  for (const char* folder : {"exe", "tmp", "start", "orig"}) sandbox.MakeFolder(folder);
  sandbox.Write("exe/" + kExeName, Executable((flags & kWithBlock) != 0));
  if ((flags & kNoFile) == 0) sandbox.Write("orig/game.dat", file);
  sandbox.Write("orig/notes.txt", {'k', 'e', 'e', 'p'});
  if ((flags & kNoJournal) == 0) {
    sandbox.Write("orig/game.dat_journal", journal);
    if ((flags & kReadOnly) != 0) chmod(sandbox.Path("orig/game.dat_journal").c_str(), 0444);
  }
  if ((flags & kCopyLeft) != 0) sandbox.Write("orig/game.dat_backup~", {'h', 'a', 'l', 'f'});
}

int ChooseJournal(uint8_t flags, const Bytes& file, const Bytes& journal) {
  Sandbox& sandbox = Folder();
  // Chosen as a file, a read-only one would ask first: fuzz_block's road.
  flags &= static_cast<uint8_t>(~(kNoJournal | kReadOnly));
  MakeSandbox(flags, file, journal);
  const Picture expected = sandbox.Take();
  ScriptedWindow window;
  window.WillAnswer(sandbox.Path("orig/game.dat_journal"));
  ForgetChoice();
  try {
    ChooseAndList(window);
  } catch (const Exception& e) {
    Fail("choosing a journal raised an error");
  }
  const bool ours =
      journal.size() >= 8 && std::equal(journal.begin(), journal.begin() + 8, "TSLKJRNL");
  std::vector<std::string> log = {window.Log().empty() ? "" : window.Log()[0]};
  if (ours) {
    log.push_back("notice " + std::string(kChooseOriginalNotice));
    log.push_back("button off");
    log.push_back("status " + std::string(kWaitingStatus));
  } else {
    log.push_back("button on");
    log.push_back("status " + std::string(kFileChosenStatus));
  }
  if (window.Log() != log) {
    std::string shown;
    for (const std::string& line : window.Log()) shown += "\n  " + line;
    Fail("what choosing the journal showed:" + shown);
  }
  Check(FileChosen != ours, "FileChosen after choosing the journal");
  CheckSamePicture(expected, sandbox.Take());
  ChangeDirectory(HomeDirectory());
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sandbox& sandbox = Folder();
  HomeDirectory() = CurrentDirectory();
  setenv("TMPDIR", sandbox.Path("tmp").c_str(), 1);
  SetPatchExecutablePath(sandbox.Path("exe/" + kExeName));
  StartDirectory = sandbox.Path("start");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  uint8_t flags = data[0];
  if ((flags & kThroughChoice) != 0) flags &= static_cast<uint8_t>(~kNoFile);
  if ((flags & kThroughChoice) == 0) flags &= static_cast<uint8_t>(~kChooseJournal);
  const size_t length = std::min<size_t>((size_t{data[1]} << 8) | data[2], size - 3);
  const Bytes file(data + 3, data + 3 + length);
  Bytes journal(data + 3 + length, data + size);
  if ((flags & kSeal) != 0 && journal.size() >= 4) {
    const uint32_t crc = model::Crc(journal.data(), journal.size() - 4);
    for (int i = 0; i < 4; ++i)
      journal[journal.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  const bool present = (flags & kNoJournal) == 0;
  const std::optional<model::Journal> complete =
      present ? model::ReadJournal(journal) : std::nullopt;
  if (complete && complete->length > kModelLimit) return 0;

  if ((flags & kChooseJournal) != 0) {
    return ChooseJournal(flags, file, journal);
  }
  Sandbox& sandbox = Folder();
  MakeSandbox(flags, file, journal);
  const std::string path = sandbox.Path("orig/game.dat");
  Picture expected = sandbox.Take();
  expected.erase("orig/game.dat_backup~");

  expected.erase("orig/game.dat_journal");
  if (complete && (flags & kNoFile) == 0) {
    expected["orig/game.dat"] = model::PlayedBack(*complete, file);
  }
  ScriptedWindow window;
  std::optional<Recovery> recovery;
  std::optional<int32_t> error;
  try {
    if ((flags & kThroughChoice) != 0) {
      window.WillAnswer(path);
      ForgetChoice();
      ChooseAndList(window);
    } else {
      recovery = RecoverFile(path, nullptr);
    }
  } catch (const Exception& e) {
    error = e.Code;
  }
  if ((flags & kNoFile) != 0 && complete) {
    // Nothing to play back into: the journal stays for its file.
    Check(error == kIoFileNotFound, "a journal beside no file: not the missing file's error");
    expected["orig/game.dat_journal"] = journal;
  } else {
    Check(!error.has_value(), "the recovery raised an error");
  }
  if (recovery) {
    const Recovery want = !present   ? Recovery::None
                          : complete ? Recovery::Restored
                                     : Recovery::Discarded;
    Check(error.has_value() || *recovery == want, "RecoverFile's outcome");
  }
  if ((flags & kThroughChoice) != 0) {
    std::vector<std::string> log = {window.Log().empty() ? "" : window.Log()[0]};
    if (complete) {
      log.push_back("notice " + Joined({kRecoveredBefore, "game.dat", kRecoveredAfter}));
    }
    log.push_back("button on");
    log.push_back("status " + std::string(kFileChosenStatus));
    Check(window.Log() == log, "what the choice showed");
    Check(FileChosen, "FileChosen after the choice");
  }
  CheckSamePicture(expected, sandbox.Take());
  ChangeDirectory(HomeDirectory());
  return 0;
}
