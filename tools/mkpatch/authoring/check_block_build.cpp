#include "mkpatch/authoring/check_block_build.h"

#include <cstdio>

#include "base/description.h"
#include "host/host.h"
#include "mkpatch/authoring/terminator_repair.h"
#include "mkpatch/checks/ips_check.h"
#include "mkpatch/platform/tool_files.h"
#include "mkpatch/shared/printable_text.h"
#include "mkpatch/shared/number_text.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

constexpr uint32_t kByteBeforeTerminator = kTerminatorOffset - 1;
constexpr uint64_t kTruncationSize = 3;

// The patch as given, read by the program's reader from a copy of its own.
IpsCheck CheckInputPatch(const std::string& ipsName, const std::string& ips) {
  PendingFile copy = PendingFile::Scratch("build.ips");
  copy.Write(ips);
  copy.Finish();
  return CheckIpsRecords(ipsName, ips, [&](uint64_t position) {
    return WalkRecordsIn(copy, static_cast<uint32_t>(position));
  });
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
                    Printable(first) + "\"");
  }
  return lines;
}

std::string EmbeddedDescription(const std::string& name, const std::string& bytes) {
  std::string text = DescriptionForDisplay(bytes);
  if (text.size() > kCheckBlockMaxDescription) {
    throw Refusal{name + ": is " + Counted(text.size(), "byte", "bytes") +
                  " long as the window shows it; a patch executable carries at most " +
                  std::to_string(kCheckBlockMaxDescription) + " bytes of description"};
  }
  return text;
}

std::string RequireCarriableName(const std::string& originalName) {
  const std::string name = NamePart(originalName);
  std::string problem;
  for (const char c : name) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      problem = "holds the control character " + Printable(std::string(1, c));
    } else if (std::string_view(kNameForbidden).find(c) != std::string_view::npos) {
      problem = std::string("holds \"") + c + "\", which no Windows file name holds";
    }
    if (!problem.empty()) break;
  }
  if (problem.empty() && name.empty()) problem = "is empty";
  if (problem.empty() && (name.back() == '.' || name.back() == ' ')) {
    problem = "ends in a dot or a space, which Windows drops from a file name";
  }
  if (!problem.empty() ||
      !IsCarriableName(reinterpret_cast<const uint8_t*>(name.data()), name.size())) {
    throw Refusal{Printable(originalName) + ": the patch executable names its original, and \"" +
                  Printable(name) + "\" " + problem +
                  "; give the original a name that a Windows file can have"};
  }
  return name;
}

void PutFacts(const PairFacts& facts, const std::string& originalName, PairCheck& pair) {
  pair.HasFingerprints = true;
  pair.Original = facts.Original;
  pair.Patched = facts.Patched;
  pair.Name = RequireCarriableName(originalName);
  pair.Undo = facts.Undo;
  pair.Headerless = facts.Headerless;
}

std::string UndoLeftOutText(const std::string& originalName, const PairFacts& facts) {
  return originalName + ": the bytes the patch overwrites or cuts off would take " +
         Counted(facts.UndoSize, "byte", "bytes") +
         " in the check block, more than it holds; they are left out, so the patch "
         "executable gives the original back only from a backup";
}

std::optional<uint64_t> RequireModified(const std::string& originalName,
                                        const std::vector<PatchRecord>& records,
                                        const std::string& modifiedName) {
  const Comparison comparison = CompareResult(originalName, records, modifiedName);
  if (comparison.Same) return std::nullopt;
  if (comparison.FirstDifference) {
    throw Refusal{originalName + ": the patch gives a file that differs from " + modifiedName +
                  " at " + BytePosition(*comparison.FirstDifference)};
  }
  // One is the start of the other: a shorter modified file is a cut.
  if (comparison.ModifiedSize < comparison.ResultSize) return comparison.ModifiedSize;
  throw Refusal{originalName + ": the patch gives a file of " +
                Counted(comparison.ResultSize, "byte", "bytes") + ", " + modifiedName + " has " +
                Counted(comparison.ModifiedSize, "byte", "bytes") + " (the first " +
                std::to_string(comparison.ResultSize) + " are the same)"};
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
  if (!line.Original) {
    plan.Warnings.push_back(
        "no --original: the patch executable cannot tell the file the patch is made for from "
        "any other, and patches whatever file is chosen; name that file with --original, or "
        "make the patch executable with mkpatch make");
  }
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
  block.Version = kCheckBlockVersion2;
  if (line.Description)
    block.Description = EmbeddedDescription(*line.Description, descriptionBytes);
  if (line.Original) {
    const std::string& originalName = *line.Original;
    if (!input.Unread.empty()) {
      TerminatorRepair repair = RepairTerminatorOffset(
          plan.Records, OriginalByteAt(originalName, kByteBeforeTerminator), originalName);
      for (const std::string& note : repair.Notes) plan.Warnings.push_back(ipsName + ": " + note);
      plan.Records = std::move(repair.Records);
      plan.Kept.push_back(repair.Made);
      plan.Payload = EncodeIps(plan.Records);
    }
    PairRequest request;
    if (line.Modified) request.CutTo = RequireModified(originalName, plan.Records, *line.Modified);
    request.Undo = !line.NoUndo;
    const PairFacts facts = MeasurePair(originalName, plan.Records, request);
    // The block's own fields are the first pair's.
    PutFacts(facts, originalName, block);
    block.CutTo = request.CutTo;
    if (request.Undo && facts.Undo.empty()) {
      plan.Warnings.push_back(UndoLeftOutText(originalName, facts));
    }
    if (facts.Patched == facts.Original) {
      plan.Warnings.push_back(originalName +
                              ": the patch changes none of its bytes; the patch executable will "
                              "take it for the original and patch it again");
    } else if (!line.Modified && facts.Growth > facts.Written) {
      plan.Warnings.push_back(originalName + ": the patch makes it " +
                              Counted(facts.Growth, "byte", "bytes") + " longer, " +
                              Counted(facts.Patched.Size, "byte", "bytes") + " in all, with only " +
                              Counted(facts.Written, "byte", "bytes") +
                              " of its own; is it the file the patch is "
                              "made for? (--modified MODIFIED makes sure)");
    }
  }
  plan.Block = std::move(block);
  return plan;
}

}  // namespace mkpatch
