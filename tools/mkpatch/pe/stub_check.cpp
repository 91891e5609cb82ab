#include "mkpatch/pe/stub_check.h"

#include <algorithm>

#include "base/byte_order.h"
#include "mkpatch/pe/pe_layout.h"
#include "mkpatch/pe/stub_resource.h"
#include "mkpatch/shared/number_text.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/block_mark.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMachineAmd64 = 0x8664;
// The windows64 preset's tests make patch executables of a 64-bit build of
// the program, where this machine cannot run 32-bit ones; the mkpatch that
// authors use never takes one.
#ifdef TESSELK_TEST_STUB_PE32PLUS
constexpr bool kTakesPe32Plus = true;
#else
constexpr bool kTakesPe32Plus = false;
#endif
constexpr uint16_t kSubsystemGui = 2;
constexpr uint16_t kSubsystemConsole = 3;
constexpr uint16_t kExecutableImage = 0x0002;
constexpr uint16_t kDll = 0x2000;

constexpr uint32_t kDosHeaderSize = 0x40;
constexpr uint32_t kSectionHeaderSize = 40;
// Fields of the optional header, from its start (the same in PE32+).
constexpr uint32_t kSizeOfHeadersField = 60;
constexpr uint32_t kSubsystemField = 68;

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case 0x8664:
      return " (x86-64)";
    case 0xAA64:
      return " (ARM64)";
    case 0x1C0:
    case 0x1C4:
      return " (ARM)";
    case 0x200:
      return " (Itanium)";
    default:
      return "";
  }
}

class StubReader {
 public:
  StubReader(std::string_view name, std::string_view bytes) : name_(name), bytes_(bytes) {}

  [[noreturn]] void Refuse(const std::string& why) const {
    throw Refusal{std::string(name_) + ": " + why};
  }
  // Refuses a file too short for a field of this size at this position.
  void Need(uint64_t at, uint64_t size, const char* what) const {
    if (at > bytes_.size() || size > bytes_.size() - at) {
      Refuse("cut short: its " + std::string(what) + " at " + BytePosition(at) +
             " lies past its end (" + Counted(bytes_.size(), "byte", "bytes") + ")");
    }
  }
  uint16_t U16(uint64_t at, const char* what) const {
    Need(at, 2, what);
    return ReadU16LE(bytes_.data() + at);
  }
  uint32_t U32(uint64_t at, const char* what) const {
    Need(at, 4, what);
    return ReadU32LE(bytes_.data() + at);
  }

 private:
  std::string_view name_;
  std::string_view bytes_;
};

uint32_t TrailingZeros(std::string_view bytes, uint32_t upTo) {
  uint32_t count = 0;
  while (count < upTo && count < bytes.size() && bytes[bytes.size() - 1 - count] == 0) ++count;
  return count;
}

}  // namespace

