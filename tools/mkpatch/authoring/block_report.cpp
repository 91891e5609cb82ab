#include "mkpatch/authoring/block_report.h"

#include <cstdio>

#include "base/byte_order.h"
#include "mkpatch/authoring/check_block_build.h"
#include "mkpatch/checks/ips_check.h"
#include "mkpatch/shared/printable_text.h"
#include "mkpatch/shared/number_text.h"
#include "patch/check_block.h"
#include "patch/payload_marker.h"
#include "patch/record_stream.h"
#include "patch/undo_data.h"

namespace mkpatch {
namespace {

std::string Crc(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string PrintText(const Fingerprint& print) {
  return Counted(print.Size, "byte", "bytes") + ", CRC32 " + Crc(print.Crc32);
}

// A section's kind and body, as it stands in a block that has been read as
// valid.
struct Section {
  uint16_t Kind;
  uint32_t Length;
};
std::vector<Section> SectionsOf(const uint8_t* bytes, size_t size) {
  std::vector<Section> sections;
  for (size_t at = 0; at + kSectionHeadSize <= size;) {
    const Section section{ReadU16LE(bytes + at), ReadU32LE(bytes + at + 4)};
    sections.push_back(section);
    at += kSectionHeadSize + section.Length;
  }
  return sections;
}

std::string PatchText(const std::vector<uint8_t>& patch) {
  std::vector<PatchRecord> records;
  if (patch.size() >= kPayloadHeaderLength) {
    RecordStream stream(patch.data() + kPayloadHeaderLength, patch.size() - kPayloadHeaderLength);
    PatchRecord record;
    while (stream.Next(record) == RecordStep::Record) records.push_back(record);
  }
  return "patch: " + Counted(patch.size(), "byte", "bytes") + ", " +
         TotalsText(CountRecords(records));
}

std::string UndoText(const std::vector<uint8_t>& undo) {
  const std::optional<UndoView> view = ReadUndo(undo.data(), undo.size());
  uint64_t saved = 0;
  for (const SavedRange& range : view->Ranges) saved += range.Length;
  return "undo data: " + Counted(saved, "byte", "bytes") + " of the original in " +
         Counted(view->Ranges.size(), "range", "ranges") + ", to give back a file of " +
         Counted(view->Length, "byte", "bytes");
}

// The line of one section of a pair's (the first pair's sections stand in
// the block itself, which also holds the description).
std::string SectionLine(const Section& section, const PairCheck& pair, const CheckBlock* block,
                        const ByteList* patch) {
  switch (section.Kind) {
    case kFingerprintsSection:
      return "original: " + PrintText(pair.Original) + "\npatched: " + PrintText(pair.Patched);
    case kNameSection:
      return "name: " + Printable(pair.Name);
    case kDescriptionSection: {
      const std::string& text = block->Description;
      return "description: " + Counted(text.size(), "byte", "bytes") + ", first line \"" +
             Printable(text.substr(0, text.find_first_of("\r\n"))) + "\"";
    }
    case kUndoSection:
      return UndoText(pair.Undo);
    case kCutSection:
      return "cut: the patched file is cut to " + Counted(*pair.CutTo, "byte", "bytes");
    case kHeaderlessSection:
      return "without a header of " + Counted(pair.Headerless->HeaderSize, "byte", "bytes") +
             ": original " + PrintText(pair.Headerless->Original) + "; patched " +
             PrintText(pair.Headerless->Patched);
    case kPatchSection:
      return PatchText(*patch);
    default:
      return "a section of kind " + std::to_string(section.Kind) + ", " +
             Counted(section.Length, "byte", "bytes") + ", which the program passes over";
  }
}

// Adds the text's lines, each after the indent.
void AddLines(const std::string& indent, const std::string& text, std::vector<std::string>& lines) {
  for (size_t at = 0;;) {
    const size_t end = text.find('\n', at);
    lines.push_back(indent + text.substr(at, end - at));
    if (end == std::string::npos) return;
    at = end + 1;
  }
}

}  // namespace

uint32_t BlockLength(const uint8_t* bytes) {
  return ReadU32LE(bytes + 12);
}

uint16_t BlockVersion(const uint8_t* bytes) {
  return ReadU16LE(bytes + 8);
}

std::vector<std::string> BlockReport(const std::vector<uint8_t>& bytes) {
  const std::optional<CheckBlock> block = DecodeCheckBlock(bytes.data(), bytes.size());
  if (!block) return {};
  if (block->Version != kCheckBlockVersion2) return BlockSummary(*block);
  std::vector<std::string> lines;
  if (!block->HasFingerprints) {
    lines.push_back("no fingerprints: the patch executable patches whatever file is chosen");
  }
  const size_t bodyEnd = BlockLength(bytes.data()) - kCheckBlockTailSize;
  const std::vector<Section> top =
      SectionsOf(bytes.data() + kCheckBlock2HeadSize, bodyEnd - kCheckBlock2HeadSize);
  size_t at = kCheckBlock2HeadSize;
  size_t further = 0;
  const PairCheck first = block->First();
  for (const Section& section : top) {
    if (section.Kind != kPairSection) {
      AddLines("", SectionLine(section, first, &*block, nullptr), lines);
    } else {
      const FurtherPair& pair = block->Pairs[further++];
      lines.push_back("pair " + std::to_string(further + 1) + ": " +
                      Counted(section.Length, "byte", "bytes"));
      for (const Section& inner :
           SectionsOf(bytes.data() + at + kSectionHeadSize, section.Length)) {
        AddLines("  ", SectionLine(inner, pair, nullptr, &pair.Patch), lines);
      }
    }
    at += kSectionHeadSize + section.Length;
  }
  return lines;
}

}  // namespace mkpatch
