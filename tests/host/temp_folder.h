// A fresh folder of the test's own for the host tests, named the platform's
// way: its path ends with the separator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "test_files.h"
#include "way_out_check.h"

class TempFolderTest : public ::testing::Test {
 public:
  // The folder's path joined with a name, which may itself hold separators.
  std::string Path(std::string_view name) const;
  // Writes a file of the given bytes in the folder and returns its path.
  std::string File(std::string_view name, std::string_view bytes);

 protected:
  void SetUp() override;
  void TearDown() override;

  std::string folder_;  // ends with the separator

 private:
  std::optional<TestFolder> scratch_;
  // The host tests open every file themselves: no way-out list is theirs.
  const HeldByTest held_{HeldByTest::Every::File};
};
