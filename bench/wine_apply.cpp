// Times the program's main job under Wine, clicked through as a user does it
// (choose the original, press "Патчить!"), against a plain CopyFileW of a
// 16 MiB file in the same run; with a check block behind the payload the
// listing reads the original once more, the apply twice. The 64 MiB original
// is listed without and with a block in turn, for what the block costs. Windows only; run
// it through wine-run:
//
//   scripts/wine-run <build>/bench/wine_apply.exe <build>/stub/bin/tesselk.exe
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "driver/dialogs.h"
#include "host/wide_text.h"
#include "host/win32.h"
#include "patch/check_block.h"
#include "stub_program.h"
#include "test_files.h"
#include "wine_stopwatch.h"

#include <shellapi.h>

namespace {

using e2e::MessageBoxInfo;

const std::string kChosen = "Статус: файл выбран!";
const std::string kDone = "      Статус: выполнено!";
const std::string kFinished = "Операция завершена!";
constexpr int kRepeats = 3;
constexpr double kStepLimitSeconds = 120;
constexpr int kFileNameFieldId = 0x47C;

struct Record {
  uint32_t offset;
  uint16_t length;
};

struct Case {
  const char* name;
  uint32_t originalSize;
  std::vector<Record> records;
  bool checkBlock = false;  // fingerprints of the original and the result behind "EOF"
};

// Largest data record IPS can hold: its length field has 16 bits.
constexpr uint16_t kLongRecord = 0xFFFF;

Case LongRecords() {
  Case c{"16 MiB original, 64 records of 65535 bytes", 16u << 20, {}};
  const uint32_t stride = c.originalSize / 64;
  for (uint32_t i = 0; i < 64; ++i) c.records.push_back({i * stride, kLongRecord});
  return c;
}

// 64 MiB, once without and once with fingerprints to check.
Case LargeOriginal(bool checkBlock) {
  Case c{
      checkBlock ? "64 MiB original with a check block" : "64 MiB original without a check block",
      64u << 20,
      {},
      checkBlock};
  // Offsets have 24 bits: the records stay in the first 16 MiB.
  const uint32_t stride = (16u << 20) / 64;
  for (uint32_t i = 0; i < 64; ++i) c.records.push_back({i * stride, kLongRecord});
  return c;
}

Case OneByteRecords() {
  Case c{"300 KB original, one-byte records every 13 bytes", 300000, {}};
  for (uint32_t offset = 0; offset < c.originalSize; offset += 13) c.records.push_back({offset, 1});
  return c;
}

// Polls in 1 ms steps: the driver's 20 ms steps would blur short figures.
template <class Done>
bool PollUntil(Done done) {
  const Stopwatch watch;
  for (;;) {
    if (done()) return true;
    if (watch.Seconds() > kStepLimitSeconds) return done();
    Sleep(1);
  }
}

std::string RandomBytes(size_t size, std::mt19937& random) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The status text as the system keeps it for the label, read without a
// message to the program: a program that answers messages while it reads
// (it shows its progress) would be slowed by a question every millisecond.
std::optional<std::string> StatusText(HWND label) {
  wchar_t text[128] = {};
  const int copied = GetWindowTextW(label, text, 128);
  return Utf8FromWide(std::wstring_view(text, static_cast<size_t>(std::max(copied, 0))));
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

void FailOnNotice(DWORD processId, const char* step) {
  if (const auto box = e2e::FindMessageBox(processId))
    Fail(std::string(step) + " showed \"" + box->text + "\"");
}

void WaitForStatus(e2e::PatchRun& run, const std::string& status, const char* step) {
  const bool reached = PollUntil([&] {
    FailOnNotice(run.ProcessId(), step);
    return StatusText(run.Form().statusLabel) == status;
  });
  if (!reached) Fail(std::string(step) + " never ended");
}

// A plain CopyFileW of a 16 MiB file onto a new file: what the apply is
// measured against, in the same run and on the same volume.
class CopyReference {
 public:
  explicit CopyReference(std::mt19937& random) { WriteFile(source_, RandomBytes(kSize, random)); }

  double Time() const {
    const std::wstring target = WideFromUtf8(target_);
    DeleteFileW(target.c_str());
    const Stopwatch watch;
    if (!CopyFileW(WideFromUtf8(source_).c_str(), target.c_str(), TRUE))
      Fail("CopyFileW failed with " + std::to_string(GetLastError()));
    return watch.Seconds();
  }

 private:
  static constexpr size_t kSize = 16u << 20;
  TestFolder folder_;
  const std::string source_ = folder_.Path("reference.dat");
  const std::string target_ = folder_.Path("reference.copy");
};

struct Figures {
  double copy = 0;
  double listing = 0;
  double apply = 0;
};

class Bench {
 public:
  Bench(const Case& c, const CopyReference& reference, std::mt19937& random)
      : reference_(reference),
        original_(RandomBytes(c.originalSize, random)),
        expected_(original_) {
    IpsPayload payload;
    for (const Record& record : c.records) {
      const std::string bytes = RandomBytes(record.length, random);
      payload.Data(record.offset, bytes);
      expected_.replace(record.offset, record.length, bytes);
    }
    std::string behind = payload.Bytes();
    if (c.checkBlock) {
      CheckBlock block;
      block.HasFingerprints = true;
      block.Original = FingerprintOf(original_);
      block.Patched = FingerprintOf(expected_);
      behind += CheckBlockText(block);
    }
    MakeFolder(exeFolder_);
    MakeFolder(dataFolder_);
    e2e::PlacePatchProgram(exe_, behind);
  }

  Figures RunOnce() {
    Figures figures;
    WriteFile(originalPath_, original_);
    figures.copy = reference_.Time();

    e2e::PatchRun run(exe_, exeFolder_);
    run.Session().Click(run.Form().chooseButton);
    HWND dialog = e2e::WaitForOpenFileDialog(run.ProcessId());
    if (dialog == nullptr) Fail("no open-file dialog");
    const std::wstring path = WideFromUtf8(originalPath_);
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(GetDlgItem(dialog, kFileNameFieldId), WM_SETTEXT, 0,
                             reinterpret_cast<LPARAM>(path.c_str()), SMTO_ABORTIFHUNG, 5000,
                             &answer))
      Fail("the open-file dialog did not take the file name");
    {
      const Stopwatch watch;
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      WaitForStatus(run, kChosen, "the listing");
      figures.listing = watch.Seconds();
    }

    std::optional<MessageBoxInfo> box;
    {
      const Stopwatch watch;
      run.Session().Click(run.Form().patchButton);
      if (!PollUntil([&] { return (box = e2e::FindMessageBox(run.ProcessId())).has_value(); }))
        Fail("the apply showed no box");
      figures.apply = watch.Seconds();
    }
    if (box->text != kFinished) Fail("the apply showed \"" + box->text + "\"");
    if (!e2e::DismissMessageBox(*box)) Fail("the box would not go");
    WaitForStatus(run, kDone, "the end of the apply");
    const int64_t exitCode = run.CloseAndWait();
    if (exitCode != 0) Fail("the program ended with " + std::to_string(exitCode));
    if (ReadText(originalPath_) != expected_) Fail("the patched file is wrong");
    return figures;
  }

 private:
  const CopyReference& reference_;
  std::string original_;
  std::string expected_;
  TestFolder folder_;
  const std::string exeFolder_ = folder_.Path("patch");
  const std::string exe_ = exeFolder_ + "\\bench_fix.exe";
  const std::string dataFolder_ = folder_.Path("data");
  const std::string originalPath_ = dataFolder_ + "\\game.dat";
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Series {
  std::vector<double> copy, listing, apply;
  void Add(const Figures& figures) {
    copy.push_back(figures.copy);
    listing.push_back(figures.listing);
    apply.push_back(figures.apply);
  }
};

void Report(const Case& c, const Series& series, int repeats) {
  const double copyMedian = Median(series.copy);
  const double applyMedian = Median(series.apply);
  printf("%s, %zu records (median of %d):\n", c.name, c.records.size(), repeats);
  printf("  CopyFileW of 16 MiB         %8.1f ms\n", copyMedian * 1000);
  printf("  listing (OK to status)      %8.1f ms\n", Median(series.listing) * 1000);
  printf("  apply (click to box)        %8.1f ms\n", applyMedian * 1000);
  printf("  apply / copy                %8.2f\n", applyMedian / copyMedian);
}

void Measure(const Case& c, const CopyReference& reference, std::mt19937& random) {
  Bench bench(c, reference, random);
  Series series;
  for (int i = 0; i < kRepeats; ++i) series.Add(bench.RunOnce());
  Report(c, series, kRepeats);
}

// Two cases run in turn, so that a drift of the machine's speed weighs on
// both alike; the second's listing is compared with the first's turn by turn.
void MeasureApart(const Case& first, const Case& second, const CopyReference& reference,
                  std::mt19937& random) {
  constexpr int kTurns = 7;
  Bench a(first, reference, random);
  Bench b(second, reference, random);
  Series sa, sb;
  std::vector<double> ratios;
  for (int i = 0; i < kTurns; ++i) {
    sa.Add(a.RunOnce());
    sb.Add(b.RunOnce());
    ratios.push_back(sb.listing.back() / sa.listing.back());
  }
  Report(first, sa, kTurns);
  Report(second, sb, kTurns);
  printf("  listing with / without a check block, turn by turn: %.2f (median)\n", Median(ratios));
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 2) {
    fprintf(stderr, "usage: wine_apply PROGRAM.exe\n");
    return 2;
  }
  e2e::SetStubPath(Utf8FromWide(argv[1]));
  LocalFree(argv);
  try {
    std::mt19937 random(20240601);
    const CopyReference reference(random);
    Measure(LongRecords(), reference, random);
    Measure(OneByteRecords(), reference, random);
    MeasureApart(LargeOriginal(false), LargeOriginal(true), reference, random);
  } catch (const std::exception& error) {
    fprintf(stderr, "wine_apply: %s\n", error.what());
    return 1;
  }
  return 0;
}
