// Single-call host services. None of them throws; each reports through its
// result. Texts and names are UTF-8; a relative name resolves against the
// current directory at the moment of the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "base/text.h"
#include "host/file_handle.h"

// Full path of the running executable.
Text OwnExecutablePath();
uint32_t OwnProcessId();

// Path splitting, the same on every platform: colon, backslash and forward
// slash delimit names; the dot starts an extension.
Text DirectoryPart(std::string_view path);
Text NamePart(std::string_view path);
Text ExtensionPart(std::string_view name);
// The executable's file name without its directory and without its last
// extension: "C:\games\my.patch.exe" gives "my.patch".
Text ExeBaseName(std::string_view executablePath);
// What the platform puts between a folder and a name in a path it is given.
#ifdef _WIN32
inline constexpr std::string_view kNameDelimiter = "\\";
#else
inline constexpr std::string_view kNameDelimiter = "/";
#endif

// The path with each short (8.3) name in it spelled out in full, so that the
// names made from it (a journal's, a backup's) are those of its long form;
// the path as given when it holds none or cannot be resolved.
Text LongPathName(const Text& path);

bool IsExistingFile(std::string_view name);     // false for a directory
uint64_t NamedFileSize(std::string_view name);  // 0 when there is no entry
// The file's first bytes, at most limit of them, read without looking at the
// recorded size again: a device or a sparse file of any length stops there.
// Empty when it cannot be opened; others may read it meanwhile, a file
// somebody holds open for writing is refused.
Text LoadFileStart(std::string_view name, size_t limit);
inline Text LoadWholeFile(std::string_view name) {
  return LoadFileStart(name, SIZE_MAX);
}

bool CopyFileReplacing(std::string_view source, std::string_view target);

enum class NewCopyResult { Copied, TargetExists, Failed };
// Copies onto a target that must not exist yet; an existing file is never
// replaced, even when it appears between a check and the copy.
NewCopyResult CopyFileToNew(std::string_view source, std::string_view target);

bool RemoveFile(std::string_view name);
// Clears the read-only attribute (on POSIX: gives the owner write permission).
bool MakeWritable(std::string_view name);
enum class NewFolder { Made, Taken, Failed };
// Taken: a file or folder of that name is there already, and nothing was made.
NewFolder CreateFolder(std::string_view name);
// Only an empty folder is removed.
bool RemoveFolder(std::string_view name);
bool ChangeDirectory(std::string_view path);
Text CurrentDirectory();

// The user's folder for temporary files, ending with a delimiter.
Text TemporaryDirectory();

class ByteFile;

// Copies the open file's bytes, from its start, through its own handle into
// a new file at target, which must not exist yet. A target left part-way is
// removed. The copy is on the disk when this returns. The file's position
// afterwards is its end. Never raises.
NewCopyResult CopyOpenFileToNew(ByteFile& source, std::string_view target);

enum class MoveResult { Moved, TargetExists, Failed };
// Gives the file source the name target, which must not exist: an existing
// file is never replaced, even one that appears meanwhile.
MoveResult MoveToNewName(std::string_view source, std::string_view target);

// Whether the named file carries the read-only attribute (on POSIX: nobody
// may write it).
bool IsReadOnlyFile(std::string_view name);
// Whether the named file carries the hidden attribute. POSIX has none: there
// every file counts as hidden.
bool IsHiddenFile(std::string_view name);
// Puts the folder's entries on the disk, so that a name made or removed in
// it survives a power cut with the file's bytes (POSIX: fsync of the folder).
// False when it cannot be done.
bool FlushFolder(std::string_view folder);

// A mark that this process is alive: a new file (an existing one is refused)
// held while the handle lives. While it is held, TakeHeldFile fails on it in
// every process; once the holder is gone, killed or crashed, it succeeds.
// Windows: opened without delete sharing; POSIX: an flock. An invalid handle
// when the file cannot be made.
FileHandle CreateHeldFile(std::string_view name);
// Holds a held file in turn once its holder is gone, so that nobody else
// takes it meanwhile; an invalid handle while its holder lives (or when it
// cannot be opened).
FileHandle TakeHeldFile(std::string_view name);

enum class EntryKind : uint8_t { File, Folder, Other };  // Other: a link, a device
struct FolderEntry {
  Text Name;
  EntryKind Kind;
  uint64_t Written;  // when it was last written, in the platform's count of time
};
// The moment this many seconds ago in that count, to compare with Written.
uint64_t TimeSecondsAgo(uint32_t seconds);
// Calls visit for each entry of the folder (ending with a delimiter) whose
// name starts with prefix (on Windows without regard to case), "." and ".."
// never, until visit returns false. False when the folder cannot be read.
bool VisitFolder(std::string_view folder, std::string_view prefix,
                 bool (*visit)(const FolderEntry& entry, void* context), void* context);
template <typename Visit>
bool VisitFolder(std::string_view folder, std::string_view prefix, Visit&& visit) {
  return VisitFolder(
      folder, prefix,
      [](const FolderEntry& entry, void* context) {
        return (*static_cast<std::remove_reference_t<Visit>*>(context))(entry);
      },
      &visit);
}
