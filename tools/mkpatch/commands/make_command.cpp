#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/exception.h"
#include "host/host.h"
#include "mkpatch/applying/program_apply.h"
#include "mkpatch/authoring/check_block_build.h"
#include "mkpatch/authoring/ips_limits.h"
#include "mkpatch/authoring/ips_writer.h"
#include "mkpatch/authoring/pair_facts.h"
#include "mkpatch/authoring/patch_plan.h"
#include "mkpatch/commands/commands.h"
#include "mkpatch/executable/executable_writer.h"
#include "mkpatch/executable/stub_location.h"
#include "mkpatch/platform/file_platform.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/number_text.h"
#include "mkpatch/shared/target_bytes.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/crc32.h"
#include "patch/payload_image.h"
#include "patch/payload_marker.h"
#include "patch/record_list.h"
#include "patch/record_stream.h"
#include "patch/write_plan.h"

namespace mkpatch {
namespace {

// One ORIGINAL MODIFIED pair and what is made of it.
struct MadePair {
  std::string OriginalName;
  std::string ModifiedName;
  std::optional<FileBytes> OriginalFile;
  std::optional<FileBytes> ModifiedFile;
  std::string_view Original;  // the files' bytes
  std::string_view Modified;
  std::string Ips;                   // as create makes it
  std::vector<PatchRecord> Records;  // views into Ips
  std::optional<uint64_t> CutTo;
  PairFacts Facts;
};

[[noreturn]] void RefuseUnreachable(const MadePair& pair, const TargetBytes& target,
                                    uint64_t position) {
  if (position >= target.Original().size()) {
    throw Refusal{pair.ModifiedName + ": is " + Counted(target.Modified().size(), "byte", "bytes") +
                  " long; an IPS patch writes nothing past " + BytePosition(kHighestReachable) +
                  ", and the growth from " + BytePosition(target.Original().size()) + " on needs " +
                  BytePosition(position)};
  }
  throw Refusal{pair.ModifiedName + ": differs from " + pair.OriginalName + " at " +
                BytePosition(position) + ", past " + BytePosition(kHighestReachable) +
                ", the highest position an IPS record reaches"};
}

std::vector<PatchRecord> RecordsOf(const std::string& ips) {
  std::vector<PatchRecord> records;
  RecordStream stream(reinterpret_cast<const uint8_t*>(ips.data()) + kPayloadHeaderLength,
                      ips.size() - kPayloadHeaderLength);
  PatchRecord record;
  while (stream.Next(record) == RecordStep::Record) records.push_back(record);
  return records;
}

// The patch as create makes it, and the facts of the original under it.
void MakePatch(MadePair& pair, bool undo, std::vector<std::string>& warnings) {
  pair.Original = pair.OriginalFile.emplace(pair.OriginalName).View();
  pair.Modified = pair.ModifiedFile.emplace(pair.ModifiedName).View();
  const TargetBytes target(pair.Original, pair.Modified);
  if (const std::optional<uint64_t> unreachable = FirstUnreachable(target)) {
    RefuseUnreachable(pair, target, *unreachable);
  }
  pair.Ips = PlanIps(target);
  pair.Records = RecordsOf(pair.Ips);
  if (pair.Modified.size() < pair.Original.size()) pair.CutTo = pair.Modified.size();
  pair.Facts = MeasurePair(pair.OriginalName, pair.Records, {pair.CutTo, undo, kCheckBlockMaxSize});
  if (undo && pair.Facts.Undo.empty()) {
    warnings.push_back(UndoLeftOutText(pair.OriginalName, pair.Facts));
  }
  if (pair.Facts.Original == pair.Facts.Patched) {
    warnings.push_back(pair.OriginalName + " and " + pair.ModifiedName +
                       " are the same; the patch executable will take the file for the original "
                       "and leave it as it is");
  }
}

// Two pairs of one original: the program would only ever choose the first.
void RefuseSameOriginals(const std::vector<MadePair>& pairs) {
  for (size_t i = 0; i < pairs.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (pairs[i].Facts.Original == pairs[j].Facts.Original) {
        throw Refusal{pairs[i].OriginalName + ": has the size and CRC-32 of " +
                      pairs[j].OriginalName +
                      ", the original of an earlier pair; each pair needs an original of its "
                      "own"};
      }
    }
  }
}

// Leaves out the largest undo data, one pair at a time, until the block
// fits what the program reads.
void FitUndo(CheckBlock& block, std::vector<MadePair>& pairs, std::vector<std::string>& warnings) {
  for (;;) {
    const uint64_t size = EncodeCheckBlock(block).size();
    if (size <= kCheckBlockMaxSize) return;
    ByteList* largest = nullptr;
    size_t which = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
      ByteList& undo = i == 0 ? block.Undo : block.Pairs[i - 1].Undo;
      if (!undo.empty() && (largest == nullptr || undo.size() > largest->size())) {
        largest = &undo;
        which = i;
      }
    }
    if (largest == nullptr) {
      throw Refusal{"the check block would be " + Counted(size, "byte", "bytes") +
                    " long; the program reads at most " + std::to_string(kCheckBlockMaxSize) +
                    "; make one patch executable for fewer pairs"};
    }
    largest->clear();
    warnings.push_back(UndoLeftOutText(pairs[which].OriginalName, pairs[which].Facts));
  }
}

// The fingerprint of bytes held in memory.
Fingerprint FingerprintOfBytes(std::string_view bytes) {
  return {bytes.size(), Crc32Of(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())};
}

