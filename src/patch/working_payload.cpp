#include "patch/working_payload.h"

#include "base/exception.h"
#include "base/texts.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "patch/record_list.h"
#include "patch/working_copy.h"

Text NotMadeNotice(const Text& fileName) {
  return Joined({kCopyFailedBefore, fileName, kCopyFailedAfter});
}

namespace {

// Opens the working copy and reads it whole.
void ReadWorkingCopy(PayloadImage& image) {
  ByteFile& workingCopy = WorkingCopyFile();
  workingCopy.BindName(WorkingCopyPath());
  workingCopy.OpenForReading();
  image.Load(workingCopy);
  workingCopy.CloseByteFile();
}

// Reads the patch executable whole, opened directly, when it can be (the
// folders that dead runs left go first all the same); false otherwise.
bool ReadExecutableDirectly(PayloadImage& image) {
  ByteFile* const executable = OpenPatchExecutableDirectly();
  if (executable == nullptr) return false;
  image.Load(*executable);
  executable->CloseByteFile();
  return true;
}

}  // namespace

PatchRead ReadPatch(PatchWindow& window, Session& session, ListedPatch& patch,
                    const PayloadDigest* listed) {
  PayloadImage& image = patch.Image;
  window.Records().SetRowCount(0);
  // The dialog may have left the folder of the chosen file current.
  ChangeDirectory(session.StartDirectory);
  PatchRead read = PatchRead::Directly;
  if (listed != nullptr || !ReadExecutableDirectly(image)) {
    read = PatchRead::ThroughCopy;
    if (!MakeWorkingCopy()) {
      window.ShowNotice(NotMadeNotice(WorkingCopyName()));
      return PatchRead::Failed;
    }
    ReadWorkingCopy(image);
    patch.Copied = image.Digest();
    // Another patch executable in this one's place since the choice: nothing
    // of it is applied, and no backup is made for it.
    if (listed != nullptr && patch.Copied != *listed) {
      Refuse(window, session, kPayloadChangedNotice);
      return PatchRead::Failed;
    }
  }
  image.Locate();
  const PayloadLocation& payload = image.Location();
  if (payload.Result == PayloadResult::Invalid) {
    // The apply shows the scan's count before the notice.
    if (listed != nullptr) window.ShowNotice(DecimalText(static_cast<int32_t>(payload.ScanCount)));
    window.ShowNotice(kInvalidPayloadNotice);
    session.ForgetChoice();
    return PatchRead::Failed;
  }
  // A damaged block of ours is a damaged patch: nothing is done to the
  // file, not even a journal's playback.
  if (image.Block(patch.Block) != BlockFault::None) {
    Refuse(window, session, kDamagedBlockNotice);
    return PatchRead::Failed;
  }
  return read;
}

void ListPair(const PayloadImage& image, const CheckBlock* block, size_t pair, RecordTable& table) {
  if (pair == 0) {
    image.ListInto(table);
    return;
  }
  const ByteList& patch = block->Pairs[pair - 1].Patch;
  // A further pair's patch is a whole IPS patch: its records start behind "PATCH".
  constexpr size_t kHeader = 5;
  if (patch.size() < kHeader) RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
  ListRecordRows(patch.data() + kHeader, patch.size() - kHeader, table);
}

Placement PlacementOf(const PairCheck& pair, int32_t shift) {
  Placement placement{shift, std::nullopt};
  if (pair.CutTo)
    placement.CutTo = *pair.CutTo + static_cast<uint64_t>(static_cast<int64_t>(shift));
  return placement;
}
