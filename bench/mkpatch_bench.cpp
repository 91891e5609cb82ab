// Times "mkpatch create" on 16 MiB pairs and a 300 KB one, and reports the
// patch sizes.
//
//   mkpatch_bench [folder]     (default: the user's temporary folder)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "mkpatch/authoring/ips_writer.h"
#include "mkpatch/authoring/patch_plan.h"
#include "mkpatch/commands/commands.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Pair {
  const char* Name;
  std::string Original;
  std::string Modified;
};

// The fixed seed gives the same bytes on every run, so the figures of two runs compare like with
// like. Shifting lays each 32-bit word down low byte first, whatever the machine's byte order. A
// size that is not a multiple of four would keep up to three zero bytes at its end.
std::string Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t word = random();
    for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<char>(word >> (8 * k));
  }
  return bytes;
}

// A game file with edits here and there: short data edits, filled areas and
// text replacements.
Pair Scattered(int changes) {
  Pair pair{"16 MiB, scattered changes", Noise(16 << 20, 1), {}};
  pair.Modified = pair.Original;
  std::mt19937 random(2);
  for (int i = 0; i < changes; ++i) {
    const size_t at = random() % pair.Modified.size();
    // Cuts the edit off at the end of the file: 6 bytes before the end, a drawn length of 300
    // becomes 6. As at is below the size, at least one byte is left.
    const size_t length = std::min<size_t>(1 + random() % 400, pair.Modified.size() - at);
    if (i % 4 == 0) {
      pair.Modified.replace(at, length, length, static_cast<char>(random()));
    } else {
      // Steps of 1 to 8 bytes leave up to 7 old bytes between two new ones, so an edit is a broken
      // run of changes, not a solid block.
      for (size_t k = at; k < at + length; k += 1 + random() % 8) {
        pair.Modified[k] = static_cast<char>(random());
      }
    }
  }
  return pair;
}

// One changed byte every 13 bytes: each change is a record of its own.
Pair EveryThirteenth() {
  Pair pair{"300 KB, one byte in 13 changed (23077 records)", Noise(300000, 5), {}};
  pair.Modified = pair.Original;
  // XOR with a nonzero value is certain to change the byte, where a random one could equal the
  // old. The offsets run 0, 13, ... 299988, which makes the 23077 changes in the name.
  for (size_t at = 0; at < pair.Modified.size(); at += 13) pair.Modified[at] ^= 0x5A;
  return pair;
}

Pair Everything() {
  return {"16 MiB, every byte changed", Noise(16 << 20, 3), Noise(16 << 20, 4)};
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of the statement, so the file is closed before
  // the command opens it.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Measure(const Pair& pair, const std::filesystem::path& folder) {
  const mkpatch::TargetBytes target(pair.Original, pair.Modified);
  Clock::time_point start = Clock::now();
  const mkpatch::PatchPlan plan = mkpatch::PlanPatch(target);
  const std::string ips = mkpatch::WriteIps(plan.Records, target);
  const double planned = SecondsSince(start);

  const std::filesystem::path original = folder / "mkpatch-bench-original";
  const std::filesystem::path modified = folder / "mkpatch-bench-modified";
  const std::filesystem::path patch = folder / "mkpatch-bench.ips";
  Write(original, pair.Original);
  Write(modified, pair.Modified);
  mkpatch::Console console;
  start = Clock::now();
  const int status = mkpatch::RunMkpatch(
      {"create", original.string(), modified.string(), "-o", patch.string()}, console);
  const double command = SecondsSince(start);
  std::filesystem::remove(original);
  std::filesystem::remove(modified);
  std::filesystem::remove(patch);

  std::printf("%s:\n", pair.Name);
  std::printf("  plan and write:      %7.3f s\n", planned);
  std::printf(
      "  whole create:        %7.3f s  (reads, writes, and applies the patch to check it)%s\n",
      command, status == 0 ? "" : "  FAILED");
  // These figures describe the patch built in memory above, not the file the command wrote, so
  // they are printed even when the command fails.
  std::printf("  patch:               %zu bytes, %zu records\n", ips.size(), plan.Records.size());
  if (status != 0) std::fputs(console.Err.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::string(argv[1]) : std::string(TemporaryDirectory());
  Measure(Scattered(3000), folder);
  Measure(Everything(), folder);
  Measure(EveryThirteenth(), folder);
  return 0;
}
