#include "patch/working_copy.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "base/texts.h"
#include "host/file_handle.h"
#include "host/host.h"

namespace {

constexpr std::string_view kFolderLead = "tesselk-";
// A folder of ours without a lock file was made by a build from before the
// lock, or by a process killed before it made one or after it removed it.
// Such a build keeps its copy only while an operation runs, so a day later
// it is left over for sure; a younger one may still be in use and stays,
// unless it bears this process's number, which no other living process has,
// or is empty (a process that finds its folder gone takes another way).
constexpr uint32_t kUnlockedFolderAge = 24 * 60 * 60;
static_assert(kWorkingCopyFolderNames <= 9, "the folder's number is one digit");

enum class Made : uint8_t { Nothing, Copy, Executable };
Made made = Made::Nothing;
Text madeFolder;  // of the last copy made
FileHandle lock;

void (*madeHook)() = nullptr;
Text executableOverride;
bool readInPlace = false;
bool readThroughCopy = false;
ByteFile workingCopyFile;

Text FolderChoice(const Text& temporary, int n) {
  Text folder = Joined({temporary, kFolderLead, DecimalText(static_cast<int32_t>(OwnProcessId()))});
  if (n > 1) {
    folder += '-';
    folder += static_cast<char>('0' + n);
  }
  // The temporary folder's own delimiter, so that the path reads as one.
  folder += temporary.empty() ? '/' : temporary.back();
  return folder;
}

// What a walk through one folder of ours finds, and, once it is known to be
// left over, removes.
struct FolderSweep {
  const Text& folder;
  bool removing = false;
  bool locked = false;
  bool ours = true;
  bool empty = true;
};

bool SweepEntry(const FolderEntry& entry, void* context) {
  FolderSweep& sweep = *static_cast<FolderSweep*>(context);
  const bool isLock = entry.Name == kWorkingCopyLockName;
  sweep.ours = entry.Kind == EntryKind::File && (isLock || entry.Name.ends_with(kBackupSuffix));
  sweep.locked = sweep.locked || isLock;
  sweep.empty = false;
  // The lock goes last: a sweep ended halfway leaves a folder that is still
  // known for left over.
  if (sweep.removing && sweep.ours && !isLock) {
    const Text path = Joined({sweep.folder, entry.Name});
    MakeWritable(path);
    RemoveFile(path);
  }
  return sweep.ours;
}

// Removes a folder of ours that its process left: one whose lock nobody
// holds, or, when old is true, one without a lock. A folder holding anything
// but our lock and copies is nobody's to remove; what cannot be removed stays.
void RemoveIfLeft(const Text& folder, bool old) {
  FolderSweep sweep{folder};
  if (!VisitFolder(folder, {}, SweepEntry, &sweep) || !sweep.ours) return;
  const Text lockPath = Joined({folder, kWorkingCopyLockName});
  // Taken only once its holder is gone, and held while the copies go, so
  // that no other run takes the folder for left over meanwhile.
  FileHandle taken;
  if (sweep.locked) {
    taken = TakeHeldFile(lockPath);
  } else if (old || sweep.empty) {
    // Claimed with a lock of its own first: the process it belongs to may be
    // making it right now, and then holds the lock already, or finds it
    // taken and goes another way.
    taken = CreateHeldFile(lockPath);
  }
  if (!taken.IsValid()) return;
  sweep.removing = true;
  VisitFolder(folder, {}, SweepEntry, &sweep);
  taken.Reset();
  RemoveFile(lockPath);
  RemoveFolder(folder);
}

struct TemporarySweep {
  const Text& temporary;
  uint64_t dayAgo;
};

// tesselk-<number> and tesselk-<number>-<n>, as FolderChoice names them: the
// lead, then digits and dashes.
bool IsOurFolderName(const Text& name) {
  for (size_t i = kFolderLead.size(); i < name.size(); ++i) {
    if ((name[i] < '0' || name[i] > '9') && name[i] != '-') return false;
  }
  return name.size() > kFolderLead.size();
}

bool LeftFolderEntry(const FolderEntry& entry, void* context) {
  const TemporarySweep& sweep = *static_cast<TemporarySweep*>(context);
  if (entry.Kind == EntryKind::Folder && IsOurFolderName(entry.Name)) {
    const Text& temporary = sweep.temporary;
    RemoveIfLeft(Joined({temporary, entry.Name, std::string_view(&temporary.back(), 1)}),
                 entry.Written < sweep.dayAgo);
  }
  return true;
}

// Removes the folders that processes gone since left in temporary.
void SweepLeftFolders(const Text& temporary) {
  if (temporary.empty()) return;
  TemporarySweep left{temporary, TimeSecondsAgo(kUnlockedFolderAge)};
  VisitFolder(temporary, kFolderLead, LeftFolderEntry, &left);
}

// Tells the hook, and says that the copy is ready.
bool CopyReady() {
  if (madeHook != nullptr) madeHook();
  return true;
}

}  // namespace

