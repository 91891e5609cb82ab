// Which of the block's originals (or their results) a file is, from its
// fingerprints alone, and the notice for a file that is none of them. Plain
// logic over fingerprints but for Identify, which reads them from the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/list.h"
#include "base/text.h"
#include "host/byte_file.h"
#include "patch/check_block.h"

// Which original a file is, where the patch goes in it, and whether it is
// that original or already its result.
enum class Identity { Unknown, Original, Patched };
struct Match {
  Identity Is = Identity::Unknown;
  // Which of the block's originals (0: the one the payload is made for),
  // and how far the patch goes from where its records say (a copier's
  // header: 512 in front, or -512 for one the file lacks).
  size_t Pair = 0;
  int32_t Shift = 0;
};

// The fingerprints a file has when it is the pair's original (or its
// result) with the patch placed at shift, and the bytes they leave out.
struct Expected {
  Fingerprint Original;
  Fingerprint Patched;
  uint64_t Skip;
};
Expected ExpectedFor(const PairCheck& pair, int32_t shift);

// The original or result whose fingerprint the file has, originals first,
// then results, each in the block's order: the whole file's (or its
// headerless one), or the file's without a copier's header in front.
Match MatchPrint(const CheckBlock& block, const Fingerprint& print, bool behindHeader);
inline Match MatchWhole(const CheckBlock& block, const Fingerprint& whole) {
  return MatchPrint(block, whole, false);
}
// Whether a file of this size that matched nothing whole may be an original
// or a result behind a copier's header: 512 bytes more than one, and more
// than the header alone.
bool MayCarryHeader(const CheckBlock& block, uint64_t size);
inline Match MatchBehindHeader(const CheckBlock& block, const Fingerprint& rest) {
  return MatchPrint(block, rest, true);
}
// Reads the file's fingerprint into whole (and once more without a copier's
// header, when its size says it may have one) and finds which original it is.
Match Identify(ByteFile& file, const CheckBlock& block, ReadObserver& observer, Fingerprint& whole);

// Every release whose result is the file the match found (at its shift):
// the way back may lead to any of their originals. In the block's order.
List<size_t> ReleasesOfResult(const CheckBlock& block, const Match& match);

// "Выбранный файл не подходит…" with a line for each original; with names
// in the block, the files named and what to do said.
Text WrongFileNotice(const CheckBlock& block, const Text& chosenPath, const Fingerprint& chosen);
