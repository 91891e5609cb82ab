#include <atomic>
#include <string>

#include "host/host.h"
#include "test_files.h"

void TempFolderTest::SetUp() {
  static std::atomic<unsigned> counter{0};
  folder_ = TemporaryDirectory() + "tesselk-host-" + std::to_string(ProcessNumber()) + "-" +
            std::to_string(counter++);
  ASSERT_TRUE(MakeFolder(folder_)) << folder_;
  folder_.push_back(kSeparator);
}

void TempFolderTest::TearDown() {
  if (folder_.empty()) return;
  RemoveTree(folder_.substr(0, folder_.size() - 1));
}

std::string TempFolderTest::Path(std::string_view name) const {
  std::string path = folder_;
  for (const char c : name) path.push_back(c == '/' ? kSeparator : c);
  return path;
}

std::string TempFolderTest::File(std::string_view name, std::string_view bytes) {
  const std::string path = Path(name);
  EXPECT_TRUE(WriteBytes(path, bytes)) << path;
  return path;
}
