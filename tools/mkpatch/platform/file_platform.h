// The few file calls that differ between platforms. Names are UTF-8. Each
// failing call gives the platform's reason as text, taken right after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mkpatch {

// What a name leads to, symbolic links followed. None: nothing there, or
// nothing the tool may look at.
enum class NodeKind { None, File, Folder, CharacterDevice, BlockDevice, Fifo, Pipe, Socket, Other };

// Room for a whole file's bytes, left as the system gives it (zeros at
// most). On Linux a large one comes in huge pages where the system allows
// them, so that reading a file into it faults once for each 2 MiB rather
// than for each 4 KiB. Too little memory ends the process, as new does.
class BulkRoom {
 public:
  explicit BulkRoom(size_t size);
  ~BulkRoom();
  BulkRoom(const BulkRoom&) = delete;
  BulkRoom& operator=(const BulkRoom&) = delete;

  char* Data() const { return data_; }

 private:
  char* data_ = nullptr;
  size_t mapped_ = 0;  // bytes mapped for it; 0 when it came from new
};

// Looks at the name without opening it for reading (on Windows a device or a
// pipe is told apart only by a handle that reads nothing). why: the reason
// for None.
NodeKind KindOf(const std::string& name, std::string& why);

// Opens a regular file for reading; anything else is never read and never
// waited for: a FIFO without a writer, a terminal, a device. On failure kind
// says what the name leads to, and why says what went wrong when it is a file
// or nothing. size: the file's length when it was opened.
std::FILE* OpenRegularForReading(const std::string& name, NodeKind& kind, uint64_t& size,
                                 std::string& why);
// Fails when the name exists already.
std::FILE* CreateNewFile(const std::string& name, std::string& why);
// Forces written bytes to the disk before the file takes the target's place.
bool FlushToDisk(std::FILE* file, std::string& why);
// Renames over an existing target in one step.
bool RenameReplacing(const std::string& source, const std::string& target, std::string& why);
bool RemoveNamedFile(const std::string& name);
bool IsRegularFile(const std::string& name);
// Whether a process of that number runs now (one we may not look into counts).
bool IsRunningProcess(uint32_t process);
// True when both names lead to one file, whatever their spelling: two
// existing names by the file's identity, two new ones by the identity of
// the folder they would be made in and their last part (without regard to
// case on Windows). An existing and a new name are never the same file.
bool IsSameFile(const std::string& first, const std::string& second);

// The folder a new file of this name would be made in, spelled as in the
// name ("out" for "out/fix.exe", "/" for "/fix.exe"); empty for a name
// without one, which is made in the current folder.
std::string SpelledFolder(const std::string& name);
// The last part of the name: "fix.exe" of "out/fix.exe", "" of "out/".
std::string LastNamePart(const std::string& name);
// A file's name within the named folder: "out/fix.exe", "out/" + "fix.exe".
std::string NameInFolder(const std::string& folder, const std::string& file);

}  // namespace mkpatch