StubCheck CheckStub(std::string_view name, std::string_view bytes) {
  const StubReader stub(name, bytes);
  if (bytes.substr(0, 5) == "PATCH") {
    stub.Refuse(
        "not a Windows executable but an IPS patch; give the program first, then the patch");
  }
  if (bytes.substr(0, 2) != "MZ") stub.Refuse("not a Windows executable: no \"MZ\" at byte 0");
  stub.Need(0, kDosHeaderSize, "MS-DOS header");
  const uint32_t pe = stub.U32(kPeHeaderOffsetField, "PE header offset");
  stub.Need(pe, 4, "PE signature");
  if (bytes.substr(pe, 4) != std::string_view("PE\0\0", 4)) {
    stub.Refuse("an MS-DOS program, not a Windows one: no \"PE\\0\\0\" at " + BytePosition(pe));
  }
  const uint64_t coff = uint64_t{pe} + 4;
  const uint16_t machine = stub.U16(coff, "COFF header");
  if (machine != kMachineI386 && !(kTakesPe32Plus && machine == kMachineAmd64)) {
    stub.Refuse("a program for machine " + HexNumber(machine) + MachineName(machine) + " (at " +
                BytePosition(coff) + "); the stub must be a 32-bit (i386) program");
  }
  const uint16_t sectionCount = stub.U16(coff + 2, "COFF header");
  const uint16_t optionalSize = stub.U16(coff + 16, "COFF header");
  const uint16_t characteristics = stub.U16(coff + 18, "COFF header");
  if (characteristics & kDll) stub.Refuse("a DLL, not a program");
  if (!(characteristics & kExecutableImage)) stub.Refuse("an object file, not a linked program");

  const uint64_t optional = coff + kCoffHeaderSize;
  stub.Need(optional, optionalSize, "optional header");
  const uint16_t magic = stub.U16(optional, "optional header");
  const bool sixtyFourBit = machine == kMachineAmd64;
  if (magic == kOptionalMagicPe32Plus && !sixtyFourBit)
    stub.Refuse("a 64-bit (PE32+) program; the stub must be 32-bit");
  if (magic != (sixtyFourBit ? kOptionalMagicPe32Plus : kOptionalMagicPe32) ||
      optionalSize < kSubsystemField + 2) {
    stub.Refuse("no valid PE32 optional header at " + BytePosition(optional));
  }
  const uint16_t subsystem = stub.U16(optional + kSubsystemField, "optional header");
  if (subsystem != kSubsystemGui) {
    stub.Refuse(std::string(subsystem == kSubsystemConsole ? "a console program" : "a program") +
                " (subsystem " + std::to_string(subsystem) + " at " +
                BytePosition(optional + kSubsystemField) +
                "); the stub must be a Windows GUI program (subsystem 2)");
  }

  StubCheck check;
  check.ImageEnd = optionalSize >= kSizeOfHeadersField + 4
                       ? stub.U32(optional + kSizeOfHeadersField, "optional header")
                       : 0;
  const uint64_t sections = optional + optionalSize;
  stub.Need(sections, uint64_t{sectionCount} * kSectionHeaderSize, "section table");
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const uint64_t header = sections + uint64_t{i} * kSectionHeaderSize;
    const uint32_t rawSize = stub.U32(header + 16, "section table");
    const uint32_t rawStart = stub.U32(header + 20, "section table");
    if (rawSize == 0) continue;
    const uint64_t end = uint64_t{rawStart} + rawSize;
    if (end > bytes.size()) {
      stub.Refuse("cut short: section " + std::to_string(i + 1) + " ends at " + BytePosition(end) +
                  ", the file at " + BytePosition(bytes.size()));
    }
    check.ImageEnd = std::max(check.ImageEnd, end);
  }
  check.ImageEnd = std::min<uint64_t>(check.ImageEnd, bytes.size());
  const uint32_t countField = RvaCountFieldOf(magic);
  const uint32_t certificateEntryField = DirectoryEntryField(kSecurityDirectory, countField);
  if (optionalSize >= certificateEntryField + 8 &&
      stub.U32(optional + countField, "optional header") > kSecurityDirectory &&
      stub.U32(optional + certificateEntryField + 4, "optional header") != 0) {
    check.Warnings.push_back(std::string(name) +
                             " carries a digital signature, which will not hold for the patch "
                             "executable");
  }

  const PayloadMarkerBytes markerBytes = PayloadMarker();
  const std::string_view marker(reinterpret_cast<const char*>(markerBytes.data()),
                                markerBytes.size());
  const size_t markerAt = bytes.find(marker);
  if (markerAt != std::string_view::npos) {
    if (markerAt + 4 >= check.ImageEnd) {
      stub.Refuse("already carries a payload: the marker (00 00 00 00 \"PATCH\") at " +
                  BytePosition(markerAt) + "; take the program without one");
    }
    stub.Refuse("holds the marker bytes 00 00 00 00 \"PATCH\" at " + BytePosition(markerAt) +
                " inside its image; the program would take them for its payload");
  }
  const std::string_view appended = bytes.substr(check.ImageEnd);
  const size_t patchAt = appended.find("PATCH");
  if (patchAt != std::string_view::npos) {
    stub.Refuse("already carries data after its image that looks like a payload: \"PATCH\" at " +
                BytePosition(check.ImageEnd + patchAt) + "; take the program without one");
  }
  if (appended.find_first_not_of('\0') != std::string_view::npos) {
    check.Warnings.push_back(
        std::string(name) + ": " + Counted(appended.size(), "byte follows", "bytes follow") +
        " its image at " + BytePosition(check.ImageEnd) + "; they stay before the payload");
  }
  // The mark that a block follows goes there: a program that uses those
  // bytes is none of ours.
  const std::string_view reserved = bytes.substr(kBlockMarkAt, kBlockMarkSize);
  if (reserved.find_first_not_of('\0') != std::string_view::npos) {
    stub.Refuse(
        "a Windows program, but not Morvane tesselk: the reserved words of its MS-DOS "
        "header (e_res2, " +
        BytePosition(kBlockMarkAt) + " to " + BytePosition(kBlockMarkAt + kBlockMarkSize - 1) +
        ") are not zero as in every build of the program; give the program itself "
        "(share/tesselk/tesselk.exe where mkpatch is installed)");
  }
  // Last, so that a patch executable of any maker is refused as one.
  const std::optional<std::string> identity =
      FindStubResource(bytes, optional, optionalSize, sections, sectionCount);
  if (!identity || identity->substr(0, kStubResourceText.size()) != kStubResourceText) {
    stub.Refuse(
        "a Windows GUI program, but not Morvane tesselk: it carries no \"" +
        std::string(kStubResourceName) +
        "\" resource, which every build of the program has; a patch executable made from it "
        "would never patch; give the program itself (share/tesselk/tesselk.exe where mkpatch is "
        "installed)");
  }
  check.BlockVersions = BlockVersionsOf(*identity);
  check.ZeroFill = 4 - TrailingZeros(bytes, 4);
  return check;
}

}  // namespace mkpatch
