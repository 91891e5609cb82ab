// The kill switch and the kill matrix themselves: which calls count, where a
// run ends, and that a matrix finds a file written in part by a plain
// two-step write and none behind a small rollback journal of the test's own;
// what a power cut takes back, and that it finds the journal removed before
// the file is flushed, which a kill cannot.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/byte_file.h"
#include "host/host.h"
#include "kill_matrix.h"
#include "kill_switch.h"
#include "test_files.h"

namespace {

using kill_matrix::Ending;
using kill_matrix::Fault;
using kill_switch::Arming;
using kill_switch::Moment;

// Writes all the bytes in one call; a short write counts as a failure. It ends the child with
// _exit, which runs no destructors or exit handlers, and the status 10 keeps a failed step from
// passing for Completed.
void Put(int fd, const std::string& bytes) {
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(10);
}

// Reduces the records to their kinds, in call order, so that one comparison checks both which
// calls were counted and their sequence.
std::vector<std::string> Kinds(const std::vector<kill_switch::Call>& calls) {
  std::vector<std::string> kinds;
  for (const kill_switch::Call& call : calls) kinds.push_back(call.kind);
  return kinds;
}

// The child makes calls that count mixed with calls that must not, and the parent then reads the
// records the child left. Changes made before Arm are not in the expected list either, which is
// why the creating open of f.bin is missing from it.
TEST(KillSwitchTest, CountsTheCallsThatChangeFilesAndNothingElse) {
  TestFolder folder;
  const std::string file = folder.Path("f.bin");
  const std::string moved = folder.Path("g.bin");
  const std::string sub = folder.Path("sub");
  kill_switch::Reset();
  const Ending ending = kill_matrix::RunInChild(
      [&](const Arming& arming) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return Ending::Crashed;
        const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        const int reader = open(file.c_str(), O_RDONLY);  // opening to read changes nothing
        kill_switch::Arm(arming);
        // A write to a pipe changes no file, so it must not appear although it is the same system
        // call as the next one.
        Put(pipeEnds[1], "to a pipe");
        // This open counts though the file already exists: O_CREAT makes it a call that may change
        // the folder. It is the "open" that heads the expected list.
        const int again = open(file.c_str(), O_RDWR | O_CREAT, 0600);
        Put(fd, "abc");
        // One call of each kind that takes a descriptor. The write left the offset at 3, but
        // pwrite is given its own, so its record must say 1. The file goes from 3 bytes to 10,
        // then to 20.
        if (pwrite(fd, "Z", 1, 1) != 1 || ftruncate(fd, 10) != 0 || fsync(fd) != 0 ||
            fdatasync(fd) != 0 || posix_fallocate(fd, 0, 20) != 0) {
          return Ending::Crashed;
        }
        char byte;
        if (read(reader, &byte, 1) != 1) return Ending::Crashed;
        close(fd);
        close(again);
        close(reader);
        // The names are changed only after the descriptors are closed. From here the file is
        // g.bin, and f.bin is free for the copy made further down.
        if (rename(file.c_str(), moved.c_str()) != 0 || mkdir(sub.c_str(), 0700) != 0 ||
            rmdir(sub.c_str()) != 0) {
          return Ending::Crashed;
        }
        // The core's own file calls go the same way.
        ByteFile core;
        core.BindName(moved);
        core.OpenExisting();
        core.SeekTo(4);
        core.WriteExact("xy", 2);
        // The file has 20 bytes here, so this is a growth; it is expected as posix_fallocate, not
        // as ftruncate.
        core.SetFileSize(64);
        core.CloseByteFile();
        // The copy adds an open and a write, and the two removals one unlink each. That makes 16
        // calls in all: 10 made directly, 2 through ByteFile and these 4.
        if (CopyFileToNew(moved, file) != NewCopyResult::Copied || !RemoveFile(file) ||
            unlink(moved.c_str()) != 0) {
          return Ending::Crashed;
        }
        return Ending::Completed;
      },
      Arming{});
  ASSERT_EQ(ending, Ending::Completed);
  const std::vector<kill_switch::Call> calls = kill_switch::Calls();
  // The list is exact: a read, a close or a read-only open that was counted would fail it as
  // surely as a missing write.
  EXPECT_EQ(Kinds(calls),
            (std::vector<std::string>{"open", "write", "pwrite", "ftruncate", "fsync", "fdatasync",
                                      "posix_fallocate", "rename", "mkdir", "rmdir", "write",
                                      "posix_fallocate", "open", "write", "unlink", "unlink"}));
  EXPECT_EQ(kill_switch::Counted(), calls.size());
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(kill_switch::Describe(calls[1]), "write 3 bytes at 0 of " + file);
  EXPECT_EQ(kill_switch::Describe(calls[2]), "pwrite 1 bytes at 1 of " + file);
  EXPECT_EQ(kill_switch::Describe(calls[3]), "ftruncate to 10 bytes " + file);
  EXPECT_EQ(calls[7].target, file + " -> " + moved);
}

