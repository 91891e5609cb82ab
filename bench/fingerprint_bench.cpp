// Times the fingerprint of a file (its size and CRC-32, read in 1 MiB
// blocks) against plain reading of the same file in the same blocks, in one
// run, on a warm file. Natively from a build of the bench preset it
// fingerprints 1 GiB; the Windows build, run under Wine, 64 MiB:
//
//   fingerprint_bench [folder] [MiB]
//   scripts/wine-run <build>/bench/fingerprint_bench.exe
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
#include "patch/check_block.h"

namespace {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32
constexpr uint32_t kDefaultMiB = 64;
#else
constexpr uint32_t kDefaultMiB = 1024;
#endif
constexpr int kRepeats = 5;

double BestSeconds(const std::function<void()>& action) {
  double best = 1e9;
  for (int i = 0; i < kRepeats; ++i) {
    const Clock::time_point start = Clock::now();
    action();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

bool WriteRandomFile(const std::string& path, uint32_t mib) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::mt19937 random(9);
  std::vector<uint32_t> block(256 * 1024);
  bool ok = true;
  for (uint32_t i = 0; i < mib && ok; ++i) {
    for (uint32_t& word : block) word = random();
    ok = fwrite(block.data(), 4, block.size(), out) == block.size();
  }
  return fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : TemporaryDirectory();
  const uint32_t mib = argc > 2 ? static_cast<uint32_t>(atoi(argv[2])) : kDefaultMiB;
  const std::string path = folder + "fingerprint_bench.dat";
  if (!WriteRandomFile(path, mib)) {
    fprintf(stderr, "fingerprint_bench: cannot write %s\n", path.c_str());
    return 1;
  }
  ByteFile file;
  file.BindName(path);
  file.OpenForReading();

  Fingerprint fingerprint;
  const double crc = BestSeconds([&] { fingerprint = FingerprintOf(file); });
  std::vector<uint8_t> buffer(1024 * 1024);
  uint64_t read = 0;
  const double plain = BestSeconds([&] {
    file.SeekTo(0);
    read = 0;
    while (const uint32_t got = file.ReadCounted(buffer.data(), buffer.size())) read += got;
  });
  file.CloseByteFile();
  RemoveFile(path);
  if (fingerprint.Size != read || read != uint64_t{mib} << 20) {
    fprintf(stderr, "fingerprint_bench: read %llu bytes, expected %u MiB\n",
            static_cast<unsigned long long>(read), mib);
    return 1;
  }

  const double megabytes = static_cast<double>(read) / 1e6;
  printf("%u MiB, best of %d, warm file:\n", mib, kRepeats);
  printf("  fingerprint (size, CRC-32)  %8.1f ms  %8.0f MB/s\n", crc * 1000, megabytes / crc);
  printf("  plain reading               %8.1f ms  %8.0f MB/s\n", plain * 1000, megabytes / plain);
  printf("  fingerprint / reading       %8.2f\n", crc / plain);
  return 0;
}