Text PatchExecutablePath() {
  return executableOverride.empty() ? OwnExecutablePath() : executableOverride;
}

void SetPatchExecutablePath(Text path) {
  executableOverride = std::move(path);
}

void ReadPatchExecutableInPlace(bool inPlace) {
  readInPlace = inPlace;
}

void ReadPatchExecutableThroughCopy(bool throughCopy) {
  readThroughCopy = throughCopy;
}

Text WorkingCopyFolderChoice(int n) {
  return FolderChoice(TemporaryDirectory(), n);
}

Text WorkingCopyName() {
  return Joined({NamePart(PatchExecutablePath()), kBackupSuffix});
}

Text WorkingCopyFolder() {
  return madeFolder;
}

Text WorkingCopyPath() {
  if (made == Made::Executable) return PatchExecutablePath();
  return Joined({WorkingCopyFolder(), WorkingCopyName()});
}

ByteFile* OpenPatchExecutableDirectly() {
  if (readThroughCopy) return nullptr;
  if (!readInPlace) SweepLeftFolders(TemporaryDirectory());
  ByteFile* const file = &WorkingCopyFile();
  file->BindName(PatchExecutablePath());
  return file->TryOpen(ByteFile::OpenMode::Read) == 0 ? file : nullptr;
}

bool MakeWorkingCopy() {
  if (readInPlace) {
    if (!IsExistingFile(PatchExecutablePath())) return false;
    made = Made::Executable;
    return CopyReady();
  }
  const Text temporary = TemporaryDirectory();
  SweepLeftFolders(temporary);
  const Text executable = PatchExecutablePath();
  // Another name helps only when the name is taken; a folder that cannot be
  // made or a copy that fails would fail under every name.
  for (int n = 1; n <= kWorkingCopyFolderNames; ++n) {
    const Text folder = FolderChoice(temporary, n);
    NewFolder result = CreateFolder(folder);
    if (result == NewFolder::Taken) {
      RemoveIfLeft(folder, true);
      result = CreateFolder(folder);
    }
    if (result == NewFolder::Taken) continue;
    if (result == NewFolder::Failed) break;
    made = Made::Copy;
    madeFolder = folder;
    lock = CreateHeldFile(Joined({folder, kWorkingCopyLockName}));
    const Text path = Joined({folder, WorkingCopyName()});
    if (lock.IsValid() && CopyFileReplacing(executable, path) && MakeWritable(path))
      return CopyReady();
    RemoveWorkingCopy();
    break;
  }
  // Nowhere to copy it: the executable itself is read, opened for reading
  // and shared, as the start-up reads it.
  if (!IsExistingFile(executable)) return false;
  made = Made::Executable;
  return CopyReady();
}

// Not inlined: its callers hold the one address it gives.
__attribute__((noinline)) ByteFile& WorkingCopyFile() {
  return workingCopyFile;
}

bool RemoveWorkingCopy() noexcept {
  // Binding a name closes an open file quietly.
  workingCopyFile.BindName({});
  const bool ours = made == Made::Copy;
  made = Made::Nothing;
  if (!ours) return true;
  const bool removed = RemoveFile(Joined({madeFolder, WorkingCopyName()}));
  lock.Reset();
  RemoveFile(Joined({madeFolder, kWorkingCopyLockName}));
  // Not while a copy that could not be removed is in it.
  RemoveFolder(madeFolder);
  return removed;
}

bool WorkingCopyIsMade() {
  return made != Made::Nothing;
}

void SetWorkingCopyMadeHook(void (*hook)()) {
  madeHook = hook;
}
