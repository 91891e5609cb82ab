// Times the fingerprint of a file (its size and CRC-32, read in 1 MiB
// blocks) against plain reading of the same file in the same blocks, and each
// way of the CRC-32 (the table, the foldings) over the same bytes in memory
// against plain reading of memory, in one run, on a warm file. Natively from
// a build of the bench preset it takes 1 GiB; the Windows build, run under
// Wine, 64 MiB:
//
//   fingerprint_bench [folder] [MiB]
//   scripts/wine-run <build>/bench/fingerprint_bench.exe
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

#include "host/byte_file.h"
#include "host/host.h"
#include "patch/crc32.h"
#include "patch/fingerprint.h"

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

std::vector<uint8_t> RandomBytes(uint32_t mib) {
  std::vector<uint8_t> bytes(size_t{mib} << 20);
  std::mt19937 random(9);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const uint32_t word = random();
    memcpy(&bytes[i], &word, 4);
  }
  return bytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return fclose(out) == 0 && ok;
}

// Every 16 bytes of the buffer read once, what the CRC-32 is held against.
// In SSE2 registers, which the 32-bit build does not use on its own, so that
// it reads as fast as the processor can; every processor this is run on has
// them.
#if defined(__i386__) || defined(__x86_64__)
[[gnu::target("sse2")]] uint32_t XorOfBlocks(const std::vector<uint8_t>& bytes) {
  __m128i sum[4] = {};
  for (size_t i = 0; i + 64 <= bytes.size(); i += 64) {
    for (int k = 0; k < 4; ++k)
      sum[k] = _mm_xor_si128(sum[k],
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bytes[i + 16 * k])));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(
      _mm_xor_si128(_mm_xor_si128(sum[0], sum[1]), _mm_xor_si128(sum[2], sum[3]))));
}
#else
uint32_t XorOfBlocks(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    uint32_t word;
    memcpy(&word, &bytes[i], 4);
    sum ^= word;
  }
  return sum;
}
#endif

void PrintLine(const char* what, double seconds, double megabytes) {
  printf("  %-28s%8.1f ms  %8.0f MB/s\n", what, seconds * 1000, megabytes / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder =
      argc > 1 ? std::string(argv[1]) + "/" : std::string(TemporaryDirectory());
  const uint32_t mib = argc > 2 ? static_cast<uint32_t>(atoi(argv[2])) : kDefaultMiB;
  const std::string path = folder + "fingerprint_bench.dat";
  const std::vector<uint8_t> bytes = RandomBytes(mib);
  if (!WriteFile(path, bytes)) {
    fprintf(stderr, "fingerprint_bench: cannot write %s\n", path.c_str());
    return 1;
  }
  ByteFile file;
  file.BindName(path);
  file.OpenForReading();

  Fingerprint fingerprint;
  const double crc = BestSeconds([&] { fingerprint = FingerprintOf(file); });
  std::vector<uint8_t> buffer(kFilePiece);  // the pieces the fingerprint reads in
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

  volatile uint32_t sink = 0;
  const double memory = BestSeconds([&] { sink = sink ^ XorOfBlocks(bytes); });
  uint32_t table = 0;
  const double tableSeconds = BestSeconds(
      [&] { table = Crc32Final(Crc32UpdateTable(kCrc32Initial, bytes.data(), bytes.size())); });
  // Without the instruction the folding is not timed; it must not run there.
  const bool folds = Crc32FoldingAvailable();
  uint32_t folding = table;
  double foldingSeconds = 0;
  if (folds) {
    foldingSeconds = BestSeconds([&] {
      folding = Crc32Final(Crc32UpdateFolding(kCrc32Initial, bytes.data(), bytes.size()));
    });
  }
  const bool foldsWide = Crc32WideFoldingAvailable();
  uint32_t wide = table;
  double wideSeconds = 0;
  if (foldsWide) {
    wideSeconds = BestSeconds([&] {
      wide = Crc32Final(Crc32UpdateWideFolding(kCrc32Initial, bytes.data(), bytes.size()));
    });
  }
  if (table != fingerprint.Crc32 || folding != fingerprint.Crc32 || wide != fingerprint.Crc32) {
    fprintf(stderr,
            "fingerprint_bench: CRC-32 %08X from the file, %08X by table, %08X folded, %08X "
            "folded wide\n",
            fingerprint.Crc32, table, folding, wide);
    return 1;
  }

  const double megabytes = static_cast<double>(read) / 1e6;
  printf("%u MiB, best of %d, warm file:\n", mib, kRepeats);
  PrintLine("fingerprint (size, CRC-32)", crc, megabytes);
  PrintLine("plain reading", plain, megabytes);
  printf("  fingerprint / reading       %8.2f\n", crc / plain);
  printf("The same bytes in memory:\n");
  PrintLine("CRC-32, table", tableSeconds, megabytes);
  if (folds)
    PrintLine("CRC-32, folding", foldingSeconds, megabytes);
  else
    printf("  CRC-32, folding             (this processor has no carry-less multiply)\n");
  if (foldsWide)
    PrintLine("CRC-32, folding 256 bits", wideSeconds, megabytes);
  else
    printf("  CRC-32, folding 256 bits    (this processor or system has no VPCLMULQDQ)\n");
  PrintLine("plain reading of memory", memory, megabytes);
  printf("  table / reading of memory   %8.2f\n", tableSeconds / memory);
  if (folds) printf("  folding / reading of memory %8.2f\n", foldingSeconds / memory);
  if (foldsWide) printf("  256 bits / reading of memory %7.2f\n", wideSeconds / memory);
  return 0;
}
