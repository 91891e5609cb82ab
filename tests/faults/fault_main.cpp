// The fault tests; and, when started with --instance and three arguments
// (the patch executable, the original file, the start directory), another
// patch executable's run in a process of its own, as a user starts a second
// one: "Выбрать файл" answered with the original, then "Патчить!". That run's
// exit status is 0 when it ended in "Операция завершена!", 1 when it ended
// otherwise, 2 when an error report would have ended it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/exception.h"
#include "patch/operations.h"
#include "patch/working_copy.h"
#include "scripted_window.h"

namespace {

int RunInstance(char** arguments) {
  SetPatchExecutablePath(arguments[0]);
  StartDirectory = arguments[2];
  ScriptedWindow window;
  window.WillAnswer(std::string(arguments[1]));
  try {
    ChooseAndList(window);
    ApplyPatch(window);
  } catch (const Exception& error) {
    std::fprintf(stderr, "error report: %s\n", error.Message.c_str());
    return 2;
  }
  const std::vector<std::string> notices = window.Notices();
  if (!notices.empty() && notices.back() == "Операция завершена!") return 0;
  for (const std::string& notice : notices) std::fprintf(stderr, "notice: %s\n", notice.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--instance") return RunInstance(argv + 2);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
