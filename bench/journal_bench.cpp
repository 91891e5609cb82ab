// Times the rollback journal's share of an apply: writing a plan into the
// file and flushing it, without the journal and with it (created, saved and
// flushed before the writes, emptied and removed after them), and the
// recovery of a file from a journal left by an apply that was cut off.
// Originals of 16 and 64 MiB; a patch of 4,000 small records spread over
// the reach of IPS (16 MiB), and one of 128 records of 64 KiB (8 MiB).
//
//   journal_bench [folder]     (default: the user's temporary folder)
//   natively, and under Wine: scripts/wine-run build/windows/bench/journal_bench.exe
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/byte_file.h"
#include "host/host.h"
#include "patch/journal.h"
#include "patch/operations.h"
#include "patch/patch_window.h"
#include "patch/record_table.h"
#include "patch/record_writer.h"
#include "patch/working_copy.h"
#include "patch/write_plan.h"
#include "payload_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 9;
constexpr uint32_t kReach = 0xFFFFFF;  // the last position an IPS record starts at

double Best(const std::function<void()>& setUp, const std::function<void()>& action) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    if (setUp) setUp();
    const Clock::time_point start = Clock::now();
    action();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best * 1e3;
}

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

// The window of the full apply: no backup, every notice kept.
class QuietWindow : public PatchWindow {
 public:
  void SetStatus(std::string_view) override {}
  void SetPatchButtonEnabled(bool) override {}
  void ShowNotice(std::string_view text) override { last_ = text; }
  bool AskYesNo(std::string_view) override { return false; }
  bool AskForOriginalFile(std::string_view, std::string_view, std::string_view) override {
    return false;
  }
  Text ChosenPath() override { return {}; }
  bool IsBackupChecked() override { return false; }
  RecordTable& Records() override { return records_; }
  bool RunsElevated() override { return false; }
  bool RestartElevated(const Text&) override { return false; }
  void ShowReadProgress(uint64_t, uint64_t) override {}
  const std::string& Last() const { return last_; }

 private:
  std::string last_;
  RecordTable records_;
};

struct Patch {
  const char* name;
  RecordTable table;
  uint64_t bytes = 0;  // written by the records
};

Patch Scattered(const std::vector<uint8_t>& data, std::mt19937& random) {
  Patch patch{"4,000 records of 1-64 bytes, spread", {}};
  std::vector<uint32_t> starts(4000);
  for (uint32_t& at : starts) at = random() % (kReach - 64);
  std::sort(starts.begin(), starts.end());
  for (const uint32_t at : starts) {
    PatchRecord record;
    record.Offset = at;
    record.Length = static_cast<uint16_t>(1 + random() % 64);
    record.Data = data.data() + random() % 1024;
    patch.table.Append(record);
    patch.bytes += record.Length;
  }
  return patch;
}

Patch EightMiB(const std::vector<uint8_t>& data) {
  Patch patch{"128 records of 64 KiB (8 MiB), every 128 KiB", {}};
  for (uint32_t i = 0; i < 128; ++i) {
    PatchRecord record;
    record.Offset = i * 0x20000;
    record.Length = 0xFFFF;
    record.Data = data.data();
    patch.table.Append(record);
    patch.bytes += record.Length;
  }
  return patch;
}

// The patch as a patch executable, for the full apply.
std::vector<uint8_t> ExecutableOf(const Patch& patch) {
  std::vector<Bytes> records;
  for (size_t row = 0; row < patch.table.RowCount(); ++row) {
    const PatchRecord record = patch.table.Record(row);
    records.push_back(DataRecord(record.Offset, Bytes(record.Data, record.Data + record.Length)));
  }
  return PatchExecutable(Payload(records));
}

struct Times {
  double plain;
  double journaled;
  double apply;  // the whole "Патчить!", the journal and the working copy included
  double recovery;
  uint64_t journalSize;
};

Times Measure(const std::string& path, const std::string& exe, const std::vector<uint8_t>& original,
              const Patch& patch) {
  WriteWhole(path, original);
  WriteWhole(exe, ExecutableOf(patch));
  Times times{};
  ByteFile file;
  file.BindName(path);
  file.OpenExisting();
  const WritePlan plan(patch.table, file.FileSize());
  times.plain = Best(nullptr, [&] {
    WriteRecords(file, plan);
    file.Flush();
  });
  times.journaled = Best(nullptr, [&] {
    Journal journal(path);
    if (!journal.Create()) std::exit(3);
    journal.Save(file, plan);
    WriteRecords(file, plan);
    file.Flush();
    journal.Finish();
  });
  file.CloseByteFile();
  SetPatchExecutablePath(exe);
  Session session;
  session.StartDirectory = CurrentDirectory();
  QuietWindow window;
  ChooseNamedFile(window, session, path);
  times.apply = Best(nullptr, [&] {
    ApplyPatch(window, session);
    if (window.Last() != "Операция завершена!") std::exit(5);
  });
  // A journal left by an apply cut off after its writes, recovered.
  times.recovery = Best(
      [&] {
        ByteFile cut;
        cut.BindName(path);
        cut.OpenExisting();
        Journal journal(path);
        if (!journal.Create()) std::exit(3);
        journal.Save(cut, plan);
        WriteRecords(cut, plan);
        ByteFile size;
        size.BindName(JournalName(path));
        size.OpenForReading();
        times.journalSize = size.FileSize();
      },
      [&] {
        if (RecoverFile(path, nullptr) != Recovery::Restored) std::exit(4);
      });
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  // A folder given ends without a delimiter; the temporary one with it.
  const std::string folder =
      argc > 1 ? std::string(argv[1]) + "/" : std::string(TemporaryDirectory());
  const std::string path = folder + "journal_bench.dat";
  const std::string exe = folder + "journal_bench.exe";
  std::mt19937 random(2024);
  std::vector<uint8_t> data(0x10000 + 1024);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  std::vector<Patch> patches;
  patches.push_back(Scattered(data, random));
  patches.push_back(EightMiB(data));

  std::printf(
      "best of %d, in ms. plain: the plan written and the file flushed; journaled: the same with\n"
      "the journal created, saved and flushed before and removed after (cost: the difference,\n"
      "against plain); apply: the whole \"Патчить!\" without a backup, the working copy and the\n"
      "journal included (share: the journal's cost against the apply without it); recovery: a\n"
      "journal left after the writes played back; journal: its size\n\n",
      kRuns);
  std::printf("%-8s %-46s %7s %7s %9s %7s %7s %7s %9s %9s\n", "original", "patch", "windows",
              "plain", "journaled", "cost", "apply", "share", "recovery", "journal");
  for (const uint32_t mib : {16u, 64u}) {
    std::vector<uint8_t> original(static_cast<size_t>(mib) << 20);
    for (uint8_t& byte : original) byte = static_cast<uint8_t>(random());
    for (const Patch& patch : patches) {
      const WritePlan plan(patch.table, original.size());
      const Times t = Measure(path, exe, original, patch);
      const double journal = t.journaled - t.plain;
      std::printf("%3u MiB   %-46s %7zu %7.2f %9.2f %+6.0f%% %7.2f %+6.0f%% %9.2f %5.2f MiB\n", mib,
                  patch.name, plan.Windows().size(), t.plain, t.journaled, journal / t.plain * 100,
                  t.apply, journal / (t.apply - journal) * 100, t.recovery,
                  static_cast<double>(t.journalSize) / (1 << 20));
    }
  }
  SetPatchExecutablePath("");
  RemoveFile(path);
  RemoveFile(exe);
  RemoveFile(JournalName(path));
  return 0;
}
