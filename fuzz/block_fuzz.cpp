// "Выбрать файл" and then "Патчить!" with a check block behind the payload:
// fingerprints, names, undo data, further pairs, a copier's header, a cut
// and a description, as "mkpatch make" writes them and damaged from there.
// Input: two flags bytes, the chosen file (two bytes of length, big-endian,
// then its bytes), a second file (the same way) that may stand beside it as
// its backup, and the bytes behind the program image up to the end: the
// payload, the block and whatever follows.
// The block is read against block_model, which is written from the page;
// then the file may change only so: at the choice into the original of a
// pair whose result it is (the way back), at the apply from the original
// the model identifies into exactly the file the pair's records make of it,
// with the result's fingerprint. Nothing else in the sandbox changes but a
// backup asked for, and no operation raises an error. A damaged block (behind
// the block mark, which the input may set in the program image, or one whose
// checksum holds and that breaks a rule) is a damaged patch: the choice
// refuses the file with its notice and nothing at all is written.
// Built twice: fuzz_block starts from originals, fuzz_way_back
// (TESSELK_WAY_BACK) from results with their backups, answering Yes.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/texts.h"
#include "block_model.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "ips_model.h"
#include "patch/check_block.h"
#include "patch/executable_check.h"
#include "patch/operations.h"
#include "patch/undo_data.h"
#include "patch/working_copy.h"
#include "payload_bytes.h"
#include "sandbox.h"
#include "scripted_window.h"

