// Single-call host services. None of them throws; each reports through its
// result. Texts and names are UTF-8; a relative name resolves against the
// current directory at the moment of the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Full path of the running executable.
std::string OwnExecutablePath();
uint32_t OwnProcessId();

// Path splitting, the same on every platform: colon, backslash and forward
// slash delimit names; the dot starts an extension.
std::string DirectoryPart(std::string_view path);
std::string NamePart(std::string_view path);
std::string ExtensionPart(std::string_view name);
// The executable's file name without its directory and without its last
// extension: "C:\games\my.patch.exe" gives "my.patch".
std::string ExeBaseName(std::string_view executablePath);

bool IsExistingFile(std::string_view name);        // false for a directory
uint64_t NamedFileSize(std::string_view name);     // 0 when there is no entry
std::string LoadWholeFile(std::string_view name);  // empty when it cannot be opened

bool CopyFileReplacing(std::string_view source, std::string_view target);

enum class NewCopyResult { Copied, TargetExists, Failed };
// Copies onto a target that must not exist yet; an existing file is never
// replaced, even when it appears between a check and the copy.
NewCopyResult CopyFileToNew(std::string_view source, std::string_view target);

bool RemoveFile(std::string_view name);
// Clears the read-only attribute (on POSIX: gives the owner write permission).
bool MakeWritable(std::string_view name);
// True when the folder was made or is there already.
bool CreateFolder(std::string_view name);
// Only an empty folder is removed.
bool RemoveFolder(std::string_view name);
bool ChangeDirectory(std::string_view path);
std::string CurrentDirectory();

// The user's folder for temporary files, ending with a delimiter.
std::string TemporaryDirectory();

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