// Three writes of two bytes each are calls 1 to 3, so the text left shows where the process ended.
// Halfway through call 2 is one byte of "cd", giving "abc". After call 3 the file is complete, yet
// the ending is Killed because the child never gets to return. Call 4 does not exist, so that
// arming lets the run complete.
TEST(KillSwitchTest, EndsTheProcessBeforeHalfwayThroughOrAfterTheArmedCall) {
  struct Case {
    Arming arming;
    Ending ending;
    std::string left;
  } cases[] = {
      {{}, Ending::Completed, "abcdef"},
      {{1, Moment::Before}, Ending::Killed, ""},
      {{2, Moment::Before}, Ending::Killed, "ab"},
      {{2, Moment::Halfway}, Ending::Killed, "abc"},
      {{2, Moment::After}, Ending::Killed, "abcd"},
      {{3, Moment::After}, Ending::Killed, "abcdef"},
      {{4, Moment::Before}, Ending::Completed, "abcdef"},
  };
  for (const Case& c : cases) {
    TestFolder folder;
    const std::string file = folder.Write("f.bin", "");
    kill_switch::Reset();
    const Ending ending = kill_matrix::RunInChild(
        [&](const Arming& arming) {
          // Opened before arming, so that the first Put is call 1.
          const int fd = open(file.c_str(), O_WRONLY);
          kill_switch::Arm(arming);
          for (const char* part : {"ab", "cd", "ef"}) Put(fd, part);
          return Ending::Completed;
        },
        c.arming);
    EXPECT_EQ(ending, c.ending) << c.arming.at;
    EXPECT_EQ(ReadText(file), c.left) << c.arming.at;
  }
}

// Two spans of a file to be written over, in a folder of its own.
class TwoSpanFile {
 public:
  // The two texts differ at offsets 1 and 2 ("12" becomes "XX") and at 17 and 18 ("hi" becomes
  // "YY"). Their length is the same, so a run overwrites bytes and never grows the file.
  static constexpr const char* kOriginal = "0123456789abcdefghij";
  static constexpr const char* kResult = "0XX3456789abcdefgYYj";

  // Puts back the state a run starts from. A run that was ended may have left a journal, which the
  // next one would otherwise inherit.
  void Arrange() {
    RemoveIfPresent(Journal());
    folder_.Write("f.bin", kOriginal);
  }
  std::string File() const { return folder_.Path("f.bin"); }
  std::string Journal() const { return folder_.Path("f.bin.journal"); }

  // The file must be the original or the result and alone in its folder.
  std::vector<Fault> Judge() const {
    // The two checks are independent: a file with the right content still has a fault when a
    // journal stays beside it.
    std::vector<Fault> faults;
    const std::string now = ReadText(File());
    if (now != kOriginal && now != kResult) faults.push_back({"written in part", now});
    for (const std::string& name : folder_.Names()) {
      if (name != "f.bin") faults.push_back({"left beside it", name});
    }
    return faults;
  }

 private:
  TestFolder folder_;
};

// Writes at a given offset without moving the descriptor's own, in a single counted call, so each
// span is one place where a run can be ended.
void PutAt(int fd, off_t at, const std::string& bytes) {
  if (pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) _exit(10);
}

