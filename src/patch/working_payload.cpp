#include "patch/working_payload.h"

#include "base/exception.h"
#include "base/texts.h"
#include "host/byte_file.h"
#include "patch/record_list.h"
#include "patch/working_copy.h"

Text NotMadeNotice(const Text& fileName) {
  return Joined({kCopyFailedBefore, fileName, kCopyFailedAfter});
}

void ReadWorkingCopy(PayloadImage& image) {
  ByteFile& workingCopy = WorkingCopyFile();
  workingCopy.BindName(WorkingCopyPath());
  workingCopy.OpenForReading();
  image.Load(workingCopy);
  workingCopy.CloseByteFile();
}

bool FindPayload(PatchWindow& window, Session& session, PayloadImage& image,
                 InvalidNotices notices) {
  image.Locate();
  const PayloadLocation& payload = image.Location();
  if (payload.Result != PayloadResult::Invalid) return true;
  if (notices == InvalidNotices::ScanCountFirst) {
    window.ShowNotice(DecimalText(static_cast<int32_t>(payload.ScanCount)));
  }
  window.ShowNotice(kInvalidPayloadNotice);
  session.ForgetChoice();
  return false;
}

void ListPair(const PayloadImage& image, const CheckBlock& block, size_t pair, RecordTable& table) {
  if (pair == 0) {
    image.ListInto(table);
    return;
  }
  const ByteList& patch = block.Pairs[pair - 1].Patch;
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
