/*
 * Overrides and restores TMPDIR, and starts, kills and reaps child processes through posix_spawn,
 * kill and waitpid. A RunningProgram keeps the child's process id from its constructor; Kill and
 * the destructor both end in Wait, which stores the exit status so that later calls return it
 * without waiting again. A FileHold does nothing here.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform_faults.h"

SavedTemporaryFolder SetTemporaryFolder(const std::string& folder) {
  SavedTemporaryFolder saved;
  // The value is copied before setenv runs, because setenv may invalidate the pointer getenv gave.
  // Slot 1 stays unused on this platform.
  if (const char* value = std::getenv("TMPDIR")) {
    saved.wasSet[0] = true;
    saved.values[0] = value;
  }
  setenv("TMPDIR", folder.c_str(), 1);
  return saved;
}

void RestoreTemporaryFolder(const SavedTemporaryFolder& saved) {
  if (saved.wasSet[0]) {
    setenv("TMPDIR", saved.values[0].c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

std::string ReadOnlyFolder() {
  // sysfs makes no folders even for root.
  return geteuid() == 0 ? "/sys/" : "/usr/";
}

FileHold::FileHold(const std::string&, Sharing) {}
FileHold::~FileHold() = default;

bool CanHoldFiles() {
  return false;
}

RunningProgram::RunningProgram(const std::string& program,
                               const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
    id_ = static_cast<unsigned long>(child);
  }
}

RunningProgram::~RunningProgram() {
  Kill();
}

void RunningProgram::Kill() {
  // Once the child has been reaped, its id may be given to another process, so ended_ must keep
  // the signal from being sent.
  if (Started() && !ended_) kill(static_cast<pid_t>(id_), SIGKILL);
  Wait();
}

int RunningProgram::Wait() {
  if (!Started() || ended_) return status_;
  int status;
  while (waitpid(static_cast<pid_t>(id_), &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  ended_ = true;
  // A program that exits with 3 gives 3; one ended by SIGKILL has no exit status and gives -1.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  return RunningProgram(program, arguments).Wait();
}
