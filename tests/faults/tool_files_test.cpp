// mkpatch's files in the way of other runs of the tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mkpatch/tool_error.h"
#include "mkpatch/tool_files.h"

namespace {

namespace fs = std::filesystem;

// A temporary name that is not a file, or no longer one by the time the tool
// looks again (another run removed its own), is a taken name like any
// other: the tool takes the next one.
TEST(ToolFiles, PendingFileStepsOverATakenNameThatIsNotAFile) {
  const fs::path folder = fs::temp_directory_path() / "tesselk-faults-pending";
  fs::remove_all(folder);
  fs::create_directories(folder / "out.ips.mkpatch-1.tmp");
  const std::string target = (folder / "out.ips").string();
  try {
    mkpatch::PendingFile file(target);
    file.Write("abc");
    file.Commit();
  } catch (const mkpatch::Refusal& refusal) {
    ADD_FAILURE() << refusal.Text;
  }
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "abc");
  in.close();
  EXPECT_TRUE(fs::is_directory(folder / "out.ips.mkpatch-1.tmp"));
  EXPECT_FALSE(fs::exists(folder / "out.ips.mkpatch-2.tmp"));
  fs::remove_all(folder);
}

}  // namespace
