// mkpatch's files in the way of other runs of the tool.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "mkpatch/platform/interrupt.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/tool_error.h"
#include "test_files.h"

namespace {

// A temporary name that is not a file, or no longer one by the time the tool
// looks again (another run removed its own), is a taken name like any
// other: the tool takes the next one.
// The temporary name a run of this process takes first for the target.
std::string FirstTemporary(const std::string& target) {
  return target + ".mkpatch-" + std::to_string(OwnProcessId()) + "-1.tmp";
}

TEST(ToolFiles, PendingFileStepsOverATakenNameThatIsNotAFile) {
  const TestFolder folder;
  const std::string taken = FirstTemporary("out.ips");
  ASSERT_TRUE(MakeFolder(folder.Path(taken)));
  const std::string target = folder.Path("out.ips");
  try {
    mkpatch::PendingFile file(target);
    file.Write("abc");
    file.Commit();
  } catch (const mkpatch::Refusal& refusal) {
    ADD_FAILURE() << refusal.Text;
  }
  EXPECT_EQ(ReadText(target), "abc");
  EXPECT_TRUE(std::filesystem::is_directory(FsPath(folder.Path(taken))));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.ips", taken}));
}

#ifndef _WIN32
// The number of a process that has ended (and that no other has been given
// since, as a fresh number is not given again at once).
std::string EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return std::to_string(child);
}

// A run of the tool killed part-way leaves its temporary file: the next run
// that writes the same output removes it, and nothing else: not a running
// run's, not this run's own, not a name of another pattern or target.
TEST(ToolFiles, ARunRemovesTheTemporariesOfItsOutputThatEndedRunsLeft) {
  const TestFolder folder;
  const std::string ended = EndedProcess();
  const pid_t running = fork();
  if (running == 0) {
    pause();
    _exit(0);
  }
  const std::string live = std::to_string(running);
  const std::string own = std::to_string(getpid());
  const std::vector<std::string> removed = {"out.ips.mkpatch-" + ended + "-1.tmp",
                                            "out.ips.mkpatch-" + ended + "-7.tmp"};
  std::vector<std::string> kept = {"out.ips.mkpatch-" + live + "-1.tmp",
                                   "out.ips.mkpatch-" + own + "-9.tmp",
                                   "out.ips.mkpatch-1.tmp",
                                   "out.ips.mkpatch-" + ended + "-1.tmp.keep",
                                   "out.ips.mkpatch-" + ended + "-x.tmp",
                                   "out.ips.mkpatch--1.tmp",
                                   "other.ips.mkpatch-" + ended + "-1.tmp"};
  for (const std::string& name : removed) folder.Write(name, "left");
  for (const std::string& name : kept) folder.Write(name, "kept");
  const std::string aFolder = "out.ips.mkpatch-" + ended + "-2.tmp";
  ASSERT_TRUE(MakeFolder(folder.Path(aFolder)));
  try {
    mkpatch::PendingFile file(folder.Path("out.ips"));
    file.Write("abc");
    file.Commit();
  } catch (const mkpatch::Refusal& refusal) {
    ADD_FAILURE() << refusal.Text;
  }
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
  kept.insert(kept.end(), {"out.ips", aFolder});
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(folder.Names(), kept);
  EXPECT_EQ(ReadText(folder.Path("out.ips")), "abc");
}

// An interruption before the output takes its place removes the temporary
// file and ends the tool with the signal's status; one that comes after it
// no longer interrupts: the tool ends as it would have, with its own status.
TEST(ToolFiles, AnInterruptionAfterTheOutputTookItsPlaceIsNoInterruption) {
  struct Case {
    const char* name;
    bool committed;
    int signal;
    int status;
    std::vector<std::string> left;
  } cases[] = {
      {"SIGINT before", false, SIGINT, 130, {}},
      {"SIGTERM before", false, SIGTERM, 143, {}},
      {"SIGINT after", true, SIGINT, 0, {"out.ips"}},
      {"SIGTERM after", true, SIGTERM, 0, {"out.ips"}},
  };
  for (const Case& c : cases) {
    const TestFolder folder;
    const pid_t child = fork();
    if (child == 0) {
      mkpatch::RemoveTemporariesOnInterrupt();
      try {
        mkpatch::PendingFile file(folder.Path("out.ips"));
        file.Write("abc");
        if (c.committed) file.Commit();
        raise(c.signal);
      } catch (const mkpatch::Refusal&) {
        _exit(3);
      }
      _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child) << c.name;
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name;
    EXPECT_EQ(folder.Names(), c.left) << c.name;
  }
}
#endif

}  // namespace
