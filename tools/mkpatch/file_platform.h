// The few file calls that differ between platforms. Names are UTF-8. Each
// failing call gives the platform's reason as text, taken right after it.
#pragma once

#include <cstdio>
#include <string>

namespace mkpatch {

std::FILE* OpenForReading(const std::string& name, std::string& why);
// Fails when the name exists already.
std::FILE* CreateNewFile(const std::string& name, std::string& why);
// Forces written bytes to the disk before the file takes the target's place.
bool FlushToDisk(std::FILE* file, std::string& why);
// Renames over an existing target in one step.
bool RenameReplacing(const std::string& source, const std::string& target, std::string& why);
bool RemoveNamedFile(const std::string& name);
bool IsRegularFile(const std::string& name);
// True when both names lead to one file, whatever their spelling: two
// existing names by the file's identity, two new ones by the identity of
// the folder they would be made in and their last part (without regard to
// case on Windows). An existing and a new name are never the same file.
bool IsSameFile(const std::string& first, const std::string& second);

}  // namespace mkpatch