// Overwrites in place with no way back. The open comes before arming, which leaves the two pwrites
// as the only counted calls.
Ending WriteBothSpans(const TwoSpanFile& file, const Arming& arming) {
  const int fd = open(file.File().c_str(), O_WRONLY);
  kill_switch::Arm(arming);
  PutAt(fd, 1, "XX");
  PutAt(fd, 17, "YY");
  close(fd);
  return Ending::Completed;
}

// The restart does nothing, so the judge sees just what the ended run left. Before call 1 the file
// is the original and after call 2 it is the result; the three endings in between must be faulty:
// "0X2...hij", "0XX...hij" and "0XX...gYij".
TEST(KillMatrixMachineryTest, FindsAFileWrittenInPart) {
  TwoSpanFile file;
  const kill_matrix::Plan plan{
      .arrange = [&] { file.Arrange(); },
      .run = [&](const Arming& arming) { return WriteBothSpans(file, arming); },
      .restart = [](const Arming&) { return Ending::Completed; },
      .judge = [&] { return file.Judge(); },
  };
  const kill_matrix::Matrix matrix =
      kill_matrix::KillAtEveryCall(plan, kill_matrix::Moments::AlsoHalfwayAndAfterLast);
  EXPECT_EQ(matrix.calls, 2u);
  std::vector<std::pair<uint32_t, Moment>> faulty;
  for (const kill_matrix::Row& row : matrix.rows) {
    if (!row.faults.empty()) faulty.emplace_back(row.arming.at, row.arming.moment);
  }
  EXPECT_EQ(faulty, (std::vector<std::pair<uint32_t, Moment>>{
                        {1, Moment::Halfway}, {2, Moment::Before}, {2, Moment::Halfway}}));
  // The report joins neighbouring calls ended at the same moment with the same kind of fault: the
  // halfway rows of calls 1 and 2 become one entry, which shows the file as the first of them left
  // it.
  EXPECT_EQ(kill_matrix::FaultyRows(matrix),
            "  ended before call 2 (pwrite 2 bytes at 17 of " + file.File() +
                "): written in part (0XX3456789abcdefghij)\n"
                "  ended halfway through call 1 to 2 (pwrite 2 bytes at 1 of " +
                file.File() + " ... pwrite 2 bytes at 17 of " + file.File() +
                "): written in part (0X23456789abcdefghij)\n");
}

// A rollback journal in small: the old bytes of both spans go into a journal
// that is synced before the file is touched and removed once the file is
// synced; a restart that finds a whole journal writes the old bytes back,
// and one that finds a journal cut short removes it.
const std::string kJournalTail = "<whole>";

