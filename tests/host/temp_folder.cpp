/*
 * Gives each test a scratch folder from SetUp until TearDown, and turns '/' in names into the
 * platform's separator, so tests spell nested names one way.
 */
#include "temp_folder.h"

void TempFolderTest::SetUp() {
  scratch_.emplace();
  folder_ = scratch_->Path("");
}

void TempFolderTest::TearDown() {
  scratch_.reset();
}

std::string TempFolderTest::Path(std::string_view name) const {
  std::string path = folder_;
  for (const char c : name) path.push_back(c == '/' ? kSeparator : c);
  return path;
}

std::string TempFolderTest::File(std::string_view name, std::string_view bytes) {
  const std::string path = Path(name);
  EXPECT_TRUE(WriteFile(path, bytes)) << path;
  return path;
}
