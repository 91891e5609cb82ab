#include "patch/obstacles.h"

#include "base/exception.h"
#include "base/texts.h"
#include "host/host.h"
#include "patch/journal.h"

namespace {

Text ForeignJournalNotice(const Text& originalPath) {
  return Joined({kForeignJournalBefore, NamePart(originalPath), kForeignJournalMiddle,
                 NamePart(JournalName(originalPath)), kForeignJournalAfter});
}

}  // namespace

Text JournalFailedNotice(const Text& originalPath) {
  return Joined({kJournalFailedBefore, NamePart(JournalName(originalPath)), kJournalFailedMiddle,
                 NamePart(originalPath), kJournalFailedAfter});
}

Access OpenPastObstacles(PatchWindow& window, Session& session, ByteFile& file, const Text& path,
                         ByteFile::OpenMode mode) {
  const Text name = NamePart(path);
  file.BindName(path);
  bool attributeCleared = false;
  for (;;) {
    const int32_t code = file.TryOpen(mode);
    if (code == 0) return Access::Granted;
    if (code == kIoSharingViolation) {
      Refuse(window, session, Joined(kFileLead, name, kHeldTail));
      return Access::Refused;
    }
    if (code != kIoAccessDenied) RaiseFileIoError(code, TESSELK_CALLER_POSITION());
    if (!attributeCleared && mode != ByteFile::OpenMode::Read && IsReadOnlyFile(path)) {
      if (!window.AskYesNo(Joined(kFileLead, name, kReadOnlyAskTail))) {
        Unchoose(window, session);
        return Access::Refused;
      }
      attributeCleared = true;
      MakeWritable(path);
      continue;
    }
    if (!window.RunsElevated() && window.AskYesNo(Joined(kNoRightsLead, name, kNoRightsAskTail)) &&
        window.RestartElevated(path)) {
      Unchoose(window, session);
      return Access::Restarting;
    }
    Refuse(window, session, Joined(kNoRightsLead, name, kNoRightsTail));
    return Access::Refused;
  }
}

Access CheckWritable(PatchWindow& window, Session& session, const Text& path,
                     ByteFile::OpenMode mode) {
  ByteFile file;
  const CloseOnWayOut close(file);
  const Access access = OpenPastObstacles(window, session, file, path, mode);
  if (access == Access::Granted) file.CloseByteFile();
  return access;
}

bool RecoverIfInterrupted(PatchWindow& window, Session& session, const Text& path, bool helpful) {
  // A file of the player's under the journal's name is left as it is.
  if (IsForeignJournal(path)) {
    Refuse(window, session, ForeignJournalNotice(path));
    return false;
  }
  if (helpful && IsExistingFile(JournalName(path)) &&
      CheckWritable(window, session, path, ByteFile::OpenMode::ReadWrite) != Access::Granted) {
    return false;
  }
  switch (RecoverFile(path, &window)) {
    case Recovery::Restored:
      window.ShowNotice(Joined(kRecoveredBefore, NamePart(path), kRecoveredAfter));
      break;
    case Recovery::Changed:
      window.ShowNotice(Joined(kRecoveredBefore, NamePart(path), kChangedSinceAfter));
      break;
    default:
      break;
  }
  return true;
}