// Makes seven counted calls: open, write and fsync of the journal, two pwrites and an fsync of the
// file, and the unlink. The second open neither creates nor empties anything and is not counted.
Ending WriteBothSpansJournaled(const TwoSpanFile& file, const Arming& arming) {
  kill_switch::Arm(arming);
  const int journal = open(file.Journal().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The old bytes of both spans, two each, then the tail. The tail comes last, so a journal cut
  // short lacks it and cannot be taken for a whole one.
  Put(journal, "12hi" + kJournalTail);
  // The journal has to be whole before the first span is overwritten: a restart throws away one
  // that is cut short, and then nothing could restore a file already changed.
  if (fsync(journal) != 0) return Ending::Crashed;
  close(journal);
  const int fd = open(file.File().c_str(), O_WRONLY);
  PutAt(fd, 1, "XX");
  PutAt(fd, 17, "YY");
  if (fsync(fd) != 0) return Ending::Crashed;
  close(fd);
  // This decides the outcome. Until the journal is gone a restart goes back to the original, even
  // when both spans are already written and synced; afterwards the result stands.
  unlink(file.Journal().c_str());
  return Ending::Completed;
}

// Can itself be ended at any call and started again: the journal stays until the old bytes are
// back and synced, and writing the same bytes a second time changes nothing.
Ending RecoverJournal(const TwoSpanFile& file, const Arming& arming) {
  kill_switch::Arm(arming);
  const std::string journal = ReadText(file.Journal());
  // An empty text can mean no journal or an empty one. A run ended between the journal's open and
  // its write leaves an empty one, which must go on to the unlink or it would be judged as left
  // beside the file.
  if (journal.empty() && !Exists(file.Journal())) return Ending::Completed;
  // A journal is used only with the exact length, 4 + 7 = 11 bytes, and the tail in place. Any
  // other was cut short before the file was touched, so the file needs no repair.
  if (journal.size() == 4 + kJournalTail.size() && journal.ends_with(kJournalTail)) {
    const int fd = open(file.File().c_str(), O_WRONLY);
    PutAt(fd, 1, journal.substr(0, 2));
    PutAt(fd, 17, journal.substr(2, 2));
    // The old bytes must be flushed before the journal goes, since it is the only other copy of
    // them.
    if (fsync(fd) != 0) return Ending::Crashed;
    close(fd);
  }
  unlink(file.Journal().c_str());
  return Ending::Completed;
}

TEST(KillMatrixMachineryTest, FindsNothingBehindARollbackJournal) {
  TwoSpanFile file;
  const kill_matrix::Plan plan{
      .arrange = [&] { file.Arrange(); },
      .run = [&](const Arming& arming) { return WriteBothSpansJournaled(file, arming); },
      .restart = [&](const Arming& arming) { return RecoverJournal(file, arming); },
      .judge = [&] { return file.Judge(); },
  };
  const kill_matrix::Matrix matrix =
      kill_matrix::KillAtEveryCall(plan, kill_matrix::Moments::AlsoHalfwayAndAfterLast);
  // Fixes the number of places where the run can be ended; the loop below takes its range from it.
  EXPECT_EQ(matrix.calls, 7u);
  EXPECT_EQ(kill_matrix::FaultyRows(matrix), "");
  // Ends the run at each of its calls in turn and then ends the restart that follows at each of
  // its own, so that recovery is tested from every state a run leaves.
  for (uint32_t killedAt = 1; killedAt <= matrix.calls; ++killedAt) {
    const kill_matrix::Matrix restarts = kill_matrix::KillRestartAtEveryCall(plan, killedAt);
    EXPECT_EQ(kill_matrix::FaultyRows(restarts), "") << killedAt;
  }
}

// The same journal, restored by a restart that removes it before writing the
// old bytes back: a restart ended in between leaves the file in part.
Ending RecoverJournalCarelessly(const TwoSpanFile& file, const Arming& arming) {
  kill_switch::Arm(arming);
  const std::string journal = ReadText(file.Journal());
  // From here the old bytes exist only in this process's memory and are lost with it.
  unlink(file.Journal().c_str());
  if (journal.size() == 4 + kJournalTail.size()) {
    const int fd = open(file.File().c_str(), O_WRONLY);
    PutAt(fd, 1, journal.substr(0, 2));
    PutAt(fd, 17, journal.substr(2, 2));
    close(fd);
  }
  return Ending::Completed;
}

TEST(KillMatrixMachineryTest, FindsARestartThatLosesItsJournal) {
  TwoSpanFile file;
  const kill_matrix::Plan plan{
      .arrange = [&] { file.Arrange(); },
      .run = [&](const Arming& arming) { return WriteBothSpansJournaled(file, arming); },
      .restart = [&](const Arming& arming) { return RecoverJournalCarelessly(file, arming); },
      .judge = [&] { return file.Judge(); },
  };
  // Ended after the first span: the restart removes the journal, then is
  // ended before it has written the span back.
  const kill_matrix::Matrix restarts = kill_matrix::KillRestartAtEveryCall(plan, 5);
  // The unlink and the two pwrites. Only an ending before call 2 shows: before call 1 the journal
  // is still there for another restart, and before call 3 "12" is already back, which makes the
  // file the original again.
  EXPECT_EQ(restarts.calls, 3u);
  EXPECT_EQ(kill_matrix::FaultyRows(restarts), "  ended before call 2 (pwrite 2 bytes at 1 of " +
                                                   file.File() +
                                                   "): written in part (0XX3456789abcdefghij)\n");
}

// A power cut's outcomes, over many seeds, after a step in an armed child:
// each file of the folder by name and its 512-byte sectors, each told by
// its first byte ('0' for a zero), as "f:on g:gg"; a folder as "d/".
constexpr size_t kSector = 512;

// Gives one sector of a, or a sector of a followed by one of b; b left at 0 means no second
// sector.
std::string Sectors(char a, char b = 0) {
  std::string bytes(kSector, a);
  if (b != 0) bytes += std::string(kSector, b);
  return bytes;
}

std::string Outcome(const TestFolder& folder) {
  std::string outcome;
  for (const std::string& name : folder.Names()) {
    if (!outcome.empty()) outcome += " ";
    if (std::filesystem::is_directory(folder.Path(name))) {
      outcome += name + "/";
      continue;
    }
    const std::string bytes = ReadText(folder.Path(name));
    outcome += name + ":";
    // Takes the first byte of each sector as the sign for all of it. An empty file therefore reads
    // "f:" and an empty folder gives an empty outcome.
    for (size_t at = 0; at < bytes.size(); at += kSector) {
      outcome += bytes[at] == '\0' ? '0' : bytes[at];
    }
  }
  return outcome;
}

// Runs the step once in a child, then cuts the power 40 times over the same records, each time
// from the same files, and collects the distinct outcomes.
std::set<std::string> CutOutcomes(const TestFolder& folder,
                                  const std::map<std::string, std::string>& files,
                                  const std::function<void(const Arming&)>& step) {
  // Written before unflushed changes are kept, so these files are the state a cut goes back to and
  // not something it can take away.
  for (const auto& [name, bytes] : files) folder.Write(name, bytes);
  kill_switch::Reset();
  kill_switch::KeepUnflushed();
  const Ending ending = kill_matrix::RunInChild(
      [&](const Arming& arming) {
        kill_switch::Arm(arming);
        step(arming);
        return Ending::Completed;
      },
      Arming{});
  EXPECT_EQ(ending, Ending::Completed);
  // The folder as the step left it. A cut changes the files on disk, so every seed needs this copy
  // to start from.
  std::map<std::string, std::optional<std::string>> left;  // a folder has no bytes
  for (const std::string& name : folder.Names()) {
    left[name] = std::filesystem::is_directory(folder.Path(name))
                     ? std::nullopt
                     : std::optional<std::string>(ReadText(folder.Path(name)));
  }
  std::set<std::string> outcomes;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // Empties the folder first, since a cut may have brought back names that the step had removed.
    for (const std::string& name : folder.Names()) RemoveIfPresent(folder.Path(name));
    for (const auto& [name, bytes] : left) {
      if (bytes) {
        folder.Write(name, *bytes);
      } else {
        std::filesystem::create_directory(folder.Path(name));
      }
    }
    const kill_switch::Cut cut = kill_switch::CutPower(seed);
    EXPECT_TRUE(cut.recorded) << cut.taken;
    outcomes.insert(Outcome(folder));
  }
  kill_switch::StopKeepingUnflushed();
  // The caller uses one folder for all its cases, so nothing may stay for the next one.
  for (const std::string& name : folder.Names()) RemoveIfPresent(folder.Path(name));
  return outcomes;
}

