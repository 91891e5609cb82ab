// Times the apply and the payload scan against the plain one-byte-per-call
// way and against copying the original file, all in this one run.
//
//   patch_bench [folder]     (default: the user's temporary folder)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/byte_file.h"
#include "host/host.h"
#include "literal_reference.h"
#include "patch/operations.h"
#include "patch/patch_window.h"
#include "patch/payload_locator.h"
#include "patch/working_copy.h"
#include "payload_bytes.h"
#include "test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers in the user's place, so that ApplyPatch runs with nobody at the window: a question gets
// no, the request for the original gets yes with the path given at construction, and the backup
// box reads as unchecked. Notices are kept, not shown. The record table belongs to the window and
// stays with it across the runs of TimeApply.
class QuietWindow : public PatchWindow {
 public:
  explicit QuietWindow(std::string original) : original_(std::move(original)) {}
  void SetStatus(std::string_view) override {}
  void SetPatchButtonEnabled(bool) override {}
  void ShowNotice(std::string_view text) override { notices_.emplace_back(text); }
  bool AskYesNo(std::string_view text) override {
    notices_.emplace_back(text);
    return false;
  }
  bool AskForOriginalFile(std::string_view, std::string_view, std::string_view) override {
    return true;
  }
  bool RunsElevated() override { return false; }
  bool RestartElevated(const Text&) override { return false; }
  Text ChosenPath() override { return original_; }
  bool IsBackupChecked() override { return false; }
  RecordTable& Records() override { return records_; }
  void ShowReadProgress(uint64_t, uint64_t) override {}
  const std::vector<std::string>& Notices() const { return notices_; }

 private:
  std::string original_;
  std::vector<std::string> notices_;
  RecordTable records_;
};

Bytes RandomBytes(size_t size, std::mt19937& random) {
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// A stub image of imageSize bytes without a marker, then the payload with
// the given data records (offset, length), their bytes random.
Bytes PatchExecutable(size_t imageSize, const std::vector<std::pair<uint32_t, uint16_t>>& records,
                      std::mt19937& random) {
  Bytes image = RandomBytes(imageSize, random);
  // Random bytes would hold about 256 'P's in 64 KiB, and an IPS payload opens with "PATCH"; with
  // none left, no chance match can come ahead of the real one. The loop stops short of the last
  // byte, which the zeros below overwrite. They need an imageSize of at least 4.
  for (size_t i = 0; i + 1 < imageSize; ++i) {
    if (image[i] == 'P') image[i] = 'Q';
  }
  std::fill(image.end() - 4, image.end(), 0);
  std::vector<Bytes> dataRecords;
  for (const auto& [offset, length] : records) {
    dataRecords.push_back(DataRecord(offset, RandomBytes(length, random)));
  }
  return Join({image, Payload(dataRecords)});
}

// A benchmark whose files are not what it says has nothing to time.
void Write(const std::string& path, const Bytes& bytes) {
  if (!WriteFile(path, bytes)) std::exit(2);
}

double Seconds(const std::function<void()>& action) {
  const Clock::time_point start = Clock::now();
  action();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fastest of several runs, each after its untimed preparation.
double Best(int runs, const std::function<void()>& prepare, const std::function<void()>& action) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    prepare();
    best = std::min(best, Seconds(action));
  }
  return best;
}

// The path in original names a file that an apply changes in place; originalBytes keeps its first
// content, from which the file is written anew before a timed run.
struct Setup {
  std::string exe;
  std::string original;
  Bytes originalBytes;
};

double TimeApply(const Setup& setup, int runs) {
  QuietWindow window(setup.original);
  Session session;
  session.StartDirectory = CurrentDirectory();
  return Best(
      runs,
      [&] {
        Write(setup.original, setup.originalBytes);
        ChooseNamedFile(window, session, setup.original);
        if (!session.FileChosen()) std::exit(3);
      },
      [&] { ApplyPatch(window, session); });
}

