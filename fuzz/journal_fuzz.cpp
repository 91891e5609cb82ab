// A journal found beside the chosen file: RecoverFile, alone or from the
// choice that runs it. Input: a flags byte, a byte that says how the journal
// is made, the file (two bytes of length, big-endian, then its bytes), and
// the journal's bytes up to the end: the journal itself, or a recipe from
// which journal_model writes a version 2 journal of an apply into that file
// and the target leaves the file as a cut-off apply (or a change since) may.
// Against journal_model, written from docs/rollback-journal.md: a file under
// the journal's name that is not ours is left alone (and the choice
// refused); a complete journal that fits the file is played back (the file
// then holds the journal's ranges at their positions and has its stated
// length, nothing else written); a complete one that does not fit, a
// prepared one and an incomplete one are removed and the file left as it
// was; the half-made backup goes only when a complete journal names it, and
// nothing else in the sandbox changes.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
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

// The session of a program started in the sandbox: nothing chosen yet.
Session NewSession() {
  Session session;
  session.StartDirectory = Folder().Path("start");
  return session;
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
  if ((flags & kCopyLeft) != 0) {
    sandbox.Write("orig/game.dat_tslkbk~", {'h', 'a', 'l', 'f'});
    // The name earlier releases gave the half-made backup: the player's now.
    sandbox.Write("orig/game.dat_backup~", {'m', 'i', 'n', 'e'});
  }
}

