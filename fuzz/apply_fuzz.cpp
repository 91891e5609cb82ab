// "Выбрать файл" and then "Патчить!" on real files, with any payload and any
// original. Input: a flags byte, the original's length (two bytes,
// big-endian), the original, and the payload up to the end.
// After every input the sandbox must hold exactly what the model says: the
// original with the records written in order into a growing array (or
// untouched when the payload is cut short), the backup asked for, the patch
// executable unchanged, the working copy only while an apply has not
// completed, and nothing else anywhere.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/texts.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "ips_model.h"
#include "patch/block_mark.h"
#include "patch/check_block.h"
#include "patch/operations.h"
#include "patch/payload_locator.h"
#include "patch/working_copy.h"
#include "payload_bytes.h"
#include "sandbox.h"
#include "scripted_window.h"

namespace {

enum Flags : uint8_t {
  kTickBackup = 1,
  kOlderBackup = 2,  // game.dat_backup is there already
  kLargeImage = 4,   // the marker straddles the scan's first block
  // Before the two clicks: "Патчить!" with no file chosen, then a cancelled
  // dialog, then a whole listing; none of them may change what follows.
  kApplyFirst = 8,
  kCancelFirst = 16,
  kListTwice = 32,
};

const std::string kExeName = "fix.exe";
const std::string kDialog =
    "dialog " + std::string(kOpenDialogFilter) + " " + std::string(kOpenDialogTitle);
const Bytes kSentinel = {'k', 'e', 'e', 'p', 0, 0xFF};
const Bytes kOlderBackupBytes = {'o', 'l', 'd', 'e', 'r'};

Sandbox& Folder() {
  static Sandbox sandbox("apply");
  return sandbox;
}

std::string& HomeDirectory() {
  static std::string home;
  return home;
}

// The session of a program started in the sandbox: nothing chosen yet.
Session NewSession() {
  Session session;
  session.StartDirectory = Folder().Path("start");
  return session;
}

struct Input {
  uint8_t flags = 0;
  Bytes original;
  Bytes payload;
};

Input Split(const uint8_t* data, size_t size) {
  Input input;
  if (size < 3) return input;
  input.flags = data[0];
  const size_t length = std::min<size_t>((size_t{data[1]} << 8) | data[2], size - 3);
  input.original.assign(data + 3, data + 3 + length);
  input.payload.assign(data + 3 + length, data + size);
  return input;
}

std::string Notice(std::string_view text) {
  return "notice " + std::string(text);
}

std::string Status(std::string_view text) {
  return "status " + std::string(text);
}

void CheckTable(RecordTable& table, const std::vector<model::Record>& records) {
  Check(table.RowCount() == records.size(), "one row per record");
  for (size_t row = 0; row < records.size(); ++row) {
    const model::Record& record = records[row];
    Check(table.Cell(kNumberColumn, row) == std::to_string(row + 1), "Number cell");
    Check(table.Cell(kStartColumn, row) == model::Hex(record.offset), "Start cell");
    const std::string end =
        record.bytes.empty()
            ? std::string()
            : model::Hex(record.offset + static_cast<uint32_t>(record.bytes.size()) - 1);
    Check(table.Cell(kEndColumn, row) == end, "End cell");
    Check(table.Cell(kActionColumn, row) == std::string_view(kExecuteAction), "Action cell");
  }
}

std::optional<int32_t> Raised(void (*operation)(PatchWindow&, Session&), PatchWindow& window,
                              Session& session) {
  try {
    operation(window, session);
  } catch (const Exception& e) {
    Check(e.Kind == ExceptionKind::IoFailure, "an error that is not an I/O failure");
    Check(e.Message == IoErrorText(e.Code), "the error's text");
    return e.Code;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sandbox& sandbox = Folder();
  HomeDirectory() = CurrentDirectory();
  setenv("TMPDIR", sandbox.Path("tmp").c_str(), 1);
  SetPatchExecutablePath(sandbox.Path("exe/" + kExeName));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Input input = Split(data, size);
  Sandbox& sandbox = Folder();
  sandbox.Clear();
  for (const char* folder : {"exe", "tmp", "start", "orig"}) sandbox.MakeFolder(folder);
  const Bytes image = StubImage((input.flags & kLargeImage) != 0 ? kScanBlockSize - 3 : 64);
  Bytes exe = image;
  exe.insert(exe.end(), input.payload.begin(), input.payload.end());
  sandbox.Write("exe/" + kExeName, exe);
  sandbox.Write("orig/game.dat", input.original);
  sandbox.Write("orig/notes.txt", kSentinel);
  if ((input.flags & kOlderBackup) != 0) sandbox.Write("orig/game.dat_backup", kOlderBackupBytes);
  Picture expected = sandbox.Take();

  ScriptedWindow window;
  window.CheckBackup((input.flags & kTickBackup) != 0);
  Session session = NewSession();
  std::vector<std::string> log;
  if ((input.flags & kApplyFirst) != 0) {
    Check(!Raised(ApplyPatch, window, session).has_value(),
          "applying with no file chosen raised an error");
    log.push_back(Notice(kChooseOriginalNotice));
  }
  if ((input.flags & kCancelFirst) != 0) {
    window.WillAnswer(std::nullopt);
    Check(!Raised(ChooseAndList, window, session).has_value(),
          "a cancelled dialog raised an error");
    log.push_back(kDialog);
    log.push_back(Notice(kChooseOriginalNotice));
    Check(!session.FileChosen(), "FileChosen after a cancelled dialog");
  }
  Check(window.Log() == log, "what the clicks before choosing showed");
  const std::optional<size_t> marker = model::FindMarker(exe);
  const model::Stream stream = marker ? model::ReadStream(exe, *marker + 9) : model::Stream{};
  // Fingerprints behind "EOF" change what both operations show; the
  // fingerprint tests hold those roads. A damaged block of ours (behind the
  // mark, or under a checksum that holds) is a damaged patch: nothing chosen,
  // nothing written.
  if (marker) {
    const size_t at = stream.terminated ? stream.end : exe.size();
    std::optional<CheckBlock> check;
    const BlockFault fault = JudgeCheckBlock(exe.data() + at, exe.size() - at,
                                             HasBlockMark(exe.data(), exe.size()), check);
    if (fault != BlockFault::None) {
      window.WillAnswer(sandbox.Path("orig/game.dat"));
      Check(!Raised(ChooseAndList, window, session).has_value(), "a damaged block raised an error");
      Check(!session.FileChosen(), "FileChosen with a damaged block");
      log.push_back(kDialog);
      log.push_back(Notice(kDamagedBlockNotice));
      log.push_back("button off");
      log.push_back(Status(kWaitingStatus));
      Check(window.Log() == log, "what choosing with a damaged block showed");
      CheckSamePicture(expected, sandbox.Take());
      ChangeDirectory(HomeDirectory());
      return 0;
    }
    if (check && check->HasFingerprints) return 0;
  }
  if ((input.flags & kListTwice) != 0 && marker && stream.terminated) {
    window.WillAnswer(sandbox.Path("orig/game.dat"));
    Check(!Raised(ChooseAndList, window, session).has_value(), "the first listing raised an error");
    log.push_back(kDialog);
    log.push_back("button on");
    log.push_back(Status(kFileChosenStatus));
  }
  window.WillAnswer(sandbox.Path("orig/game.dat"));
  log.push_back(kDialog);

  const std::optional<int32_t> chooseError = Raised(ChooseAndList, window, session);
  // The working copy lives only while an operation runs, whatever ends it.
  if (!marker || !stream.terminated) {
    Check(chooseError == kIoEndOfFile, "choosing must end with kIoEndOfFile");
    Check(window.Log() == log, "choosing showed something before its error");
    CheckTable(window.Records(), stream.records);
    CheckSamePicture(expected, sandbox.Take());
    ChangeDirectory(HomeDirectory());
    return 0;
  }
  Check(!chooseError.has_value(), "choosing a whole payload raised an error");
  Check(session.FileChosen(), "FileChosen after a listing");
  log.push_back("button on");
  log.push_back(Status(kFileChosenStatus));
  Check(window.Log() == log, "what choosing showed");
  CheckTable(window.Records(), stream.records);

  const std::optional<int32_t> applyError = Raised(ApplyPatch, window, session);
  Check(!applyError.has_value(), "applying a whole payload raised an error");
  if ((input.flags & kTickBackup) != 0) {
    const std::string backupName =
        (input.flags & kOlderBackup) != 0 ? "game.dat_backup2" : "game.dat_backup";
    log.push_back(Notice(std::string(kBackupMadeNotice) + backupName));
    expected["orig/" + backupName] = input.original;
  }
  log.push_back(Notice(kDoneNotice));
  log.push_back("button off");
  log.push_back(Status(kDoneStatus));
  Check(window.Log() == log, "what applying showed");
  CheckTable(window.Records(), stream.records);
  expected["orig/game.dat"] = model::Applied(input.original, stream.records);
  CheckSamePicture(expected, sandbox.Take());
  ChangeDirectory(HomeDirectory());
  return 0;
}
