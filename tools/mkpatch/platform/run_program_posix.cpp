#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/file_handle.h"
#include "mkpatch/platform/run_program.h"

extern char** environ;

namespace mkpatch {

ProgramRun RunProgram(const std::vector<std::string>& arguments) {
  ProgramRun run;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    run.Why = std::strerror(errno);
    return run;
  }
  FileHandle readEnd(pipeEnds[0]);
  FileHandle writeEnd(pipeEnds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 2);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  writeEnd.Reset();
  if (spawned != 0) {
    run.Why = std::strerror(spawned);
    return run;
  }
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(readEnd.Get(), block, sizeof block);
    if (got > 0) {
      run.Output.append(block, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  readEnd.Reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      run.Why = std::strerror(errno);
      return run;
    }
  }
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace mkpatch
