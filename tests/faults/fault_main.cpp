// The fault tests; and, when started with --instance and three arguments
// (the patch executable, the original file, the start directory), another
// patch executable's run in a process of its own, as a user starts a second
// one: "Выбрать файл" answered with the original, then "Патчить!". That run's
// exit status is 0 when it ended in "Операция завершена!", 1 when it ended
// otherwise, 2 when an error report would have ended it.
//
// Started with --hold-working-copy and three arguments (the patch
// executable, a ready file, a release file), it makes a working copy as an
// operation does, writes the ready file, and holds the copy until the release
// file appears (two minutes at most); then it removes the copy and ends with
// status 0, or 1 when no copy could be made.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/exception.h"
#include "patch/operations.h"
#include "patch/working_copy.h"
#include "scripted_window.h"

namespace {

int RunInstance(char** arguments) {
  SetPatchExecutablePath(arguments[0]);
  Session session;
  session.StartDirectory = arguments[2];
  ScriptedWindow window;
  window.WillAnswer(std::string(arguments[1]));
  try {
    ChooseAndList(window, session);
    ApplyPatch(window, session);
  } catch (const Exception& error) {
    std::fprintf(stderr, "error report: %s\n", error.Message.c_str());
    return 2;
  }
  const std::vector<std::string> notices = window.Notices();
  if (!notices.empty() && notices.back() == "Операция завершена!") return 0;
  for (const std::string& notice : notices) std::fprintf(stderr, "notice: %s\n", notice.c_str());
  return 1;
}

int HoldWorkingCopy(char** arguments) {
  SetPatchExecutablePath(arguments[0]);
  if (!MakeWorkingCopy()) return 1;
  std::FILE* ready = std::fopen(arguments[1], "wb");
  if (ready == nullptr) return 1;
  std::fclose(ready);
  for (int i = 0; i < 6000; ++i) {
    if (std::FILE* release = std::fopen(arguments[2], "rb")) {
      std::fclose(release);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  RemoveWorkingCopy();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--instance") return RunInstance(argv + 2);
  if (argc == 5 && std::string(argv[1]) == "--hold-working-copy") return HoldWorkingCopy(argv + 2);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
