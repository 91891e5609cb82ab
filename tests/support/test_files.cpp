/*
 * Makes, reads and removes the files that tests work on, through std::filesystem and streams.
 * Paths travel as UTF-8 strings and become fs::path only in FsPath, at the point of use.
 * TestFolder builds on the free functions: a random tag names its folder, its methods put names
 * behind the stored path, and its destructor hands the folder to RemoveTree. Most lookups and
 * removals drop the error and give an empty or false result, while a failed WriteFile is reported.
 */
#include "test_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// u8string gives char8_t units, which do not convert to std::string, so they are copied one by one
// with their values unchanged.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool SetWritable(const std::string& path, bool writable) {
  std::error_code error;
  // Adding gives write permission to the owner alone, while removing takes it from owner, group
  // and others. The other permission bits stay as they were.
  fs::permissions(FsPath(path),
                  writable
                      ? fs::perms::owner_write
                      : fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  writable ? fs::perm_options::add : fs::perm_options::remove, error);
  return !error;
}

}  // namespace

fs::path FsPath(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string RandomTag() {
  std::random_device device;
  // Two 32-bit draws make up the 64-bit seed.
  std::mt19937_64 generator((uint64_t{device()} << 32) ^ device());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string tag;
  // Takes the lowest four bits first: bits ending in 0x2F give "f", then "2". Twelve digits use 48
  // of the 64 bits.
  for (uint64_t bits = generator(), i = 0; i < 12; ++i, bits >>= 4) tag += kDigits[bits & 0xF];
  return tag;
}

std::string TemporaryFolder() {
  std::string folder = Utf8(fs::temp_directory_path());
  // The size check keeps a bare root: "/tmp/" becomes "/tmp", but "/" stays.
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == kSeparator)) {
    folder.pop_back();
  }
  return folder;
}

void RemoveTree(const std::string& folder) {
  std::error_code ignored;
  // Folders without write permission keep what they hold.
  fs::permissions(FsPath(folder), fs::perms::owner_all, fs::perm_options::add, ignored);
  // Write permission must be back on each entry before remove_all: POSIX needs it on a folder to
  // delete what is inside, Windows on the file itself.
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(FsPath(folder), ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  fs::remove_all(FsPath(folder), ignored);
}

TestFolder::TestFolder() : tag_(RandomTag()) {
  const fs::path folder = FsPath(TemporaryFolder()) / FsPath("tesselk-test-" + tag_);
  fs::create_directories(folder);
  // Appending an empty name ends the path in a separator, which Path relies on and Folder cuts off
  // again.
  path_ = Utf8(folder / "");
}

TestFolder::~TestFolder() {
  RemoveTree(Folder());
}

std::string TestFolder::Path(std::string_view name) const {
  return path_ + std::string(name);
}

std::string TestFolder::Folder() const {
  return path_.substr(0, path_.size() - 1);
}

std::string TestFolder::Write(std::string_view name, ByteView bytes) const {
  const std::string path = Path(name);
  WriteFile(path, bytes);
  return path;
}

std::vector<std::string> TestFolder::Names() const {
  std::vector<std::string> names = FolderEntries(Folder());
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteFile(const std::string& path, ByteView bytes) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the check below.
  out.close();
  if (!out) ReportFileFailure("cannot write " + path);
  return static_cast<bool>(out);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  Bytes bytes;
  // In large blocks: a byte at a time takes seconds for 16 MiB under the sanitizers.
  char block[1 << 16];
  // The last, short block makes read fail but leaves its length in gcount. 70,000 bytes arrive as
  // 65,536 and then 4,464; the next read gets 0 and ends the loop, as does a file that did not
  // open.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    bytes.insert(bytes.end(), block, block + in.gcount());
  }
  return bytes;
}

std::string ReadText(const std::string& path) {
  return TextOf(ReadFile(path));
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(FsPath(path), ignored);
}

void RemoveIfPresent(const std::string& path) {
  std::error_code ignored;
  fs::remove(FsPath(path), ignored);
}

bool MakeFolder(const std::string& path) {
  std::error_code error;
  // A folder that already exists gives false too, though no error is set.
  return fs::create_directory(FsPath(path), error) && !error;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(FsPath(folder), ignored)) {
    names.push_back(Utf8(entry.path().filename()));
  }
  return names;
}

bool MarkReadOnly(const std::string& path) {
  return SetWritable(path, false);
}

bool ClearReadOnly(const std::string& path) {
  return SetWritable(path, true);
}