int ChooseJournal(uint8_t flags, const Bytes& file, const Bytes& journal) {
  Sandbox& sandbox = Folder();
  // Chosen as a file, a read-only one would ask first: fuzz_block's road.
  flags &= static_cast<uint8_t>(~(kNoJournal | kReadOnly));
  MakeSandbox(flags, file, journal);
  const Picture expected = sandbox.Take();
  ScriptedWindow window;
  window.WillAnswer(sandbox.Path("orig/game.dat_journal"));
  Session session = NewSession();
  try {
    ChooseAndList(window, session);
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
  Check(session.FileChosen() != ours, "FileChosen after choosing the journal");
  CheckSamePicture(expected, sandbox.Take());
  ChangeDirectory(HomeDirectory());
  return 0;
}

// How the journal is made (the input's second byte).
enum Make : uint8_t {
  kWritten = 1,  // journal_model writes it from the recipe
};

void Reseal(Bytes& journal) {
  const uint32_t crc = model::Crc(journal.data(), journal.size() - 4);
  for (int i = 0; i < 4; ++i)
    journal[journal.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// The recipe's first byte. Bits 3 and 4 (from kLengthShift) give the
// file's length: the old one, the grown one, the final one, or as the mask
// says. Then a signed byte that the final length differs from the grown one
// by, eight bytes of mask and two of a position to change (kTamper,
// kDamage).
constexpr int kLengthShift = 3;
enum Recipe : uint8_t {
  kPrepared = 1,
  kNamesCopy = 2,   // the journal names game.dat_tslkbk~
  kNamesOther = 4,  // and another name, which stays alone
  kTamper = 32,     // one byte of the file changed since
  kDamage = 64,     // one byte of the journal changed
  kResealDamage = 128,
};
// Each write of the recipe: a byte of flags, two of position, one of size,
// then the bytes it writes.
enum WriteFlags : uint8_t {
  kSameWrite = 1,  // the range belongs to the write before
};

struct Written {
  Bytes File;
  Bytes Journal;
};

// A version 2 journal of an apply into original, from the recipe: its
// writes (each range as far as it lies in the old file, the bytes cut off
// saved last), and the file as a stop during the writes leaves it: each
// sector of each write kept or lost by a mask, the length any of the three.
Written FromRecipe(const Bytes& original, const Bytes& recipe) {
  Written out;
  out.File = original;
  if (recipe.size() < 12) {
    out.Journal = recipe;
    return out;
  }
  const uint8_t how = recipe[0];
  const auto delta = static_cast<int8_t>(recipe[1]);
  uint64_t mask = 0;
  for (int i = 0; i < 8; ++i) mask = (mask << 8) | recipe[2 + i];
  const size_t where = (size_t{recipe[10]} << 8) | recipe[11];
  model::Journal journal;
  journal.prepared = (how & kPrepared) != 0;
  if ((how & kNamesCopy) != 0) journal.names.push_back("game.dat_tslkbk~");
  if ((how & kNamesOther) != 0) journal.names.push_back("notes.txt");
  const uint64_t old = original.size();
  journal.length = journal.grown = old;
  struct Change {
    uint64_t position;
    Bytes bytes;
    size_t write;  // which write of the apply
  };
  std::vector<Change> changes;
  size_t at = 12;
  while (recipe.size() - at >= 4 && changes.size() < 64) {
    const uint8_t writeFlags = recipe[at];
    const uint64_t position = ((uint64_t{recipe[at + 1]} << 8) | recipe[at + 2]) % (old + 65);
    const size_t n = std::min<size_t>(recipe[at + 3], recipe.size() - at - 4);
    const Bytes bytes(recipe.begin() + static_cast<ptrdiff_t>(at + 4),
                      recipe.begin() + static_cast<ptrdiff_t>(at + 4 + n));
    at += 4 + n;
    const bool sameWrite = !changes.empty() && (writeFlags & kSameWrite) != 0;
    changes.push_back({position, bytes, sameWrite ? changes.back().write : changes.size()});
    journal.grown = std::max(journal.grown, position + n);
    if (position >= old) continue;
    const size_t saved = static_cast<size_t>(std::min<uint64_t>(n, old - position));
    model::Journal::Range range;
    range.position = position;
    range.bytes.assign(original.begin() + static_cast<ptrdiff_t>(position),
                       original.begin() + static_cast<ptrdiff_t>(position + saved));
    range.written.assign(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(saved));
    range.beginsWrite = !sameWrite;
    journal.ranges.push_back(std::move(range));
  }
  const int64_t final = static_cast<int64_t>(journal.grown) + delta;
  journal.final = static_cast<uint64_t>(std::max<int64_t>(final, 0));
  // The bytes the cut removes and no range holds, each stretch a write.
  std::vector<bool> held(old, false);
  for (const model::Journal::Range& range : journal.ranges) {
    for (size_t i = 0; i < range.bytes.size(); ++i) held[range.position + i] = true;
  }
  for (uint64_t p = journal.final; p < old;) {
    if (held[p]) {
      ++p;
      continue;
    }
    model::Journal::Range range;
    range.position = p;
    while (p < old && !held[p]) range.bytes.push_back(original[p++]);
    range.written = range.bytes;
    journal.ranges.push_back(std::move(range));
  }
  // The file as the stop leaves it.
  Bytes& now = out.File;
  now.resize(journal.grown, 0);
  // A write's sector is kept or lost whole: one bit of the mask each.
  std::map<std::pair<size_t, uint64_t>, size_t> bits;
  for (const Change& change : changes) {
    for (size_t i = 0; i < change.bytes.size(); ++i) {
      const auto key = std::make_pair(change.write, (change.position + i) / 512);
      const size_t bit = bits.emplace(key, bits.size()).first->second;
      if (((mask >> (bit % 64)) & 1) != 0) now[change.position + i] = change.bytes[i];
    }
  }
  switch ((how >> kLengthShift) & 3) {
    case 0:
      now.resize(old, 0);
      break;
    case 1:
      break;
    case 2:
      now.resize(journal.final, 0);
      break;
    default:
      if ((mask & 1) != 0) now.resize(journal.final, 0);
  }
  if ((how & kTamper) != 0 && !now.empty())
    now[where % now.size()] ^= static_cast<uint8_t>(how | 1);
  out.Journal = model::WriteJournal(journal);
  if ((how & kDamage) != 0) {
    out.Journal[where % out.Journal.size()] ^= static_cast<uint8_t>(recipe[1] | 1);
    if ((how & kResealDamage) != 0) Reseal(out.Journal);
  }
  return out;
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
  if (size < 4) return 0;
  uint8_t flags = data[0];
  const uint8_t make = data[1];
  if ((flags & kThroughChoice) != 0) flags &= static_cast<uint8_t>(~kNoFile);
  if ((flags & kThroughChoice) == 0) flags &= static_cast<uint8_t>(~kChooseJournal);
  const size_t length = std::min<size_t>((size_t{data[2]} << 8) | data[3], size - 4);
  Bytes file(data + 4, data + 4 + length);
  Bytes journal(data + 4 + length, data + size);
  if ((make & kWritten) != 0) {
    Written written = FromRecipe(file, journal);
    file = std::move(written.File);
    journal = std::move(written.Journal);
  } else if ((flags & kSeal) != 0 && journal.size() >= 4) {
    Reseal(journal);
  }
  const bool present = (flags & kNoJournal) == 0;
  const bool ours = present && model::IsOurs(journal);
  const std::optional<model::Journal> complete = ours ? model::ReadJournal(journal) : std::nullopt;
  const bool prepared = complete && complete->prepared;
  const bool withFile = (flags & kNoFile) == 0;
  const bool fits = complete && !prepared && withFile && model::Fits(*complete, file);
  // Only a playback reaches the stated length; one that does not fit is kept.
  if (fits && complete->length > kModelLimit) return 0;

  if ((flags & kChooseJournal) != 0) {
    return ChooseJournal(flags, file, journal);
  }
  Sandbox& sandbox = Folder();
  MakeSandbox(flags, file, journal);
  const std::string path = sandbox.Path("orig/game.dat");
  Picture expected = sandbox.Take();
  const bool namesCopy = complete && std::find(complete->names.begin(), complete->names.end(),
                                               "game.dat_tslkbk~") != complete->names.end();
  if (namesCopy) expected.erase("orig/game.dat_tslkbk~");
  if (ours) expected.erase("orig/game.dat_journal");
  if (fits) expected["orig/game.dat"] = model::PlayedBack(*complete, file);
  ScriptedWindow window;
  Session session = NewSession();
  std::optional<Recovery> recovery;
  std::optional<int32_t> error;
  try {
    if ((flags & kThroughChoice) != 0) {
      window.WillAnswer(path);
      ChooseAndList(window, session);
    } else {
      recovery = RecoverFile(path, nullptr);
    }
  } catch (const Exception& e) {
    error = e.Code;
  }
  if (!withFile && complete && !prepared) {
    // Nothing to play back into: the journal stays for its file.
    Check(error == kIoFileNotFound, "a journal beside no file: not the missing file's error");
    expected["orig/game.dat_journal"] = journal;
  } else {
    Check(!error.has_value(), "the recovery raised an error");
  }
  if (recovery) {
    const Recovery want = !present                ? Recovery::None
                          : !ours                 ? Recovery::Foreign
                          : !complete || prepared ? Recovery::Discarded
                          : fits                  ? Recovery::Restored
                                                  : Recovery::Changed;
    Check(error.has_value() || *recovery == want, "RecoverFile's outcome");
  }
  if ((flags & kThroughChoice) != 0) {
    std::vector<std::string> log = {window.Log().empty() ? "" : window.Log()[0]};
    if (present && !ours) {
      log.push_back("notice " + Joined({kForeignJournalBefore, "game.dat", kForeignJournalMiddle,
                                        "game.dat_journal", kForeignJournalAfter}));
      log.push_back("button off");
      log.push_back("status " + std::string(kWaitingStatus));
    } else {
      if (complete && !prepared) {
        log.push_back("notice " + Joined({kRecoveredBefore, "game.dat",
                                          fits ? kRecoveredAfter : kChangedSinceAfter}));
      }
      log.push_back("button on");
      log.push_back("status " + std::string(kFileChosenStatus));
    }
    if (window.Log() != log) {
      std::string shown;
      for (const std::string& line : window.Log()) shown += "\n  " + line;
      Fail("what the choice showed:" + shown);
    }
    Check(session.FileChosen() == (ours || !present), "FileChosen after the choice");
  }
  CheckSamePicture(expected, sandbox.Take());
  ChangeDirectory(HomeDirectory());
  return 0;
}
