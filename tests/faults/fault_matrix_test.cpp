// Every fault a user's machine can put in the way of a patch, one row each:
// the user presses "Выбрать файл" and then "Патчить!" (unless an error report
// ended the program first). Each row says what the user sees, and, byte for
// byte, what the original file, its backups and the working copy hold
// afterwards. No row may lose a byte of a file the user had, nothing but
// those files may change, and nothing is left in the temporary folder but
// what a row itself keeps there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/exception.h"
#include "fault_scene.h"
#include "host/host.h"
#include "ips_model.h"
#include "patch/operations.h"
#include "patch/working_copy.h"
#include "payload_bytes.h"
#include "platform_faults.h"
#include "scripted_window.h"
#include "test_files.h"

namespace {

const std::string kBackupMade = "Создана резервная копия файла: ";
const std::string kDone = "Операция завершена!";
const std::string kChooseOriginal = "Выберите оригинальный файл!";
// Stands for the working copy's full path in a row's notices.
const std::string kWorkingCopyPathHere = "<working copy>";
const std::string kNotRemoved = "Не удалось удалить рабочую копию " + kWorkingCopyPathHere + "!";

std::string NotMade(const std::string& name) {
  return "Резервная копия файла " + name + " не создана!";
}

// This process's folder for its working copy, and the copy in it.
const std::string kCopyFolder = "tmp/tesselk-" + std::to_string(OwnProcessId());
const std::string kWorkingCopy = kCopyFolder + "/fix.exe_backup";
// Where every patch executable of that name once made its copy.
const std::string kSharedCopy = "tmp/fix.exe_backup";
// With "_backup" appended, one character longer than a file name may be.
const std::string kLongName = std::string(245, 'g') + ".dat";

// A volume given for the full-disk rows must have less room than a payload
// can make a file grow.
constexpr uintmax_t kLargestGrowth = 0xFFFFFF + 0xFFFF;

const Bytes kOriginal = BytesOf("0123456789");
const Bytes kBystander = BytesOf("a file beside the original");
const Bytes kOlderBackup = BytesOf("an older backup");
const Bytes kPayload =
    Payload({DataRecord(2, BytesOf("XY")), RunRecord(8, 4, 'z'), DataRecord(14, BytesOf("end"))});
const Bytes kOtherPayload = Payload({RunRecord(0, 10, '!'), DataRecord(12, BytesOf("other"))});

enum class Content {
  Absent,
  Before,   // the file as the user had it when pressing "Выбрать файл"
  Patched,  // that file with every record of the payload written into it
  Exe,      // the patch executable
  Planted,  // what the row itself put there
  Folder,
  OlderBackup,
};

// What a row's steps work with, and what they leave for the checks.
struct Stage {
  FaultScene& scene;
  std::string originalName;
  uintmax_t room;  // on the small volume
  std::map<std::string, Bytes> planted;

  // Files a row expects besides the tracked ones, and their bytes afterwards.
  std::map<std::string, Bytes> expected;
  // Files and folders a row expects to be gone afterwards, with all they held.
  std::vector<std::string> gone;
  // Another patch executable's process holding its working copy.
  std::unique_ptr<RunningProgram> holder;

