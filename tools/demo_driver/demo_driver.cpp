// The demo's player (scripts/demo): starts a patch executable, presses
// "Выбрать файл", types the file into the open-file dialog, presses
// "Патчить!" and reads and dismisses every notice until the status line says
// the patch is done, then closes the window. It tells each step on standard
// output. Its last line is "demo_driver: done" only when every step came as
// it should and the program ended with 0; the script reads it, as a Wine
// desktop started for the driver does not pass its exit status on.
//
//   demo_driver PATCH.exe FILE [--pictures FOLDER]
//
// With --pictures it asks for a picture of the screen twice, once the window
// shows its description and once the patch is done: it makes
// FOLDER\before.wanted, then FOLDER\after.wanted, and each time waits until
// whoever takes the picture has removed the file.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/texts.h"
#include "driver/dialogs.h"
#include "driver/wait.h"
#include "host/file_handle.h"
#include "host/host.h"
#include "host/wide_text.h"
#include "host/win32.h"
#include "stub_program.h"
#include "test_files.h"

#include <shellapi.h>

namespace {

// Long enough for a picture taken by a Unix program started for it.
constexpr e2e::Milliseconds kPictureTimeout{30000};
constexpr int kPressAttempts = 3;
constexpr e2e::Milliseconds kPressTimeout{3000};
// Time for the window to paint what it has just been sent.
constexpr DWORD kSettleMs = 500;

void Say(std::string_view line) {
  std::string text = "demo_driver: ";
  text += line;
  text += '\n';
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\r') continue;
    quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return quoted + "\"";
}

std::string FullPath(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  std::vector<wchar_t> full(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) throw std::runtime_error("no full path for " + path);
    if (length < full.size()) return Utf8FromWide(std::wstring_view(full.data(), length));
    full.resize(length);
  }
}

// Lets the window take what it has been sent and paint it.
void Settle(HWND window) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  Sleep(kSettleMs);
}

void AskForPicture(const std::string& folder, const std::string& name, HWND window) {
  if (folder.empty()) return;
  Settle(window);
  const std::string wanted = folder + "\\" + name + ".wanted";
  FileHandle made(CreateFileW(WideFromUtf8(wanted).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!made.IsValid() || !made.Close()) throw std::runtime_error("cannot make " + wanted);
  if (!e2e::WaitUntil([&] { return !Exists(wanted); }, kPictureTimeout))
    throw std::runtime_error("nobody took the picture " + name);
  Say("picture " + name + " taken");
}

void TellNotices(const std::vector<e2e::MessageBoxInfo>& boxes) {
  for (const auto& box : boxes) Say("notice " + Quoted(box.text) + ", OK pressed");
}

// Reads and dismisses the notices until the status line reads the text.
void AwaitStatus(e2e::PatchRun& run, std::string_view status) {
  TellNotices(run.Session().DismissNoticesUntil([&] { return run.Form().Status() == status; }));
  const std::string now = run.Form().Status();
  if (now != status)
    throw std::runtime_error("the status line reads " + Quoted(now) + ", not " + Quoted(status));
  Say("status " + Quoted(now));
}

// A posted click on a window that a closed dialog left inactive may be lost
// under Wine (a user's click would activate the window first): the button is
// pressed again while the window shows no sign of it, neither a notice nor
// another status.
void PressUntilSeen(e2e::PatchRun& run, HWND button) {
  const std::string before = run.Form().Status();
  for (int attempt = 0; attempt < kPressAttempts; ++attempt) {
    run.Session().Click(button);
    if (e2e::WaitUntil(
            [&] {
              return run.Form().Status() != before ||
                     e2e::FindMessageBox(run.ProcessId()).has_value();
            },
            kPressTimeout))
      return;
  }
}

void Drive(const std::string& exe, const std::string& file, const std::string& pictures) {
  e2e::PatchRun run(exe, DirectoryPart(exe));
  Say("started " + NamePart(exe) + "; its window is up");
  AwaitStatus(run, kWaitingStatus);
  const std::string description = run.Form().Description();
  Say("the description reads " + Quoted(description.substr(0, description.find('\r'))) + " and on");
  AskForPicture(pictures, "before", run.Form().window);

  Say("pressing " + Quoted(kChooseButtonText) + ", typing " + file + " into the open-file dialog");
  if (!run.ChooseFile(file)) throw std::runtime_error("no open-file dialog came, or it stayed");
  AwaitStatus(run, kFileChosenStatus);

  Say("pressing " + Quoted(kPatchButtonText));
  PressUntilSeen(run, run.Form().patchButton);
  AwaitStatus(run, kDoneStatus);
  AskForPicture(pictures, "after", run.Form().window);

  const int64_t status = run.CloseAndWait();
  if (status != 0) throw std::runtime_error("the program ended with " + std::to_string(status));
  Say("window closed; the program ended with 0");
}

}  // namespace

int main() {
  // Lines end in a line feed alone, as the script that reads them expects.
  _setmode(_fileno(stdout), _O_BINARY);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i]));
  LocalFree(argv);
  std::string pictures;
  if (arguments.size() == 4 && arguments[2] == "--pictures") {
    pictures = arguments[3];
    arguments.resize(2);
  }
  if (arguments.size() != 2) {
    fprintf(stderr, "usage: demo_driver PATCH.exe FILE [--pictures FOLDER]\n");
    return 2;
  }
  try {
    Drive(FullPath(arguments[0]), FullPath(arguments[1]),
          pictures.empty() ? pictures : FullPath(pictures));
  } catch (const std::exception& error) {
    Say(std::string("failed: ") + error.what());
    return 1;
  }
  Say("done");
  return 0;
}
