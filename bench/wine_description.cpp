// Times the start under Wine, from the process's start to its main window on
// screen and answering, for description files of several shapes: a short
// one, one long paragraph, many short lines, a link to an endless device, a
// huge sparse file. Windows only; run it through wine-run:
//
//   scripts/wine-run <build>/bench/wine_description.exe <build>/stub/bin/tesselk.exe [--sweep]
//
// --sweep times single paragraphs and short-line texts of growing size
// instead, the figures the description's limits were chosen from. A start
// slower than 20 s is timed once, not three times.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/app_session.h"
#include "driver/unix_link.h"
#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "host/win32.h"
#include "stub_program.h"
#include "test_files.h"
#include "wine_stopwatch.h"

#include <shellapi.h>

namespace {

constexpr int kRepeats = 5;
constexpr e2e::Milliseconds kWindowLimit{150000};

// The description file is the text, or something that is no text file.
enum class Shape { Text, EndlessDevice, SparseFileOf20GiB };

struct Case {
  std::string name;
  std::string text;
  Shape shape = Shape::Text;
};

// Words of five letters and a space, without a line break.
std::string Paragraph(size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() < size) text += "abcde ";
  text.resize(size);
  return text;
}

// Lines of 150 characters, CR LF after each.
std::string ShortLines(size_t size) {
  const std::string line = Paragraph(148) + "\r\n";
  std::string text;
  text.reserve(size + line.size());
  while (text.size() < size) text += line;
  text.resize(size);
  return text;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds from the start to the window shown and answering; negative when
// it did not show within the limit.
double TimeToWindow(const std::string& exe, const std::string& folder) {
  const Stopwatch watch;
  e2e::AppSession session(exe, folder);
  const HWND window = session.WaitForMainWindow(kWindowLimit);
  DWORD_PTR ignored = 0;
  if (window == nullptr ||
      !SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 150000, &ignored)) {
    TerminateProcess(session.Process().Handle(), 1);
    return -1;
  }
  const double seconds = watch.Seconds();
  session.Close();
  if (!session.WaitForExit()) TerminateProcess(session.Process().Handle(), 1);
  return seconds;
}

void Measure(const Case& c) {
  const TestFolder folder;
  const std::string exe = folder.Path("bench_text.exe");
  e2e::PlacePatchProgram(exe, IpsPayload().Data(0, "x").Bytes());
  const std::string description = folder.Path("bench_text.txt");
  std::optional<e2e::UnixLink> link;
  if (c.shape == Shape::EndlessDevice) {
    link.emplace(description, "/dev/zero");
    if (!link->Made()) throw std::runtime_error("cannot link " + description + " to /dev/zero");
  } else {
    WriteFile(description, c.text);
  }
  if (c.shape == Shape::SparseFileOf20GiB) {
    const KernelHandle file(CreateFileW(WideFromUtf8(description).c_str(), GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    size.QuadPart = 20LL << 30;
    if (!SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
      throw std::runtime_error("cannot make " + description + " 20 GiB long");
    }
  }
  std::vector<double> times;
  for (int i = 0; i < kRepeats; ++i) {
    const double seconds = TimeToWindow(exe, folder.Folder());
    if (seconds < 0) {
      printf("  %-40s no window within %lld s\n", c.name.c_str(),
             static_cast<long long>(kWindowLimit.count() / 1000));
      fflush(stdout);
      return;
    }
    times.push_back(seconds);
    if (seconds > 20) break;
  }
  printf("  %-40s %9.1f ms (median of %zu)\n", c.name.c_str(), Median(times) * 1000, times.size());
  fflush(stdout);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2 || argc > 3) {
    fprintf(stderr, "usage: wine_description PROGRAM.exe [--sweep]\n");
    return 2;
  }
  e2e::SetStubPath(Utf8FromWide(argv[1]));
  const bool sweep = argc == 3 && std::wstring(argv[2]) == L"--sweep";
  LocalFree(argv);
  std::vector<Case> cases = {{"short (200 bytes)", ShortLines(200)}};
  if (!sweep) {
    cases.push_back({"1 MiB, one paragraph", Paragraph(1u << 20)});
    cases.push_back({"20 MiB, lines of 150 characters", ShortLines(20u << 20)});
    cases.push_back({"a link to /dev/zero", "", Shape::EndlessDevice});
    cases.push_back(
        {"20 GiB sparse, a short line first", "Описание\r\n", Shape::SparseFileOf20GiB});
  } else {
    for (size_t kib : {1, 2, 4, 8})
      cases.push_back({std::to_string(kib) + " KiB, one paragraph", Paragraph(kib << 10)});
    for (size_t kib : {16, 32, 64})
      cases.push_back(
          {std::to_string(kib) + " KiB, lines of 150 characters", ShortLines(kib << 10)});
    // A line break counts as one character: the most lines the box gets.
    cases.push_back({"16 KiB of empty lines (line feeds)", std::string(16 << 10, '\n')});
    for (size_t kib : {16, 32}) {
      for (size_t paragraph : {512, 1024, 2048, 4096}) {
        std::string text;
        while (text.size() < (kib << 10)) text += Paragraph(paragraph - 2) + "\r\n";
        text.resize(kib << 10);
        cases.push_back(
            {std::to_string(kib) + " KiB, paragraphs of " + std::to_string(paragraph) + " bytes",
             text});
      }
    }
  }
  try {
    printf("time to window (start to main window shown and answering):\n");
    for (const Case& c : cases) Measure(c);
  } catch (const std::exception& error) {
    fprintf(stderr, "wine_description: %s\n", error.what());
    return 1;
  }
  return 0;
}