// Opens an existing file only and never creates or empties it, so the open itself adds no change
// that a cut could take back.
int OpenIn(const TestFolder& folder, const char* name) {
  const int fd = open(folder.Path(name).c_str(), O_RDWR);
  if (fd < 0) _exit(10);
  return fd;
}

void Sync(int fd) {
  if (fsync(fd) != 0) _exit(10);
}

// Each case names its full set of outcomes, and the sets must be equal: an outcome that no seed
// reaches fails the test just like one that should be impossible.
TEST(PowerCutMachineryTest, TakesBackWhatWasNotFlushedAndNothingElse) {
  TestFolder folder;
  const auto f = [&folder] { return OpenIn(folder, "f"); };
  const auto path = [&folder](const char* name) { return folder.Path(name); };
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::function<void(const Arming&)> step;
    std::set<std::string> outcomes;
  } cases[] = {
      {"two sectors written in one call: each may be lost",
       {{"f", Sectors('o', 'o')}},
       [&](const Arming&) { PutAt(f(), 0, Sectors('n', 'n')); },
       {"f:nn", "f:no", "f:on", "f:oo"}},
      {"the sector written before the flush stays",
       {{"f", Sectors('o', 'o')}},
       [&](const Arming&) {
         // One descriptor for all three calls. The flush lies between the writes, so only the
         // second sector is still open to loss.
         const int fd = f();
         PutAt(fd, 0, Sectors('n'));
         if (fdatasync(fd) != 0) _exit(10);
         PutAt(fd, kSector, Sectors('n'));
       },
       {"f:nn", "f:no"}},
      {"a growth: the old length, or the new one with the sector written or zeros",
       {{"f", Sectors('o')}},
       [&](const Arming&) { PutAt(f(), kSector, Sectors('n')); },
       {"f:o", "f:on", "f:o0"}},
      {"a shortening: the short file, or the whole one as it was",
       {{"f", Sectors('o', 'o')}},
       [&](const Arming&) {
         if (ftruncate(f(), kSector) != 0) _exit(10);
       },
       {"f:o", "f:oo"}},
      {"a shortening flushed stays",
       {{"f", Sectors('o', 'o')}},
       [&](const Arming&) {
         const int fd = f();
         if (ftruncate(fd, kSector) != 0) _exit(10);
         Sync(fd);
       },
       {"f:o"}},
      {"an emptying open: the bytes may come back",
       {{"f", Sectors('o')}},
       [&](const Arming&) {
         // The open is the change here: O_TRUNC empties the file without any write.
         const int fd = open(path("f").c_str(), O_WRONLY | O_TRUNC);
         if (fd < 0) _exit(10);
       },
       {"f:", "f:o"}},
      {"a removal may be taken back, with what was written before it",
       {{"f", Sectors('o', 'o')}},
       [&](const Arming&) {
         // The write and the removal are both unflushed. If the name comes back, the first sector
         // may be new ("f:no") or old ("f:oo").
         PutAt(f(), 0, Sectors('n'));
         if (unlink(path("f").c_str()) != 0) _exit(10);
       },
       {"", "f:no", "f:oo"}},
      {"a removal whose folder is flushed stays",
       {{"f", Sectors('o')}},
       [&](const Arming&) {
         if (unlink(path("f").c_str()) != 0) _exit(10);
         // A removal is a change to the folder, so it is the folder that has to be flushed to make
         // it last.
         const int dir = open(folder.Folder().c_str(), O_RDONLY | O_DIRECTORY);
         if (dir < 0) _exit(10);
         Sync(dir);
       },
       {""}},
      {"a rename over a file: both back, or the rename stands",
       {{"f", Sectors('f')}, {"g", Sectors('g')}},
       [&](const Arming&) {
         // The rename is one step: "f:f g:g" or "g:f", never a state in which either content is
         // missing while the other has not moved.
         if (rename(path("f").c_str(), path("g").c_str()) != 0) _exit(10);
       },
       {"f:f g:g", "g:f"}},
      {"a folder's removal may be taken back",
       {},
       [&](const Arming&) {
         // The trailing slash spells the path differently from the mkdir before it, yet it must be
         // taken as the same folder. With the mkdir taken back as well, nothing is left.
         if (mkdir(path("d").c_str(), 0700) != 0 || rmdir((path("d") + "/").c_str()) != 0) {
           _exit(10);
         }
       },
       {"", "d/"}},
      {"removals are taken back newest first",
       {{"f", Sectors('f')}, {"g", Sectors('g')}},
       [&](const Arming&) {
         // g was removed last, so it returns first: g alone or both, but never f alone.
         if (unlink(path("f").c_str()) != 0 || unlink(path("g").c_str()) != 0) _exit(10);
       },
       {"", "g:g", "f:f g:g"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutOutcomes(folder, c.files, c.step), c.outcomes) << c.name;
  }
}