  std::string Original() const { return "data/" + originalName; }
  void Plant(const std::string& name, const Bytes& bytes) {
    scene.MakeFolder(name.substr(0, name.rfind('/')));
    scene.Write(name, bytes);
    planted[name] = bytes;
  }
  // A folder as a run of a patch executable leaves it in the temporary
  // folder: the files given, and its last change this long ago.
  void PlantFolder(const std::string& name, const std::vector<std::string>& files,
                   uint32_t writtenAgo = 0) {
    scene.MakeFolder(name);
    for (const std::string& file : files) {
      scene.MakeFolder(name + "/" + file.substr(0, file.rfind('/') + 1));
      scene.Write(name + "/" + file, kBystander);
    }
    if (writtenAgo > 0) SetWrittenAgo(scene.Path(name), writtenAgo);
  }
  // Starts another patch executable, as this test program, that makes its
  // working copy and holds it; returns its folder once it has one.
  std::string StartHolder() {
    const std::string ready = scene.Path("start/holder-ready");
    holder = std::make_unique<RunningProgram>(
        OwnExecutablePath(),
        std::vector<std::string>{"--hold-working-copy", scene.Path("exe/fix.exe"), ready,
                                 scene.Path("start/holder-release")});
    EXPECT_TRUE(holder->Started());
    for (int i = 0; i < 3000 && !std::filesystem::exists(FsPath(ready)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(std::filesystem::exists(FsPath(ready))) << "the holder made no working copy";
    scene.Remove("start/holder-ready");
    return "tmp/tesselk-" + std::to_string(holder->Id());
  }
};

// Another patch executable, run to its end in a process of its own (this
// test program with --instance) while this one is held; true when it ended
// in "Операция завершена!".
bool RunAnotherInstance(Stage& s, const std::string& exe, const std::string& original) {
  return RunProgram(OwnExecutablePath(), {"--instance", s.scene.Path(exe), s.scene.Path(original),
                                          s.scene.Path("start/")}) == 0;
}

// What a row does each time one of its operations has made its working copy,
// before reading it.
std::function<void()> whileCopyMade;
void OnWorkingCopyMade() {
  if (whileCopyMade) whileCopyMade();
}

// Another program holds a file: the original, sharing it with nobody, or the
// working copy, letting others read and write it but not delete it.
enum class Hold { None, OriginalWhenChoosing, OriginalWhenApplying, WorkingCopyWhenApplying };

// What the operations read the payload from: a working copy, or the
// executable itself when no copy can be had; or, as the choice does wherever
// it can, the executable itself with no copy at all, kept for the apply.
// Every row but those of the last kind reads through a copy, as where the
// executable cannot be read directly.
enum class Read { Copy, Executable, Directly };

struct FaultRow {
  const char* name;
  Placement placement = Placement::Local;
  Hold hold = Hold::None;
  bool backup = false;
  Bytes payload = kPayload;
  std::string originalName = "game.dat";
  std::function<void(Stage&)> arrange = {};  // before "Выбрать файл"
  std::function<void(Stage&)> between = {};  // after it, before "Патчить!"
  // Each time an operation has made its working copy, before it reads it.
  std::function<void(Stage&)> whileCopyMade = {};
  int rounds = 1;          // of both clicks, one after the other
  Read read = Read::Copy;  // by every operation that got as far

  std::vector<std::string> notices = {};  // in order, over both clicks
  int32_t ioCode = 0;                     // of the error report that ended the program; 0: none
  std::string errorText = {};             // its message line
  Content original = Content::Before;
  Content backup1 = Content::Absent;  // <original>_backup
  Content backup2 = Content::Absent;  // <original>_backup2
  Content workingCopy = Content::Absent;
};

void PrintTo(const FaultRow& row, std::ostream* out) {
  *out << row.name;
}

Bytes Cut(Bytes bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

Bytes Replaced(Bytes bytes, std::string_view from, std::string_view to) {
  const Bytes pattern = BytesOf(from);
  for (size_t at = 0; at + pattern.size() <= bytes.size(); ++at) {
    if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + at)) {
      std::copy(to.begin(), to.end(), bytes.begin() + at);
      break;
    }
  }
  return bytes;
}

const std::string kPatchChanged =
    "Файл патча изменился после выбора файла.\r\nВыберите файл снова.";

// Nothing of ours under the temporary folder.
void ExpectTemporaryFolderEmpty(const Stage& s) {
  for (const auto& [name, bytes] : s.scene.Take()) {
    EXPECT_FALSE(name.starts_with("tmp/") && name != "tmp/") << name << " in the temporary folder";
  }
}

const FaultRow kRows[] = {
    {
        // Read directly, the patch needs no copy: a dead run's folder goes,
        // and nothing is made in the temporary folder.
        .name = "ReadDirectlyNothingInTheTemporaryFolder",
        .backup = true,
        .arrange =
            [](Stage& s) {
              s.PlantFolder("tmp/tesselk-999991", {"tesselk.lock", "fix.exe_backup"});
              s.gone = {"tmp/tesselk-999991"};
            },
        .between = ExpectTemporaryFolderEmpty,
        .read = Read::Directly,
        .notices = {kBackupMade + "game.dat_backup", kDone},
        .original = Content::Patched,
        .backup1 = Content::Before,
    },
    {
        // The choice keeps what it read: another patch executable in this
        // one's place changes nothing of what is written.
        .name = "ReadDirectlyExecutableReplacedBetweenTheClicks",
        .backup = true,
        .between =
            [](Stage& s) {
              s.scene.Write("exe/fix.exe", PatchExecutable(kOtherPayload));
              s.expected["exe/fix.exe"] = PatchExecutable(kOtherPayload);
            },
        .read = Read::Directly,
        .notices = {kBackupMade + "game.dat_backup", kDone},
        .original = Content::Patched,
        .backup1 = Content::Before,
    },
    {
        .name = "ReadDirectlyExecutableRemovedBetweenTheClicks",
        .between =
            [](Stage& s) {
              s.scene.Remove("exe/fix.exe");
              s.gone.push_back("exe/fix.exe");
            },
        .read = Read::Directly,
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        // Read through a copy, the apply reads a copy again, and another
        // patch in its place is refused before anything is written.
        .name = "ExecutableReplacedBetweenTheClicks",
        .backup = true,
        .between =
            [](Stage& s) {
              s.scene.Write("exe/fix.exe", PatchExecutable(kOtherPayload));
              s.expected["exe/fix.exe"] = PatchExecutable(kOtherPayload);
            },
        .notices = {kPatchChanged},
    },
    {
        .name = "NothingGoesWrong",
        .backup = true,
        .notices = {kBackupMade + "game.dat_backup", kDone},
        .original = Content::Patched,
        .backup1 = Content::Before,
    },
    {
        .name = "OriginalMissing",
        .arrange = [](Stage& s) { s.scene.Remove(s.Original()); },
        .ioCode = 2,
        .errorText = "File not found",
        .original = Content::Absent,
    },
    {
        .name = "OriginalReadOnly",
        .arrange = [](Stage& s) { s.scene.MakeReadOnly(s.Original()); },
        .ioCode = 5,
        .errorText = "File access denied",
    },
    {
        .name = "OriginalIsAFolder",
        .arrange =
            [](Stage& s) {
              s.scene.Remove(s.Original());
              s.scene.MakeFolder(s.Original());
            },
        .ioCode = 5,
        .errorText = "File access denied",
        .original = Content::Folder,
    },
    {
        .name = "OriginalHeldWithoutSharing",
        .hold = Hold::OriginalWhenChoosing,
        .ioCode = 32,
        .errorText = "I/O error 32",
    },
    {
        // The backup cannot read it: the apply stops before writing anything.
        .name = "OriginalHeldWithoutSharingBeforeApplying",
        .hold = Hold::OriginalWhenApplying,
        .backup = true,
        .notices = {NotMade("game.dat_backup")},
    },
    {
        // The patch is applied; only the working copy stays behind.
        .name = "WorkingCopyCannotBeRemoved",
        .hold = Hold::WorkingCopyWhenApplying,
        .notices = {kDone, kNotRemoved},
        .original = Content::Patched,
        .workingCopy = Content::Exe,
    },
    {
        .name = "OriginalGoneBeforeApplying",
        .between = [](Stage& s) { s.scene.Remove(s.Original()); },
        .ioCode = 2,
        .errorText = "File not found",
        .original = Content::Absent,
    },
    {
        .name = "OriginalReadOnlyBeforeApplying",
        .backup = true,
        .between = [](Stage& s) { s.scene.MakeReadOnly(s.Original()); },
        .notices = {kBackupMade + "game.dat_backup"},
        .ioCode = 5,
        .errorText = "File access denied",
        .backup1 = Content::Before,
    },
    {
        // The file is extended to its final size before the first byte is
        // written, so the volume turns out too small while nothing has changed.
        .name = "DiskFullWhenTheFileGrows",
        .placement = Placement::OriginalOnSmallVolume,
        .backup = true,
        .payload = Payload({DataRecord(2, BytesOf("XY")), DataRecord(0xFFFFFF, BytesOf("far"))}),
        .notices = {kBackupMade + "game.dat_backup"},
        .ioCode = 101,
        .errorText = "Disk full",
        .backup1 = Content::Before,
    },
    {
        // No backup, not even a partial one; and no patching without it.
        .name = "DiskFullForTheBackup",
        .placement = Placement::OriginalOnSmallVolume,
        .backup = true,
        .arrange =
            [](Stage& s) {
              Bytes large(static_cast<size_t>(s.room * 2 / 3), 'o');
              s.scene.Write(s.Original(), large);
            },
        .notices = {NotMade("game.dat_backup")},
    },
    {
        // No copy fits: the executable itself is read, and no part of a copy stays.
        .name = "DiskFullForTheWorkingCopy",
        .placement = Placement::TemporaryOnSmallVolume,
        .arrange =
            [](Stage& s) {
              s.scene.Write("exe/fix.exe",
                            PatchExecutable(kPayload, static_cast<size_t>(s.room) + 4096));
            },
        .read = Read::Executable,
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        .name = "TemporaryFolderMissing",
        .arrange = [](Stage& s) { s.scene.Remove("tmp"); },
        .read = Read::Executable,
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        .name = "TemporaryFolderIsAFile",
        .arrange =
            [](Stage& s) {
              s.scene.Remove("tmp");
              s.scene.Write("tmp", kBystander);
            },
        .read = Read::Executable,
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        .name = "TemporaryFolderReadOnly",
        .arrange = [](Stage&) { SetTemporaryFolder(ReadOnlyFolder()); },
        .read = Read::Executable,
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        // Files and other programs' folders under every name the copy's
        // folder may take: all stay, and the executable itself is read.
        .name = "EveryWorkingCopyFolderNameTaken",
        .arrange =
            [](Stage& s) {
              for (int n = 1; n <= kWorkingCopyFolderNames; ++n) {
                const std::string name = kCopyFolder + (n > 1 ? "-" + std::to_string(n) : "");
                s.Plant(n % 2 == 1 ? name : name + "/notes.txt", kBystander);
              }
            },
        .read = Read::Executable,
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        // Somebody else's folder where the copy's folder goes: the next name is taken.
        .name = "WorkingCopyNameTakenByAFolder",
        .arrange = [](Stage& s) { s.scene.MakeFolder(kWorkingCopy); },
        .notices = {kDone},
        .original = Content::Patched,
        .workingCopy = Content::Folder,
    },
    {
        // Left read-only by a run of another payload that crashed under this
        // process number: replaced, never applied.
        .name = "StaleReadOnlyWorkingCopyIsReplaced",
        .arrange =
            [](Stage& s) {
              s.Plant(kWorkingCopy, PatchExecutable(kOtherPayload));
              s.scene.MakeReadOnly(kWorkingCopy);
            },
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        // Another patch executable's copy under the name all of them once
        // shared is no concern of this one.
        .name = "CopyUnderTheSharedNameIsLeftAlone",
        .arrange =
            [](Stage& s) {
              s.Plant(kSharedCopy, PatchExecutable(kOtherPayload));
              s.scene.MakeReadOnly(kSharedCopy);
            },
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        // As unpacked from a disc image: the copy must not stay read-only, or
        // the next run could neither replace nor remove it.
        .name = "ReadOnlyPatchExecutableTwice",
        .arrange = [](Stage& s) { s.scene.MakeReadOnly("exe/fix.exe"); },
        .rounds = 2,
        .notices = {kDone, kDone},
        .original = Content::Patched,
    },
    {
        // Another fix.exe from another folder, applied to its own file while
        // this one holds its fresh working copy, every time, before reading it.
        .name = "AnotherPatchOfTheSameNameAtTheSameTime",
        .arrange =
            [](Stage& s) {
              s.scene.MakeFolder("other");
              s.scene.Write("other/fix.exe", PatchExecutable(kOtherPayload));
              s.scene.Write("other/game.dat", kOriginal);
              s.expected["other/game.dat"] =
                  model::Applied(kOriginal, model::ReadStream(kOtherPayload, 5).records);
            },
        .whileCopyMade =
            [](Stage& s) { EXPECT_TRUE(RunAnotherInstance(s, "other/fix.exe", "other/game.dat")); },
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        // The same patch executable started twice on one file.
        .name = "SamePatchTwiceOnOneFileAtTheSameTime",
        .whileCopyMade =
            [](Stage& s) { EXPECT_TRUE(RunAnotherInstance(s, "exe/fix.exe", s.Original())); },
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        // A folder where the backup is written before it gets its name.
        .name = "BackupCannotBeMade",
        .backup = true,
        .arrange = [](Stage& s) { s.scene.MakeFolder(s.Original() + "_tslkbk~"); },
        .notices = {NotMade("game.dat_backup")},
    },
    {
        // No room for the journal's name: nothing is written, no backup made.
        .name = "JournalCannotBeMade",
        .backup = true,
        .originalName = kLongName,
        .notices = {"Не удалось создать файл " + kLongName + "_journal рядом с " + kLongName +
                    ".\r\nФайл не изменён."},
    },
    {
        // An existing backup is never replaced: it may be the only copy of
        // the file as it was before an earlier patch.
        .name = "BackupAlreadyExists",
        .backup = true,
        .arrange = [](Stage& s) { s.scene.Write(s.Original() + "_backup", kOlderBackup); },
        .notices = {kBackupMade + "game.dat_backup2", kDone},
        .original = Content::Patched,
        .backup1 = Content::OlderBackup,
        .backup2 = Content::Before,
    },
    {
        .name = "NoPayload",
        .arrange = [](Stage& s) { s.scene.Write("exe/fix.exe", StubImage(4096)); },
        .ioCode = 100,
        .errorText = "End of file",
    },
    {
        // The apply makes the working copy afresh, so whatever became of
        // it since the listing, the executable's own records are written.
        .name = "WorkingCopyHeaderChangedBeforeApplying",
        .backup = true,
        .between =
            [](Stage& s) {
              s.Plant(kWorkingCopy, Replaced(s.scene.Read("exe/fix.exe"), "PATCH", "PATCX"));
            },
        .notices = {kBackupMade + "game.dat_backup", kDone},
        .original = Content::Patched,
        .backup1 = Content::Before,
    },
    {
        .name = "PayloadCutOff",
        .payload = Cut(kPayload, kPayload.size() - 5),
        .ioCode = 100,
        .errorText = "End of file",
    },
    {
        .name = "WorkingCopyCutOffBeforeApplying",
        .backup = true,
        .between =
            [](Stage& s) {
              const Bytes copy = s.scene.Read("exe/fix.exe");
              s.Plant(kWorkingCopy, Cut(copy, copy.size() - 5));
            },
        .notices = {kBackupMade + "game.dat_backup", kDone},
        .original = Content::Patched,
        .backup1 = Content::Before,
    },
    {
        .name = "WorkingCopyNameTakenByAFolderBeforeApplying",
        .backup = true,
        .between = [](Stage& s) { s.scene.MakeFolder(kWorkingCopy); },
        .notices = {kBackupMade + "game.dat_backup", kDone},
        .original = Content::Patched,
        .backup1 = Content::Before,
        .workingCopy = Content::Folder,
    },
    {
        .name = "WorkingCopyFolderTakenByAFileBeforeApplying",
        .backup = true,
        .between = [](Stage& s) { s.Plant(kCopyFolder, BytesOf("in the way")); },
        .notices = {kBackupMade + "game.dat_backup", kDone},
        .original = Content::Patched,
        .backup1 = Content::Before,
    },
    {
        // Killed while it held its working copy: the next copy made removes
        // what it left, as nobody holds its lock any more.
        .name = "FolderOfAKilledRunIsRemoved",
        .arrange =
            [](Stage& s) {
              s.gone.push_back(s.StartHolder());
              s.holder->Kill();
            },
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        // Its lock is held, so its folder stays as it is.
        .name = "FolderOfARunningOneIsLeftAlone",
        .arrange = [](Stage& s) { s.StartHolder(); },
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        // What other runs left in the temporary folder: only folders named
        // as ours that hold nothing but our lock and copies go, when their
        // lock is held by nobody, or, without a lock (a build from before
        // it), once they are a day old, or when they are empty.
        .name = "FoldersLeftByOtherRuns",
        .arrange =
            [](Stage& s) {
              constexpr uint32_t kTwoDays = 2 * 24 * 3600;
              const std::vector<std::string> lockAndCopy = {"tesselk.lock", "fix.exe_backup"};
              s.PlantFolder("tmp/tesselk-999991", lockAndCopy);
              s.PlantFolder("tmp/tesselk-999992-3", {"tesselk.lock", "other.exe_backup"});
              s.PlantFolder("tmp/tesselk-999993", {"fix.exe_backup"}, kTwoDays);
              s.PlantFolder("tmp/tesselk-999994", {});
              s.scene.MakeReadOnly("tmp/tesselk-999991/fix.exe_backup");
              s.gone = {"tmp/tesselk-999991", "tmp/tesselk-999992-3", "tmp/tesselk-999993",
                        "tmp/tesselk-999994"};
              // Left as they are:
              s.PlantFolder("tmp/tesselk-999995", {"fix.exe_backup"});
              s.PlantFolder("tmp/tesselk-999996", {"tesselk.lock", "fix.exe_backup", "notes.txt"},
                            kTwoDays);
              s.PlantFolder("tmp/tesselk-999997", {"tesselk.lock", "fix.exe_backup", "sub/x"});
              s.PlantFolder("tmp/tesselk-notes", lockAndCopy, kTwoDays);
              s.Plant("tmp/tesselk-999999", kBystander);
              s.PlantFolder("tmp/tesselk-999999-2", {"tesselk.lock", "fix.exe_backup"});
              s.scene.Remove("tmp/tesselk-999999-2/tesselk.lock");
              s.scene.MakeFolder("tmp/tesselk-999999-2/tesselk.lock");
            },
        .notices = {kDone},
        .original = Content::Patched,
    },
    {
        .name = "RecordsPast16MiB",
        .payload =
            Payload({DataRecord(0xFFFFFF, Bytes(0xFFFF, 0xD7)), RunRecord(0xFFFF00, 0xFFFF, 0x5A),
                     DataRecord(0xFFFFFE, BytesOf("last"))}),
        .notices = {kDone},
        .original = Content::Patched,
    },
};

class FaultMatrix : public ::testing::TestWithParam<FaultRow> {};

std::optional<Exception> Raised(void (*operation)(PatchWindow&, Session&), PatchWindow& window,
                                Session& session) {
  try {
    operation(window, session);
  } catch (const Exception& e) {
    return e;
  }
  return std::nullopt;
}

// The first difference, rather than two files' worth of bytes.
std::string Difference(const std::optional<Bytes>& want, const std::optional<Bytes>& got) {
  if (!want && !got) return "";
  if (!want || !got) return want ? "missing" : "present";
  if (want->size() != got->size()) {
    return "size " + std::to_string(got->size()) + " instead of " + std::to_string(want->size());
  }
  for (size_t i = 0; i < want->size(); ++i) {
    if ((*want)[i] != (*got)[i]) return "differs at byte " + std::to_string(i);
  }
  return "";
}

void ExpectFile(const Picture& after, const std::string& name, Content content,
                const std::optional<Bytes>& want) {
  const bool isFile = after.contains(name);
  const bool isFolder = after.contains(name + "/");
  switch (content) {
    case Content::Absent:
      EXPECT_FALSE(isFile || isFolder) << name << " should not be there";
      return;
    case Content::Folder:
      EXPECT_TRUE(isFolder) << name << " should be a folder";
      return;
    default:
      ASSERT_TRUE(isFile) << name << " is missing";
      EXPECT_EQ(Difference(want, after.at(name)), "") << name;
  }
}

TEST_P(FaultMatrix, WhatTheUserSeesAndWhatTheFilesHold) {
  const FaultRow& row = GetParam();
  if (row.hold != Hold::None && !CanHoldFiles()) {
    GTEST_SKIP() << "only Windows holds a file without sharing it";
  }
  std::optional<uintmax_t> room;
  if (row.placement != Placement::Local) {
    const std::string volume = FaultScene::SmallVolume();
    if (volume.empty()) GTEST_SKIP() << "TESSELK_SMALL_VOLUME is not set";
    room = FaultScene::SmallVolumeRoom(kLargestGrowth);
    if (!room) GTEST_SKIP() << "TESSELK_SMALL_VOLUME has room for the largest payload";
  }

  FaultScene scene(row.placement);
  Stage stage{scene, row.originalName, room.value_or(0), {}, {}, {}, {}};
  scene.Write("exe/fix.exe", PatchExecutable(row.payload));
  scene.Write(stage.Original(), kOriginal);
  scene.Write("data/readme.txt", kBystander);
  if (row.arrange) row.arrange(stage);
  Picture before = scene.Take();
  const auto at = [&](const std::string& name) {
    const auto found = before.find(name);
    return found != before.end() ? found->second : std::nullopt;
  };
  const std::optional<Bytes> original = at(stage.Original());
  const std::optional<Bytes> exe = at("exe/fix.exe");

  ScriptedWindow window;
  Session session = scene.NewSession();
  window.CheckBackup(row.backup);
  std::unique_ptr<FileHold> hold;
  const auto holdIf = [&](Hold when) {
    if (row.hold != when) return;
    hold = when == Hold::WorkingCopyWhenApplying
               ? std::make_unique<FileHold>(scene.Path(kWorkingCopy), Sharing::ReadingAndWriting)
               : std::make_unique<FileHold>(scene.Path(stage.Original()), Sharing::Nothing);
    ASSERT_TRUE(hold->Holds());
  };
  // The working copy exists only while an operation runs: it is held from
  // the moment the apply has made it.
  bool applying = false;
  std::vector<Read> reads;
  whileCopyMade = [&] {
    reads.push_back(WorkingCopyPath() == scene.Path("exe/fix.exe") ? Read::Executable : Read::Copy);
    if (applying) holdIf(Hold::WorkingCopyWhenApplying);
    if (row.whileCopyMade) row.whileCopyMade(stage);
  };
  SetWorkingCopyMadeHook(OnWorkingCopyMade);
  ReadPatchExecutableThroughCopy(row.read != Read::Directly);
  std::optional<Exception> error;
  for (int round = 0; round < row.rounds && !error; ++round) {
    window.WillAnswer(scene.Path(stage.Original()));
    holdIf(Hold::OriginalWhenChoosing);
    error = Raised(ChooseAndList, window, session);
    if (!error) {
      if (row.between) row.between(stage);
      holdIf(Hold::OriginalWhenApplying);
      applying = true;
      error = Raised(ApplyPatch, window, session);
      applying = false;
    }
    hold.reset();
  }
  SetWorkingCopyMadeHook(nullptr);
  ReadPatchExecutableThroughCopy(false);
  whileCopyMade = nullptr;
  Picture after = scene.Take();

  std::vector<std::string> notices = row.notices;
  for (std::string& notice : notices) {
    const size_t at = notice.find(kWorkingCopyPathHere);
    if (at != std::string::npos) notice.replace(at, kWorkingCopyPathHere.size(), WorkingCopyPath());
  }
  EXPECT_EQ(window.Notices(), notices);
  if (row.read == Read::Directly) {
    EXPECT_TRUE(reads.empty()) << "a working copy was made";
  }
  for (const Read read : reads) {
    EXPECT_EQ(read, row.read) << (row.read == Read::Copy
                                      ? "the executable was read in place of a copy"
                                      : "a copy was read");
  }
  if (row.ioCode == 0) {
    EXPECT_FALSE(error.has_value()) << "error " << error->Code << ": " << error->Message;
  } else {
    ASSERT_TRUE(error.has_value()) << "no error report";
    EXPECT_EQ(error->Kind, ExceptionKind::IoFailure);
    EXPECT_EQ(error->Code, row.ioCode);
    EXPECT_EQ(error->Message, row.errorText);
  }

  const auto contentOf = [&](Content content, const std::string& name) -> std::optional<Bytes> {
    switch (content) {
      case Content::Before:
        return original;
      case Content::Patched: {
        const Bytes executable = exe.value_or(Bytes{});
        const std::optional<size_t> marker = model::FindMarker(executable);
        if (!marker || !original) return std::nullopt;
        return model::Applied(*original, model::ReadStream(executable, *marker + 9).records);
      }
      case Content::Exe:
        return exe;
      case Content::Planted:
        return stage.planted.contains(name) ? std::optional<Bytes>(stage.planted.at(name))
                                            : std::nullopt;
      case Content::OlderBackup:
        return kOlderBackup;
      default:
        return std::nullopt;
    }
  };
  // The copy's folder goes with the copy, unless a row put something there.
  const Content copyFolder = row.workingCopy != Content::Absent    ? Content::Folder
                             : stage.planted.contains(kCopyFolder) ? Content::Planted
                                                                   : Content::Absent;
  std::vector<std::pair<std::string, Content>> tracked = {
      {stage.Original(), row.original},
      {stage.Original() + "_backup", row.backup1},
      {stage.Original() + "_backup2", row.backup2},
      {kWorkingCopy, row.workingCopy},
      {kCopyFolder, copyFolder},
  };
  for (const auto& [name, content] : tracked) {
    ExpectFile(after, name, content, contentOf(content, name));
  }
  for (const auto& [name, bytes] : stage.expected) {
    ExpectFile(after, name, Content::Planted, bytes);
    tracked.emplace_back(name, Content::Planted);
  }
  // Whatever was under a folder that is gone is gone with it.
  for (const std::string& name : stage.gone) {
    ExpectFile(after, name, Content::Absent, std::nullopt);
    for (Picture* picture : {&before, &after}) {
      std::erase_if(*picture,
                    [&](const auto& entry) { return entry.first.starts_with(name + "/"); });
    }
    tracked.emplace_back(name, Content::Absent);
  }

  // Nothing else changed, and nothing appeared anywhere else.
  Picture untrackedBefore = before;
  Picture untrackedAfter = after;
  for (const auto& [name, content] : tracked) {
    for (Picture* picture : {&untrackedBefore, &untrackedAfter}) {
      picture->erase(name);
      picture->erase(name + "/");
    }
  }
  for (const auto& [name, bytes] : untrackedAfter) {
    EXPECT_TRUE(untrackedBefore.contains(name)) << name << " appeared";
  }
  for (const auto& [name, bytes] : untrackedBefore) {
    const auto found = untrackedAfter.find(name);
    if (found == untrackedAfter.end()) {
      ADD_FAILURE() << name << " disappeared";
    } else {
      EXPECT_EQ(Difference(bytes, found->second), "") << name;
    }
  }
}

// Unless the patch was applied to the end, the user's file stays as it was:
// a row may not settle for a file written in part.
TEST(FaultTable, NoRowSettlesForAPartlyWrittenFile) {
  for (const FaultRow& row : kRows) {
    const bool completed =
        std::find(row.notices.begin(), row.notices.end(), kDone) != row.notices.end();
    if (!completed) {
      EXPECT_TRUE(row.original == Content::Before || row.original == Content::Absent ||
                  row.original == Content::Folder)
          << row.name;
    }
  }
}

#ifndef _WIN32
// Runs side by side, each sweeping the temporary folder for what runs gone
// left while the others make their copies in it: a sweep that finds a
// folder being made never takes it away from its run, which either keeps
// its copy or reads the executable itself.
TEST(WorkingCopies, OfRunsSideBySideStayWithTheirRuns) {
  TestFolder folder;
  const std::string exe = folder.Write("fix.exe", Bytes(4096, 0x5A));
  ASSERT_TRUE(MakeFolder(folder.Path("tmp")));
  constexpr int kRuns = 4;
  constexpr int kRounds = 1000;
  pid_t runs[kRuns];
  for (pid_t& run : runs) {
    run = fork();
    if (run == 0) {
      setenv("TMPDIR", folder.Path("tmp").c_str(), 1);
      SetPatchExecutablePath(exe);
      int lost = 0;
      for (int i = 0; i < kRounds; ++i) {
        if (!MakeWorkingCopy()) ++lost;
        if (!IsExistingFile(WorkingCopyPath())) ++lost;
        RemoveWorkingCopy();
      }
      _exit(lost == 0 ? 0 : 1);
    }
  }
  int lostIn = 0;
  for (const pid_t run : runs) {
    int status = 0;
    waitpid(run, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++lostIn;
  }
  EXPECT_EQ(lostIn, 0) << "runs whose working copy went while they held it";
}
#endif

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FaultRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
