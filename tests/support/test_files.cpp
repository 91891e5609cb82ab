#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "base/exception.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

fs::path FsPath(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string RandomTag() {
  std::random_device device;
  std::mt19937_64 generator((uint64_t{device()} << 32) ^ device());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string tag;
  for (uint64_t bits = generator(), i = 0; i < 12; ++i, bits >>= 4) tag += kDigits[bits & 0xF];
  return tag;
}

void RemoveTree(const std::string& folder) {
  std::error_code ignored;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(FsPath(folder), ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  fs::remove_all(FsPath(folder), ignored);
}

TestFolder::TestFolder() : tag_(RandomTag()) {
  const fs::path folder = fs::temp_directory_path() / FsPath("tesselk-patch-" + tag_);
  fs::create_directories(folder);
  path_ = Utf8(folder / "");
}

TestFolder::~TestFolder() {
  RemoveTree(path_);
}

std::string TestFolder::Path(std::string_view name) const {
  return path_ + std::string(name);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  ASSERT_TRUE(out) << "cannot write " << path;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return fs::is_regular_file(FsPath(path), ignored);
}

void RemoveIfPresent(const std::string& path) {
  std::error_code ignored;
  fs::remove(FsPath(path), ignored);
}

void MarkReadOnly(const std::string& path) {
  fs::permissions(FsPath(path),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

int32_t IoCodeRaisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Kind, ExceptionKind::IoFailure);
    return error.Code;
  }
  return -1;
}