// The small journal of above, over a file of two sectors, so that a power
// cut can keep one span and lose the other.
class TwoSectorFile {
 public:
  static std::string Original() { return std::string(2 * kSector, 'o'); }
  static std::string Result() {
    // Each span lies inside its own sector: "XX" at offsets 1 and 2, "YY" at 513 and 514. Losing
    // one sector therefore leaves a file that is neither the original nor the result.
    std::string result = Original();
    result.replace(1, 2, "XX");
    result.replace(kSector + 1, 2, "YY");
    return result;
  }

  void Arrange() {
    RemoveIfPresent(Journal());
    folder_.Write("f.bin", Original());
  }
  std::string File() const { return folder_.Path("f.bin"); }
  std::string Journal() const { return folder_.Path("f.bin.journal"); }

  std::vector<Fault> Judge() const {
    std::vector<Fault> faults;
    const std::string now = ReadText(File());
    if (now != Original() && now != Result()) faults.push_back({"written in part", ""});
    for (const std::string& name : folder_.Names()) {
      if (name != "f.bin") faults.push_back({"left beside it", name});
    }
    return faults;
  }

 private:
  TestFolder folder_;
};

// The journal, then the file; removed only once the file is flushed, or
// (wrongly) before.
Ending WriteTwoSectorsJournaled(const TwoSectorFile& file, bool removeFirst, const Arming& arming) {
  kill_switch::Arm(arming);
  const int journal = open(file.Journal().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Both spans hold "oo" in the original, hence four times the same letter before the tail.
  Put(journal, "oooo" + kJournalTail);
  if (fsync(journal) != 0) return Ending::Crashed;
  close(journal);
  const int fd = open(file.File().c_str(), O_WRONLY);
  PutAt(fd, 1, "XX");
  PutAt(fd, kSector + 1, "YY");
  // Ending the process here does no harm, as both spans are already in the file for any later
  // reader. A power cut can still drop one of them, and then no journal is left to restore it
  // from.
  if (removeFirst) unlink(file.Journal().c_str());
  if (fsync(fd) != 0) return Ending::Crashed;
  close(fd);
  if (!removeFirst) unlink(file.Journal().c_str());
  return Ending::Completed;
}

// Needs no separate case for a missing journal: its text is empty, so the file is left alone, and
// the unlink fails without effect.
Ending RecoverTwoSectors(const TwoSectorFile& file, const Arming& arming) {
  kill_switch::Arm(arming);
  const std::string journal = ReadText(file.Journal());
  if (journal.size() == 4 + kJournalTail.size() && journal.ends_with(kJournalTail)) {
    const int fd = open(file.File().c_str(), O_WRONLY);
    PutAt(fd, 1, journal.substr(0, 2));
    PutAt(fd, kSector + 1, journal.substr(2, 2));
    if (fsync(fd) != 0) return Ending::Crashed;
    close(fd);
  }
  unlink(file.Journal().c_str());
  return Ending::Completed;
}

// Runs both orders through the same plan. Kills must find nothing in either; power cuts must find
// a fault only where the journal goes first.
TEST(KillMatrixMachineryTest, APowerCutFindsAJournalRemovedBeforeTheFileIsFlushed) {
  for (const bool removeFirst : {false, true}) {
    TwoSectorFile file;
    const kill_matrix::Plan plan{
        .arrange = [&] { file.Arrange(); },
        .run =
            [&](const Arming& arming) {
              return WriteTwoSectorsJournaled(file, removeFirst, arming);
            },
        .restart = [&](const Arming& arming) { return RecoverTwoSectors(file, arming); },
        .judge = [&] { return file.Judge(); },
    };
    EXPECT_EQ(kill_matrix::FaultyRows(kill_matrix::KillAtEveryCall(plan)), "") << removeFirst;
    const kill_matrix::Matrix cuts = kill_matrix::CutPowerAtEveryCall(plan, 8);
    // In the wrong order, a cut before call 7 can keep "XX" and the unlink but lose the sector
    // with "YY"; the restart then finds no journal, and the file stays in part.
    const std::string faulty = kill_matrix::FaultyRows(cuts);
    if (removeFirst) {
      // Before the file's flush, the journal's removal kept and a span lost.
      EXPECT_TRUE(faulty.starts_with("  ended before call 7 (fsync " + file.File())) << faulty;
    } else {
      EXPECT_EQ(faulty, "");
    }
  }
}

}  // namespace
