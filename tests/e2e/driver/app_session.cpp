/*
 * Drives a program through its windows. The wait for the main window polls the process's top-level
 * windows and keeps the match, which the control lookup and the closing then use, so that wait has
 * to come first. Clicks and the closing are posted and return at once, so their effects have to be
 * waited for separately.
 */
#include "driver/app_session.h"

#include <stdexcept>

#include "driver/window_query.h"
#include "driver/window_search.h"

namespace e2e {

// For a bare file name find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
// taken.
AppSession::AppSession(const std::string& exePath, const std::string& currentDirectory,
                       const std::string& arguments, Launch launch)
    : unmanaged_(exePath.substr(exePath.find_last_of("\\/") + 1)),
      process_(ChildProcess::Start(exePath, currentDirectory, arguments, launch)) {}

HWND AppSession::WaitForMainWindow(Milliseconds timeout) {
  WaitUntil(
      [&] {
        for (HWND window : TopLevelWindowsOf(process_.Id())) {
          if (IsWindowVisible(window) && Owner(window) == nullptr &&
              ClassName(window) != "#32770") {
            main_ = window;
            return true;
          }
        }
        return false;
      },
      timeout);
  return main_;
}

HWND AppSession::Control(const std::string& className, const std::string& text) const {
  HWND control = ChildWithText(main_, className, text);
  if (control == nullptr)
    throw std::runtime_error("no " + className + " control \"" + text + "\" in the main window");
  return control;
}

void AppSession::Click(HWND button) const {
  PostMessageW(button, BM_CLICK, 0, 0);
}

std::vector<MessageBoxInfo> AppSession::DismissNoticesUntil(const std::function<bool()>& done,
                                                            Milliseconds timeout) {
  std::vector<MessageBoxInfo> seen;
  WaitUntil(
      [&] {
        // One box is handled per poll, and done() is asked only when none shows.
        if (auto box = FindMessageBox(process_.Id())) {
          seen.push_back(*box);
          DismissMessageBox(*box);
          return false;
        }
        return done();
      },
      timeout);
  return seen;
}

void AppSession::Close() const {
  PostMessageW(main_, WM_CLOSE, 0, 0);
}

}  // namespace e2e
