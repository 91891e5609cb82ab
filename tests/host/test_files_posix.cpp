/*
 * Implements the test file helpers with plain POSIX calls. RemoveTree works depth first: it takes
 * a folder's children from FolderEntries, calls itself on each, then removes the emptied folder.
 * Descriptors are closed before a helper returns its result.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "test_files.h"

const char kSeparator = '/';

bool MakeFolder(const std::string& name) {
  return mkdir(name.c_str(), 0755) == 0;
}

void RemoveTree(const std::string& name) {
  struct stat entry;
  // lstat describes a link itself, so a link to a folder is unlinked and its target left alone.
  if (lstat(name.c_str(), &entry) != 0) return;
  if (S_ISDIR(entry.st_mode)) {
    // Removing entries needs write and search permission on the folder, not on the files in it.
    chmod(name.c_str(), 0755);
    for (const std::string& child : FolderEntries(name)) RemoveTree(name + "/" + child);
    rmdir(name.c_str());
  } else {
    unlink(name.c_str());
  }
}

bool WriteBytes(const std::string& name, std::string_view bytes) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

std::optional<std::string> ReadBytes(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  ssize_t r;
  while ((r = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(r));
  close(fd);
  // The loop ends with 0 at end of file and -1 on an error, so a partial read is not returned as
  // content.
  if (r < 0) return std::nullopt;
  return bytes;
}

bool MarkReadOnly(const std::string& name) {
  return chmod(name.c_str(), 0444) == 0;
}

uint64_t AllocatedSize(const std::string& name) {
  struct stat entry;
  if (stat(name.c_str(), &entry) != 0) return 0;
  // On Linux st_blocks counts 512-byte units whatever the block size: 8 means 4096 bytes.
  return static_cast<uint64_t>(entry.st_blocks) * 512;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* const dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

unsigned long ProcessNumber() {
  return static_cast<unsigned long>(getpid());
}
