// mkpatch's files in the way of other runs of the tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/tool_error.h"
#include "test_files.h"

namespace {

// A temporary name that is not a file, or no longer one by the time the tool
// looks again (another run removed its own), is a taken name like any
// other: the tool takes the next one.
TEST(ToolFiles, PendingFileStepsOverATakenNameThatIsNotAFile) {
  const TestFolder folder;
  ASSERT_TRUE(MakeFolder(folder.Path("out.ips.mkpatch-1.tmp")));
  const std::string target = folder.Path("out.ips");
  try {
    mkpatch::PendingFile file(target);
    file.Write("abc");
    file.Commit();
  } catch (const mkpatch::Refusal& refusal) {
    ADD_FAILURE() << refusal.Text;
  }
  EXPECT_EQ(ReadText(target), "abc");
  EXPECT_TRUE(std::filesystem::is_directory(FsPath(folder.Path("out.ips.mkpatch-1.tmp"))));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.ips", "out.ips.mkpatch-1.tmp"}));
}

}  // namespace