namespace {

enum Flags : uint8_t {
  kTickBackup = 1,
  kBackupBeside = 2,  // the second file stands beside as game.dat_backup
  kAnswerYes = 4,     // Yes to every question (the way back)
  // The block's length and CRC-32 made to fit the bytes behind "EOF", so
  // that a change inside it is read rather than refused by the CRC.
  kSeal = 8,
  kOwnBlock = 16,  // the block is read at start-up, for the dialog's names
  // Another patch executable (one byte of the block changed) put in place
  // between the two clicks: the apply writes what the choice listed.
  kSwapExecutable = 32,
  kNamedInStart = 64,  // the first pair's name stands in the start folder
  // The file is read-only: the choice asks to clear the attribute, and
  // without a Yes chooses nothing.
  kReadOnlyFile = 128,
};

// What changes between the two clicks.
enum Between : uint8_t {
  kReplaced = 1,      // the second file put in the chosen one's place
  kJournalThere = 2,  // a file under the journal's name: the apply cannot start
  kBackupBarred = 4,  // a folder under the half-made backup's name: no backup
  // The program image carries the block mark, as mkpatch sets it: then a
  // block that is missing, cut short or fails its checksum is damaged too.
  kMarked = 8,
};

// Files the model holds in memory; the payload reaches 16 MiB + 64 KiB.
constexpr uint64_t kModelLimit = 20 * 1024 * 1024;

const std::string kExeName = "fix.exe";

Sandbox& Folder() {
  static Sandbox sandbox("block");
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
  uint8_t between = 0;
  Bytes file;
  Bytes backup;
  Bytes tail;
};

Bytes Counted(const uint8_t*& data, const uint8_t* end) {
  if (end - data < 2) {
    data = end;
    return {};
  }
  const size_t length = std::min<size_t>((size_t{data[0]} << 8) | data[1], end - data - 2);
  Bytes bytes(data + 2, data + 2 + length);
  data += 2 + length;
  return bytes;
}

Input Split(const uint8_t* data, size_t size) {
  Input input;
  const uint8_t* const end = data + size;
  if (size < 2) return input;
  input.flags = *data++;
  input.between = *data++;
#ifdef TESSELK_WAY_BACK
  input.flags |= kAnswerYes;
#endif
  input.file = Counted(data, end);
  input.backup = Counted(data, end);
  input.tail.assign(data, end);
  return input;
}

void PutLittle(Bytes& bytes, size_t at, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Makes the block at bytes[at] whole again after a change: its length all
// that follows, its CRC-32 that of its bytes.
void Seal(Bytes& bytes, size_t at) {
  const size_t length = bytes.size() - at;
  if (length < 20 || bytes[at + 9] != 0) return;
  if (bytes[at + 8] == 1) {
    if (length < 48) return;
    PutLittle(bytes, at + 40, length - 48, 4);
  } else if (bytes[at + 8] != 2) {
    return;
  }
  PutLittle(bytes, at + 12, length, 4);
  PutLittle(bytes, bytes.size() - 4, model::Crc(bytes.data() + at, length - 4), 4);
}

bool Logged(const ScriptedWindow& window, std::string_view entry) {
  for (const std::string& line : window.Log()) {
    if (line == entry) return true;
  }
  return false;
}

std::string Notice(std::string_view text) {
  return "notice " + std::string(text);
}

void Run(void (*operation)(PatchWindow&, Session&), PatchWindow& window, Session& session) {
  try {
    operation(window, session);
  } catch (const Exception& e) {
    Fail("an operation raised an error: " + e.Message + " (code " + std::to_string(e.Code) + ")");
  }
}

bool SamePrint(const model::Print& model, const Fingerprint& program) {
  return model.size == program.Size && model.crc == program.Crc32;
}

// The program's reading of the block against the model's.
void CheckDecoded(const std::optional<model::Block>& want, const std::optional<CheckBlock>& got) {
  Check(want.has_value() == got.has_value(), "the block read differs from the model's validity");
  if (!want) return;
  Check(got->Version == want->version, "the block's version");
  Check(got->Description == want->description, "the block's description");
  Check(got->PairCount() == want->pairs.size(), "the block's pairs");
  for (size_t i = 0; i < want->pairs.size(); ++i) {
    const model::Pair& w = want->pairs[i];
    const PairCheck& g = got->Pair(i);
    Check(g.HasFingerprints == w.prints, "a pair's fingerprints present");
    Check(!w.prints || (SamePrint(w.original, g.Original) && SamePrint(w.patched, g.Patched)),
          "a pair's fingerprints");
    Check(g.Name == w.name, "a pair's name");
    Check(g.CutTo == w.cut, "a pair's cut");
    Check(Bytes(g.Undo.begin(), g.Undo.end()) == w.undoBytes, "a pair's undo data");
    Check(g.Headerless.has_value() == w.headerless, "a pair's headerless fingerprints present");
    Check(!w.headerless || (SamePrint(w.headerlessOriginal, g.Headerless->Original) &&
                            SamePrint(w.headerlessPatched, g.Headerless->Patched)),
          "a pair's headerless fingerprints");
    if (i > 0) {
      const ByteList& patch = got->Pairs[i - 1].Patch;
      Check(Bytes(patch.begin(), patch.end()) == w.patch, "a further pair's patch");
    }
  }
}

// A name that can stand as a file in the start folder.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.size() < 200 &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The open-file dialog's filter: each name once, in pair order, then any file.
std::string DialogFilter(const std::optional<model::Block>& block) {
  std::string filter;
  std::vector<std::string> seen;
  for (size_t i = 0; block && i < block->pairs.size(); ++i) {
    const std::string& name = block->pairs[i].name;
    if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    filter += name + "|" + name + "|";
  }
  return filter + std::string(kOpenDialogFilter);
}

// Every (pair, shift) whose original the file is by the pair's prints and
// whose records make the result the block states: what an apply may write.
// A pair without headerless prints at -512 is one the way back may choose,
// whose result is the matched pair's without its header.
struct Candidate {
  size_t pair;
  int32_t shift;
  Bytes result;
};
std::vector<Candidate> Candidates(const model::Block& block, const Bytes& file) {
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < block.pairs.size(); ++i) {
    for (const int32_t shift : {0, 512, -512}) {
      const model::Pair& pair = block.pairs[i];
      const model::Expected expected = model::ExpectedFor(pair, shift);
      if (!pair.prints || model::PrintOf(file, expected.skip) != expected.original) continue;
      std::optional<Bytes> result = model::Patched(pair, shift, file);
      if (result && model::PrintOf(*result, expected.skip) == expected.patched) {
        candidates.push_back({i, shift, std::move(*result)});
      }
    }
  }
  return candidates;
}

// The choice's side: the file may only have become an original whose
// result it was.
void CheckChoice(const Input& input, const model::Block& block, const model::Match& match,
                 const Bytes& before, const Bytes& after, bool chosen) {
  // A read-only file answered No is no choice.
  const bool refused = (input.flags & (kReadOnlyFile | kAnswerYes)) == kReadOnlyFile;
  if (!block.pairs[0].prints) {
    Check(after == before, "a block without fingerprints changed the file at the choice");
    Check(chosen || refused, "a block without fingerprints did not choose the file");
    return;
  }
  if (match.is == model::Is::Unknown) {
    Check(after == before && !chosen, "a file that fits no pair was written or chosen");
    return;
  }
  if (match.is == model::Is::Original) {
    Check(after == before, "an original was written at the choice");
    Check(chosen || refused, "an original was not chosen");
    return;
  }
  if ((input.flags & kAnswerYes) == 0) {
    Check(after == before && !chosen, "a result was written or chosen without a Yes");
    return;
  }
  const model::Print result = model::ExpectedFor(block.pairs[match.pair], match.shift).patched;
  if (after != before) {
    bool original = false;
    for (const model::Pair& pair : block.pairs) {
      const model::Expected expected = model::ExpectedFor(pair, match.shift);
      original = original || (pair.prints && expected.patched == result &&
                              model::PrintOf(after, expected.skip) == expected.original);
    }
    Check(original, "the way back made a file that is no original of the block's");
    Check(chosen, "an original given back was not chosen");
    return;
  }
  // Without a backup beside, the undo data of the first release that has
  // some gives the original back whenever it makes one.
  if ((input.flags & kBackupBeside) != 0) return;
  for (const model::Pair& pair : block.pairs) {
    const model::Expected expected = model::ExpectedFor(pair, match.shift);
    if (!pair.prints || expected.patched != result || !pair.undo) continue;
    const uint64_t length = pair.undo->length + static_cast<uint64_t>(int64_t{match.shift});
    if (length > kModelLimit) return;
    // A range in a header the file lacks is damaged undo data, refused.
    for (const model::Undo::Range& range : pair.undo->ranges) {
      if (match.shift < 0 && range.position < uint64_t{512}) return;
    }
    const Bytes restored = model::Restored(*pair.undo, match.shift, before);
    Check(model::PrintOf(restored, expected.skip) != expected.original,
          "undo data that gives the original back was not used");
    return;
  }
}

// The apply's side: written only from an original, into exactly the file
// its pair's records make, and always when that file is the result.
// A journal or a backup that cannot be made must apply nothing at all; a
// patch executable swapped after the choice changes nothing of it, as the
// apply writes what the choice listed.
void CheckApply(const model::Block& block, const model::Match& match, bool wentBack, bool stopped,
                bool chosen, const Bytes& before, const Bytes& after, bool applied) {
  if (!chosen) {
    Check(!applied && after == before, "an apply without a choice");
    return;
  }
  if (stopped) {
    Check(!applied && after == before, "an apply that had to stop wrote");
    return;
  }
  if (!block.pairs[0].prints) {
    const std::optional<Bytes> result = model::Patched(block.pairs[0], 0, before);
    Check(applied && after == *result, "a block without fingerprints: not the records' file");
    return;
  }
  const std::vector<Candidate> candidates = Candidates(block, before);
  if (!applied) {
    Check(after == before, "a file was written by an apply that did not complete");
    if (!wentBack && match.is == model::Is::Original) {
      for (const Candidate& candidate : candidates) {
        Check(candidate.pair != match.pair || candidate.shift != match.shift,
              "an original whose records make the result was not patched");
      }
    }
    return;
  }
  bool known = false;
  for (const Candidate& candidate : candidates) {
    known = known || after == candidate.result;
    if (!wentBack && candidate.pair == match.pair && candidate.shift == match.shift) {
      Check(after == candidate.result, "the apply did not make the pair's result");
    }
  }
  Check(known, "the apply wrote a file that is no original's result");
}

// A damaged block is a damaged patch: the choice refuses any file with the
// notice before it looks at it, and nothing in the sandbox changes, neither
// at the choice nor at "Патчить!".
int ChooseDamaged(const Input& input, const Bytes& exe) {
  Sandbox& sandbox = Folder();
  sandbox.Clear();
  for (const char* folder : {"exe", "tmp", "start", "orig"}) sandbox.MakeFolder(folder);
  sandbox.Write("exe/" + kExeName, exe);
  const std::string path = sandbox.Path("orig/game.dat");
  sandbox.Write("orig/game.dat", input.file);
  if ((input.flags & kBackupBeside) != 0) sandbox.Write("orig/game.dat_backup", input.backup);
  if ((input.between & kJournalThere) != 0) sandbox.Write("orig/game.dat_journal", {'n'});
  if ((input.flags & kReadOnlyFile) != 0) chmod(path.c_str(), 0444);
  const Picture expected = sandbox.Take();
  Session session = NewSession();
  session.OwnCheckBlock = (input.flags & kOwnBlock) != 0
                              ? CheckBlockOfExecutable(sandbox.Path("exe/" + kExeName))
                              : std::nullopt;
  Check(!session.OwnCheckBlock.has_value(), "a damaged block read at start-up");
  ScriptedWindow window;
  window.CheckBackup((input.flags & kTickBackup) != 0);
  for (int i = 0; i < 4; ++i) window.WillAnswerYesNo((input.flags & kAnswerYes) != 0);
  window.WillAnswer(path);
  Run(ChooseAndList, window, session);
  const std::vector<std::string> log = {
      "dialog " + DialogFilter(std::nullopt) + " " + std::string(kOpenDialogTitle),
      Notice(kDamagedBlockNotice), "button off", "status " + std::string(kWaitingStatus)};
  Check(window.Log().size() == log.size() && window.Log()[0].starts_with(log[0]) &&
            std::equal(log.begin() + 1, log.end(), window.Log().begin() + 1),
        "what the choice showed with a damaged block");
  Check(!session.FileChosen(), "a file chosen with a damaged block");
  window.ClearLog();
  Run(ApplyPatch, window, session);
  Check(!Logged(window, Notice(kDoneNotice)), "an apply with a damaged block");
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
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input = Split(data, size);
  Bytes exe = StubImage(64);
  const size_t image = exe.size();
  if ((input.between & kMarked) != 0) {
    const Bytes mark = BytesOf("TSLKBLCK");
    std::copy(mark.begin(), mark.end(), exe.begin() + 0x28);
    PutLittle(exe, 0x30, 1, 4);
  }
  exe.insert(exe.end(), input.tail.begin(), input.tail.end());
  // The payload right behind the image; the locator's own target holds the rest.
  if (model::FindMarker(exe) != image - 4) return 0;
  const model::Stream stream = model::ReadStream(exe, image + 5);
  if (!stream.terminated) return 0;
  if ((input.flags & kSeal) != 0) Seal(exe, stream.end);
  const std::optional<model::Block> block = model::ReadBlock(exe, stream.end, stream.records);
  const std::optional<CheckBlock> decoded =
      DecodeCheckBlock(exe.data() + stream.end, exe.size() - stream.end);
  CheckDecoded(block, decoded);
  for (size_t i = 0; decoded && i < decoded->PairCount(); ++i) {
    const ByteList& undo = decoded->Pair(i).Undo;
    if (undo.empty()) continue;
    const std::vector<uint8_t> again = EncodeUndo(*ReadUndo(undo.data(), undo.size()));
    Check(Bytes(again.begin(), again.end()) == Bytes(undo.begin(), undo.end()),
          "undo data written again differs");
  }
  // What the writer makes of it reads back the same.
  if (decoded)
    CheckDecoded(block, DecodeCheckBlock(EncodeCheckBlock(*decoded).data(),
                                         EncodeCheckBlock(*decoded).size()));
  const bool marked = model::Marked(exe);
  const model::Judged judged = model::JudgeBlock(exe, stream.end, stream.records, marked);
  std::optional<CheckBlock> judgedBlock;
  const BlockFault fault =
      JudgeCheckBlock(exe.data() + stream.end, exe.size() - stream.end, marked, judgedBlock);
  Check((fault != BlockFault::None) == (judged.verdict == model::Verdict::Damaged),
        "the block judged damaged differs from the model");
  CheckDecoded(judged.block, judgedBlock);
  if (judged.verdict == model::Verdict::Damaged) return ChooseDamaged(input, exe);
  // Without a block the payload is any IPS patch's: fuzz_apply's.
  if (!block) return 0;

  Sandbox& sandbox = Folder();
  sandbox.Clear();
  for (const char* folder : {"exe", "tmp", "start", "orig"}) sandbox.MakeFolder(folder);
  sandbox.Write("exe/" + kExeName, exe);
  const std::string path = sandbox.Path("orig/game.dat");
  sandbox.Write("orig/game.dat", input.file);
  sandbox.Write("orig/notes.txt", {'k', 'e', 'e', 'p'});
  if ((input.flags & kBackupBeside) != 0) sandbox.Write("orig/game.dat_backup", input.backup);
  if ((input.flags & kReadOnlyFile) != 0) chmod(path.c_str(), 0444);
  const std::string& firstName = block->pairs[0].name;
  const bool named = (input.flags & kNamedInStart) != 0 && PlainName(firstName);
  if (named) sandbox.Write("start/" + firstName, {'s'});
  Picture expected = sandbox.Take();
  Session session = NewSession();
  {
    // The block as the file reader and the start-up read it.
    ByteFile file;
    file.BindName(sandbox.Path("exe/" + kExeName));
    file.OpenForReading();
    CheckDecoded(block, ReadCheckBlock(file, stream.end));
    file.CloseByteFile();
  }
  session.OwnCheckBlock = (input.flags & kOwnBlock) != 0
                              ? CheckBlockOfExecutable(sandbox.Path("exe/" + kExeName))
                              : std::nullopt;
  CheckDecoded((input.flags & kOwnBlock) != 0 ? block : std::nullopt, session.OwnCheckBlock);
  ScriptedWindow window;
  window.CheckBackup((input.flags & kTickBackup) != 0);
  for (int i = 0; i < 4; ++i) window.WillAnswerYesNo((input.flags & kAnswerYes) != 0);
  window.WillAnswer(path);
  Run(ChooseAndList, window, session);
  Check(!window.Log().empty() &&
            window.Log()[0].starts_with("dialog " +
                                        DialogFilter(session.OwnCheckBlock ? block : std::nullopt) +
                                        " " + std::string(kOpenDialogTitle)),
        "the dialog's filter");
  if (session.OwnCheckBlock && named) {
    Check(window.Log()[0].ends_with(" " + sandbox.Path("start/" + firstName)),
          "the dialog's suggestion");
  }
  const Bytes chosen = ReadAll(path);
  const model::Match match = model::Identify(*block, input.file);
  const bool buttonOn = window.PatchButtonEnabled();
  Check(buttonOn == session.FileChosen(), "the button and FileChosen disagree");
  CheckChoice(input, *block, match, input.file, chosen, buttonOn);

  window.ClearLog();
  Bytes before = chosen;
  if ((input.between & kReplaced) != 0) {
    before = input.backup;
    sandbox.Write("orig/game.dat", before);
  }
  if ((input.between & kJournalThere) != 0) {
    sandbox.Write("orig/game.dat_journal", {'n'});
    expected["orig/game.dat_journal"] = {'n'};
  }
  if ((input.between & kBackupBarred) != 0) {
    sandbox.MakeFolder("orig/game.dat_tslkbk~");
    expected["orig/game.dat_tslkbk~/"] = std::nullopt;
  }
  const bool stopped = (input.between & kJournalThere) != 0 ||
                       ((input.between & kBackupBarred) != 0 && (input.flags & kTickBackup) != 0);
  if ((input.flags & kSwapExecutable) != 0 || stopped) {
    Bytes other = exe;
    other.back() ^= 1;
    sandbox.Write("exe/" + kExeName, other);
    expected["exe/" + kExeName] = other;
  }
  Run(ApplyPatch, window, session);
  const Bytes patched = ReadAll(path);
  const bool applied = Logged(window, Notice(kDoneNotice));
  Check(applied || !buttonOn || !window.Log().empty(), "an apply that showed nothing");
  Check(!Logged(window, Notice(kNotAsExpectedNotice)), "a result that did not read back");
  CheckApply(*block, match, chosen != input.file, stopped, buttonOn, before, patched, applied);

  expected["orig/game.dat"] = patched;
  if (applied && (input.flags & kTickBackup) != 0) {
    expected[(input.flags & kBackupBeside) != 0 ? "orig/game.dat_backup2"
                                                : "orig/game.dat_backup"] = before;
  }
  CheckSamePicture(expected, sandbox.Take());
  ChangeDirectory(HomeDirectory());
  return 0;
}
