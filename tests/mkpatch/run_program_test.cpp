// Running another program, as build runs the signer.
#include <gtest/gtest.h>

#include "mkpatch/platform/run_program.h"

namespace {

// Runs small shell commands through RunProgram and checks the status, the joined output of both
// streams and the reason given when nothing starts.
TEST(RunProgram, GivesStatusAndBothOutputsWithoutInput) {
#ifdef _WIN32
  const mkpatch::ProgramRun run =
      mkpatch::RunProgram({"cmd", "/c", "echo out& echo err 1>&2& set /p x=& exit 3"});
  // cmd echoes the space before the redirection too.
  const std::string output = "out\r\nerr \r\n";
#else
  // read fails at the end of input, which leads to exit 3.
  const mkpatch::ProgramRun run =
      mkpatch::RunProgram({"sh", "-c", "echo out; echo err >&2; read x || exit 3"});
  const std::string output = "out\nerr\n";
#endif
  ASSERT_TRUE(run.Status.has_value()) << run.Why;
  EXPECT_EQ(*run.Status, 3);
  EXPECT_EQ(run.Output, output);
}

TEST(RunProgram, SaysWhyItCouldNotStart) {
  const mkpatch::ProgramRun run = mkpatch::RunProgram({"no-such-program-here"});
  EXPECT_FALSE(run.Status.has_value());
  EXPECT_FALSE(run.Why.empty());
}

}  // namespace
