#include "mkpatch/check_block_build.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/description.h"
#include "base/exception.h"
#include "host/byte_file.h"
#include "mkpatch/ips_check.h"
#include "mkpatch/number_text.h"
#include "mkpatch/program_apply.h"
#include "mkpatch/scratch_original.h"
#include "mkpatch/terminator_repair.h"
#include "mkpatch/tool_error.h"
#include "mkpatch/tool_files.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

constexpr uint32_t kByteBeforeTerminator = kTerminatorOffset - 1;
constexpr uint64_t kTruncationSize = 3;

// The patch as given, read by the program's reader from a copy of its own
// (the host opens files for writing too).
IpsCheck CheckInputPatch(const std::string& ipsName, const std::string& ips) {
  // The walk reads a file, not memory, so the bytes are written out and finished before the
  // callback reads them. The callback holds the copy by reference and is used while this function
  // runs.
  PendingFile copy = PendingFile::Scratch("build.ips");
  copy.Write(ips);
  copy.Finish();
  return CheckIpsRecords(ipsName, ips, [&](uint64_t position) {
    return WalkRecordsIn(copy, static_cast<uint32_t>(position));
  });
}

bool SameRecord(const PatchRecord& a, const PatchRecord& b) {
  return a.Offset == b.Offset && a.Length == b.Length &&
         std::equal(a.Data, a.Data + a.Length, b.Data) &&
         (!a.IsRun() || (a.RunCount == b.RunCount && a.RunValue == b.RunValue));
}

std::string FingerprintText(const Fingerprint& f) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(f.Crc32));
  return Counted(f.Size, "byte", "bytes") + ", CRC32 " + crc;
}

}  // namespace

std::vector<std::string> BlockSummary(const CheckBlock& block) {
  std::vector<std::string> lines;
  if (block.HasFingerprints) {
    lines.push_back("original: " + FingerprintText(block.Original));
    lines.push_back("patched: " + FingerprintText(block.Patched));
  } else {
    lines.push_back("no fingerprints: the patch executable patches whatever file is chosen");
  }
  if (block.Description.empty()) {
    lines.push_back("description: none");
  } else {
    const std::string& text = block.Description;
    const std::string first = text.substr(0, text.find_first_of("\r\n"));
    lines.push_back("description: " + Counted(text.size(), "byte", "bytes") + ", first line \"" +
                    first + "\"");
  }
  return lines;
}

std::string EmbeddedDescription(const std::string& name, const std::string& bytes) {
  std::string text = DescriptionForDisplay(bytes);
  // The limit is held against the converted text, not the file's own size, as the converted text
  // is what goes into the block.
  if (text.size() > kCheckBlockMaxDescription) {
    throw Refusal{name + ": is " + Counted(text.size(), "byte", "bytes") +
                  " long as the window shows it; a patch executable carries at most " +
                  std::to_string(kCheckBlockMaxDescription) + " bytes of description"};
  }
  return text;
}

PayloadPlan PlanPayload(const CommandLine& line, const std::string& ipsName, const std::string& ips,
                        const std::string& descriptionBytes) {
  const IpsCheck input = CheckInputPatch(ipsName, ips);
  if (!input.Unread.empty() && !line.Original) {
    throw Refusal{input.UnreadText +
                  "; give the file it is made for with --original to have build repair it, or "
                  "make the patch again with mkpatch create"};
  }
  PayloadPlan plan;
  if (!line.Original && !line.Description) {
    plan.Payload = ips;
    return plan;
  }

  plan.Records = input.Walk.Records;
  plan.Records.insert(plan.Records.end(), input.Unread.begin(), input.Unread.end());
  plan.Kept.push_back(input.Walk.Bytes);
  plan.Kept.insert(plan.Kept.end(), input.Kept.begin(), input.Kept.end());
  plan.Payload = ips.substr(0, input.StreamEnd);
  if (input.StreamEnd < ips.size()) {
    const uint64_t left = ips.size() - input.StreamEnd;
    plan.Warnings.push_back(ipsName + ": " + Counted(left, "byte", "bytes") + " after \"EOF\" at " +
                            BytePosition(input.StreamEnd) +
                            (left == kTruncationSize ? " (a truncation size)" : "") +
                            " are left out: the check block follows \"EOF\" in the patch "
                            "executable");
  }
  CheckBlock block;
  if (line.Description)
    block.Description = EmbeddedDescription(*line.Description, descriptionBytes);
  if (line.Original) {
    ScratchOriginal scratch(*line.Original);
    if (!input.Unread.empty()) {
      TerminatorRepair repair = RepairTerminatorOffset(
          plan.Records, scratch.ByteAt(kByteBeforeTerminator), *line.Original);
      for (const std::string& note : repair.Notes) plan.Warnings.push_back(ipsName + ": " + note);
      plan.Records = std::move(repair.Records);
      plan.Kept.push_back(repair.Made);
      plan.Payload = EncodeIps(plan.Records);
    }
    block.HasFingerprints = true;
    block.Original = scratch.Original();
    block.Patched = scratch.Apply(plan.Records);
    if (block.Patched == block.Original) {
      plan.Warnings.push_back(*line.Original +
                              ": the patch changes none of its bytes; the patch executable will "
                              "take it for the original and patch it again");
    }
  }
  plan.Block = std::move(block);
  return plan;
}

void CheckWrittenBlock(const PendingFile& executable, uint64_t blockAt, const PayloadPlan& plan,
                       const std::vector<PatchRecord>& readRecords) {
  bool same = readRecords.size() == plan.Records.size();
  for (size_t i = 0; same && i < readRecords.size(); ++i) {
    same = SameRecord(readRecords[i], plan.Records[i]);
  }
  if (!same) throw std::logic_error("the program reads other records than were planned");
  std::optional<CheckBlock> read;
  try {
    ByteFile file;
    file.BindName(executable.TemporaryName());
    file.OpenExisting();
    read = ReadCheckBlock(file, blockAt);
    file.CloseByteFile();
  } catch (const Exception& e) {
    throw Refusal{executable.Shown() + ": reading it back failed: " + IoErrorText(e.Code)};
  }
  const CheckBlock& planned = *plan.Block;
  if (!read || read->HasFingerprints != planned.HasFingerprints ||
      read->Original != planned.Original || read->Patched != planned.Patched ||
      read->Description != planned.Description) {
    throw std::logic_error("the program does not read the check block back as written");
  }
}

}  // namespace mkpatch
