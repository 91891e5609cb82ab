#include "patch/identify.h"

#include "base/text.h"
#include "base/texts.h"
#include "host/host.h"

namespace {

// The bytes of a copier's header that some copies of a file carry in front.
constexpr int32_t kCopierHeader = static_cast<int32_t>(kCopierHeaderSize);

// "300 байт, CRC32 0000ABCD"
Text FingerprintText(const Fingerprint& fingerprint) {
  return Joined(UnsignedDecimalText(fingerprint.Size), kSizeTail, HexText8(fingerprint.Crc32));
}

bool NamesOriginals(const CheckBlock& block) {
  for (size_t i = 0; i < block.PairCount(); ++i) {
    if (!block.Pair(i).Name.empty()) return true;
  }
  return false;
}

}  // namespace

Expected ExpectedFor(const PairCheck& pair, int32_t shift) {
  if (shift < 0 && pair.Headerless) {
    return {pair.Headerless->Original, pair.Headerless->Patched, 0};
  }
  return {pair.Original, pair.Patched, shift > 0 ? static_cast<uint64_t>(shift) : 0};
}

Match MatchPrint(const CheckBlock& block, const Fingerprint& print, bool behindHeader) {
  for (const Identity is : {Identity::Original, Identity::Patched}) {
    const bool original = is == Identity::Original;
    for (size_t i = 0; i < block.PairCount(); ++i) {
      const PairCheck& pair = block.Pair(i);
      if (!pair.HasFingerprints) continue;
      if (print == (original ? pair.Original : pair.Patched)) {
        return {is, i, behindHeader ? kCopierHeader : 0};
      }
      if (!behindHeader && pair.Headerless &&
          print == (original ? pair.Headerless->Original : pair.Headerless->Patched)) {
        return {is, i, -static_cast<int32_t>(pair.Headerless->HeaderSize)};
      }
    }
  }
  return {};
}

bool MayCarryHeader(const CheckBlock& block, uint64_t size) {
  // Only a size 512 more than an original's is looked at, and never a
  // header alone, in front of nothing.
  bool mayHaveHeader = false;
  for (size_t i = 0; i < block.PairCount(); ++i) {
    const PairCheck& pair = block.Pair(i);
    mayHaveHeader =
        mayHaveHeader || (pair.HasFingerprints && (size == pair.Original.Size + kCopierHeader ||
                                                   size == pair.Patched.Size + kCopierHeader));
  }
  return mayHaveHeader && size != kCopierHeader;
}

Match Identify(ByteFile& file, const CheckBlock& block, ReadObserver& observer,
               Fingerprint& whole) {
  whole = FingerprintOf(file, &observer);
  const Match match = MatchWhole(block, whole);
  if (match.Is != Identity::Unknown || !MayCarryHeader(block, whole.Size)) return match;
  return MatchBehindHeader(block, FingerprintOf(file, &observer, kCopierHeader));
}

List<size_t> ReleasesOfResult(const CheckBlock& block, const Match& match) {
  const Fingerprint result = ExpectedFor(block.Pair(match.Pair), match.Shift).Patched;
  List<size_t> releases;
  for (size_t i = 0; i < block.PairCount(); ++i) {
    const PairCheck& pair = block.Pair(i);
    if (pair.HasFingerprints && ExpectedFor(pair, match.Shift).Patched == result) {
      releases.push_back(i);
    }
  }
  return releases;
}

Text WrongFileNotice(const CheckBlock& block, const Text& chosenPath, const Fingerprint& chosen) {
  const bool named = NamesOriginals(block);
  Text text(kWrongFileNotice);
  for (size_t i = 0; i < block.PairCount(); ++i) {
    const PairCheck& pair = block.Pair(i);
    if (!pair.HasFingerprints) continue;
    text += Joined({kLineBreak, kExpectedLead, pair.Name, pair.Name.empty() ? "" : ", ",
                    FingerprintText(pair.Original)});
  }
  text += Joined({kLineBreak, kChosenLead, named ? NamePart(chosenPath) : "", named ? ", " : "",
                  FingerprintText(chosen)});
  if (named) text += Joined(kLineBreak, kWrongVersionLine);
  return text;
}