// The pair whose original the patch executable takes a file of this
// fingerprint for, as its choice looks: the first pair whose original it is,
// whole or without a copier's header; the header's size is the shift.
struct TakenPair {
  size_t Pair;
  int32_t Shift;
};
std::optional<TakenPair> PairTakenFor(const CheckBlock& block, const Fingerprint& file) {
  for (size_t i = 0; i < block.PairCount(); ++i) {
    const PairCheck& pair = block.Pair(i);
    if (!pair.HasFingerprints) continue;
    if (pair.Original == file) return TakenPair{i, 0};
    if (pair.Headerless && pair.Headerless->Original == file) {
      return TakenPair{i, -static_cast<int32_t>(pair.Headerless->HeaderSize)};
    }
  }
  return std::nullopt;
}

// The finished executable read as the patch executable reads itself, and
// each original identified by the block it reads and patched by its
// records as its writer lays them, in memory: each must come out as its
// modified file, which the block names as the result. Nothing is written
// anywhere, and the originals are only read.
void CheckEveryPair(const PendingFile& executable, const std::vector<MadePair>& pairs) {
  PayloadImage image;
  try {
    ByteFile file;
    const CloseOnWayOut close(file);
    file.BindName(executable.TemporaryName());
    file.OpenForReading();
    image.Load(file);
    file.CloseByteFile();
    image.Locate();
  } catch (const Exception& e) {
    throw Refusal{executable.Shown() + ": the program's reader failed: " + IoErrorText(e.Code)};
  }
  std::optional<CheckBlock> block;
  if (image.Location().Result == PayloadResult::Found) image.Block(block);
  if (!block) throw std::logic_error("the program finds no check block in what make wrote");
  for (size_t i = 0; i < pairs.size(); ++i) {
    const MadePair& pair = pairs[i];
    const std::optional<TakenPair> taken = PairTakenFor(*block, FingerprintOfBytes(pair.Original));
    if (!taken || taken->Pair != i || taken->Shift != 0) {
      throw Refusal{executable.Target() + ": the program would not take " + pair.OriginalName +
                    " for the original of its pair " + std::to_string(i + 1)};
    }
    RecordTable table;
    if (i == 0) {
      image.ListInto(table);
    } else {
      // A further pair's patch is a whole IPS patch: its records start behind "PATCH".
      const ByteList& patch = block->Pairs[i - 1].Patch;
      if (patch.size() < kPayloadHeaderLength) {
        throw std::logic_error("a further pair's patch is cut short");
      }
      ListRecordRows(patch.data() + kPayloadHeaderLength, patch.size() - kPayloadHeaderLength,
                     table);
    }
    const PairCheck& check = block->Pair(i);
    const Placement placement{0, check.CutTo};
    if (MakesExactly(pair.Original, table, placement, pair.Modified)) {
      if (check.Patched != FingerprintOfBytes(pair.Modified)) {
        throw std::logic_error("the check block names another result than the modified file");
      }
      continue;
    }
    const std::string patched = ApplyWithProgram(pair.Original, table, placement);
    const auto [at, unused] =
        std::mismatch(patched.begin(), patched.end(), pair.Modified.begin(), pair.Modified.end());
    throw Refusal{executable.Target() + ": the program makes of " + pair.OriginalName +
                  " a file of " + Counted(patched.size(), "byte", "bytes") + " that differs from " +
                  pair.ModifiedName + " at " +
                  BytePosition(static_cast<uint64_t>(at - patched.begin()))};
  }
}

}  // namespace

void RunMake(const CommandLine& line, Console& console) {
  const std::string stubName = line.Stub ? *line.Stub : InstalledStubName();
  if (!line.Stub && !IsRegularFile(stubName)) {
    throw Refusal{"no program is installed beside mkpatch (" + stubName +
                  "); name one with --stub STUB.exe"};
  }
  const std::string descriptionName =
      CheckNames(line, stubName, line.Files, ExeBaseName(line.Files[1]) + ".exe");
  const Stub stub = ReadStub(stubName);
  const Description description = ReadDescription(line, descriptionName);

  std::vector<std::string> warnings;
  std::vector<MadePair> pairs(line.Files.size() / 2);
  for (size_t i = 0; i < pairs.size(); ++i) {
    pairs[i].OriginalName = line.Files[2 * i];
    pairs[i].ModifiedName = line.Files[2 * i + 1];
    MakePatch(pairs[i], !line.NoUndo, warnings);
  }
  RefuseSameOriginals(pairs);

  CheckBlock block;
  block.Version = kCheckBlockVersion2;
  if (line.Description) {
    block.Description = EmbeddedDescription(*line.Description, description.Bytes);
  }
  // The block's own fields are the first pair's.
  PutFacts(pairs[0].Facts, pairs[0].OriginalName, block);
  block.CutTo = pairs[0].CutTo;
  for (size_t i = 1; i < pairs.size(); ++i) {
    FurtherPair further;
    PutFacts(pairs[i].Facts, pairs[i].OriginalName, further);
    further.CutTo = pairs[i].CutTo;
    further.Patch.assign(reinterpret_cast<const uint8_t*>(pairs[i].Ips.data()),
                         pairs[i].Ips.size());
    block.Pairs.push_back(std::move(further));
  }
  FitUndo(block, pairs, warnings);
  FitBlockToStub(stub, block, warnings);

  PayloadPlan plan;
  plan.Payload = pairs[0].Ips;
  plan.Records = pairs[0].Records;
  plan.Block = std::move(block);
  plan.Warnings = std::move(warnings);
  WriteExecutable(
      line, stub, description, descriptionName, line.Output, plan,
      [&](const PendingFile& executable) { CheckEveryPair(executable, pairs); }, console);
  for (const MadePair& pair : pairs) {
    console.Say("  checked: the program makes " + pair.ModifiedName + " of " + pair.OriginalName);
  }
}

}  // namespace mkpatch
