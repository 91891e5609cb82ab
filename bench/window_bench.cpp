// Times the writing of records in windows against writing each record
// alone, to choose the writer's limits: how far apart two records may lie
// and still share a window, and how large a window may grow.
//
//   window_bench [folder]     (default: the user's temporary folder)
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
#include "patch/record_list.h"
#include "patch/record_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFileSize = 4u << 20;
constexpr uint32_t kNoLimit = 0xFFFFFFFF;

double Best(int runs, const std::function<void()>& action) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    action();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Records of length bytes, their starts stride bytes apart, over the file;
// their data are views into one random buffer that lives as long as the program.
std::vector<PatchRecord> Spread(uint32_t stride, uint16_t length, std::mt19937& random) {
  static std::vector<uint8_t> data;
  if (data.empty()) {
    data.resize(0x10000);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  }
  std::vector<PatchRecord> records;
  for (uint32_t at = 0; at + length <= kFileSize; at += stride) {
    PatchRecord record;
    record.Offset = at;
    record.Length = length;
    record.Data = data.data();
    records.push_back(record);
  }
  return records;
}

class Target {
 public:
  explicit Target(const std::string& path) {
    std::string bytes(kFileSize, '\0');
    std::mt19937 random(5);
    for (char& byte : bytes) byte = static_cast<char>(random());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(2);
    }
    std::fclose(out);
    file_.BindName(path);
    file_.OpenExisting();
  }

  // Best of several writes of the records, in microseconds.
  double Time(const std::vector<PatchRecord>& records, const WindowLimits& limits) {
    RecordTable table;
    for (const PatchRecord& record : records) AppendRecordRow(table, record);
    return Best(7, [&] { WriteRecords(file_, table, limits); }) * 1e6;
  }

 private:
  ByteFile file_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? std::string(argv[1]) + "/" : std::string(TemporaryDirectory());
  folder += "tesselk-window-bench-" + std::to_string(std::random_device{}()) + "/";
  std::filesystem::create_directories(folder);
  std::mt19937 random(11);
  {
    Target target(folder + "target.dat");

    std::printf(
        "Two ways over a 4 MiB file: each record alone, or all in windows of at most 1 MiB\n");
    std::printf("  %-30s %12s %12s %8s\n", "one-byte records, gap", "alone us", "windows us",
                "ratio");
    for (uint32_t gap : {64u, 1024u, 4096u, 8192u, 16384u, 32768u, 65536u, 262144u}) {
      const std::vector<PatchRecord> records = Spread(gap + 1, 1, random);
      const double alone = target.Time(records, {0, 0});
      const double windows = target.Time(records, {kNoLimit, 1u << 20});
      char name[64];
      std::snprintf(name, sizeof name, "%u bytes (%zu records)", gap, records.size());
      std::printf("  %-30s %12.0f %12.0f %8.2f\n", name, alone, windows, windows / alone);
    }

    std::printf("Largest window, one-byte records every 13 bytes over 4 MiB, any gap joined\n");
    const std::vector<PatchRecord> dense = Spread(13, 1, random);
    for (uint32_t largest : {4096u, 16384u, 65536u, 262144u, 1u << 20, 4u << 20}) {
      std::printf("  %8u bytes: %10.0f us\n", largest, target.Time(dense, {kNoLimit, largest}));
    }

    std::printf("The program's limits (gap %u, window %u), same records: %.0f us\n",
                kWindowLimits.MaxGap, kWindowLimits.MaxWindow, target.Time(dense, kWindowLimits));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