// The expected result must be loaded before the call, because the first step here puts the
// unpatched bytes back over the file that held it. The plain way is timed once, and works on the
// executable itself instead of a copy.
double TimeLiteralApply(const Setup& setup, const std::string& expected) {
  Write(setup.original, setup.originalBytes);
  ByteFile workingCopy;
  workingCopy.BindName(setup.exe);
  workingCopy.OpenExisting();
  ByteFile original;
  original.BindName(setup.original);
  original.OpenExisting();
  RecordTable table;
  const double seconds = Seconds([&] { LiteralApply(workingCopy, original, table); });
  original.CloseByteFile();
  // The ratio of the two times means something only if both ways did the same work, so the whole
  // results are compared, outside the timed part and after the close.
  if (LoadWholeFile(setup.original) != expected) {
    std::fprintf(stderr, "the two applies disagree\n");
    std::exit(4);
  }
  return seconds;
}

void Report(const char* what, double seconds) {
  std::printf("  %-44s %10.3f ms\n", what, seconds * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? std::string(argv[1]) + "/" : std::string(TemporaryDirectory());
  folder += "tesselk-bench-" + std::to_string(std::random_device{}()) + "/";
  std::filesystem::create_directories(folder);
  std::mt19937 random(16);

  std::printf("Large: 16 MiB original, 64 data records of 65535 bytes (4 MiB)\n");
  Setup large{folder + "large.exe", folder + "large.dat", RandomBytes(16 << 20, random)};
  {
    std::vector<std::pair<uint32_t, uint16_t>> records;
    for (uint32_t i = 0; i < 64; ++i) records.emplace_back(i * (256 << 10), 65535);
    Write(large.exe, PatchExecutable(64 << 10, records, random));
  }
  SetPatchExecutablePath(large.exe);
  const double copy = Best(
      5, [&] { Write(large.original, large.originalBytes); },
      [&] { CopyFileReplacing(large.original, folder + "large.copy"); });
  const double apply = TimeApply(large, 5);
  const std::string patched = LoadWholeFile(large.original);
  const double literal = TimeLiteralApply(large, patched);
  Report("copy of the original", copy);
  Report("apply (locate, check, write)", apply);
  Report("plain apply (one byte per call)", literal);
  std::printf("  apply / copy   = %6.2f   (target at most 3)\n", apply / copy);
  std::printf("  plain / apply  = %6.0f   (target at least 100)\n", literal / apply);

  std::printf("Small: 300 KB original, 23077 one-byte records (one every 13 bytes)\n");
  Setup small{folder + "small.exe", folder + "small.dat", RandomBytes(300000, random)};
  {
    std::vector<std::pair<uint32_t, uint16_t>> records;
    for (uint32_t offset = 0; offset < 300000; offset += 13) records.emplace_back(offset, 1);
    Write(small.exe, PatchExecutable(64 << 10, records, random));
  }
  SetPatchExecutablePath(small.exe);
  const double smallApply = TimeApply(small, 5);
  const double smallLiteral = TimeLiteralApply(small, LoadWholeFile(small.original));
  Report("apply (locate, check, write)", smallApply);
  Report("plain apply (one byte per call)", smallLiteral);
  std::printf("  plain / apply  = %6.0f\n", smallLiteral / smallApply);

  std::printf("Locate in a 64 KiB stub\n");
  ByteFile stub;
  stub.BindName(small.exe);
  stub.OpenExisting();
  const double locate = Best(
      20, [] {}, [&] { LocatePayload(stub); });
  const double literalLocate = Best(
      1, [] {}, [&] { LiteralLocatePayload(stub); });
  Report("locate", locate);
  Report("plain locate (nine-byte read per position)", literalLocate);
  std::printf("  locate under 1 ms: %s; plain / locate = %.0f\n", locate < 1e-3 ? "yes" : "NO",
              literalLocate / locate);
  stub.CloseByteFile();

  SetPatchExecutablePath("");
  std::filesystem::remove_all(folder);
  return 0;
}
