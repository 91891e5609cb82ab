#include "patch/operations.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/text.h"
#include "base/texts.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "patch/check_block.h"
#include "patch/identify.h"
#include "patch/journal.h"
#include "patch/obstacles.h"
#include "patch/payload_image.h"
#include "patch/way_back.h"
#include "patch/working_copy.h"
#include "patch/working_payload.h"

namespace {

// The file is chosen: the choice goes into the session and patching may start.
void SettleChoice(PatchWindow& window, Session& session, const Text& path, const Match& verdict) {
  Choice& choice = session.Chosen.emplace();
  choice.File.Path = path;
  choice.File.Verdict = verdict;
  window.SetPatchButtonEnabled(true);
  window.SetStatus(kFileChosenStatus);
}

// The choice as every patch executable without a block of ours makes it.
void ChooseWithoutBlock(PatchWindow& window, Session& session, const PayloadImage& image,
                        const Text& originalPath) {
  // Opened only to learn early that it can be written.
  ByteFile original;
  original.BindName(originalPath);
  original.OpenExisting();
  const CloseOnWayOut closeOriginal(original);
  image.ListInto(window.Records());
  original.CloseByteFile();
  SettleChoice(window, session, originalPath, Match{});
}

// The choice with a block of ours: the file is identified by its
// fingerprint, and every obstacle met is told in plain words with a way past.
void ChooseWithBlock(PatchWindow& window, Session& session, const PayloadImage& image,
                     const CheckBlock& block, const Text& path) {
  Match match{Identity::Original, 0, 0};
  if (block.HasFingerprints) {
    ByteFile file;
    const CloseOnWayOut close(file);
    if (OpenPastObstacles(window, session, file, path, ByteFile::OpenMode::Read) !=
        Access::Granted) {
      return;
    }
    Fingerprint whole;
    match = Identify(file, block, window, whole);
    file.CloseByteFile();
    if (match.Is == Identity::Unknown) {
      Refuse(window, session, WrongFileNotice(block, path, whole));
      return;
    }
    if (match.Is == Identity::Patched &&
        !OfferWayBack(window, session, image, block, match, path)) {
      return;
    }
    if (match.Shift != 0) {
      window.ShowNotice(Joined({kHeaderLead, NamePart(path),
                                match.Shift > 0 ? kHeaderPresentTail : kHeaderMissingTail}));
    }
  }
  const ByteFile::OpenMode mode =
      block.HasFingerprints ? ByteFile::OpenMode::SoleWriter : ByteFile::OpenMode::ReadWrite;
  if (CheckWritable(window, session, path, mode) != Access::Granted) return;
  ListPair(image, &block, match.Pair, window.Records());
  SettleChoice(window, session, path, match);
}

// The open-file dialog's filter: each original's name the block gives, in
// order, then every file; and the first of them that stands in the start
// directory, for its file-name field.
struct DialogChoice {
  Text Filter;
  Text Suggestion;
};
DialogChoice DialogChoices(const Session& session) {
  const std::optional<CheckBlock>& own = session.OwnCheckBlock;
  DialogChoice choice;
  for (size_t i = 0; own && i < own->PairCount(); ++i) {
    const Text& name = own->Pair(i).Name;
    bool known = name.empty();
    for (size_t j = 0; j < i; ++j) known = known || own->Pair(j).Name == name;
    if (known) continue;
    choice.Filter += Joined({name, "|", name, "|"});
    if (choice.Suggestion.empty()) {
      const Text& folder = session.StartDirectory;
      const bool delimited = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
      const Text candidate = Joined({folder, delimited ? "" : kNameDelimiter, name});
      if (IsExistingFile(candidate)) choice.Suggestion = candidate;
    }
  }
  choice.Filter += kOpenDialogFilter;
  return choice;
}

}  // namespace

void ChooseAndList(PatchWindow& window, Session& session) {
  session.ForgetChoice();
  const DialogChoice choice = DialogChoices(session);
  if (!window.AskForOriginalFile(choice.Filter, kOpenDialogTitle, choice.Suggestion)) {
    window.ShowNotice(kChooseOriginalNotice);
    return;
  }
  ChooseNamedFile(window, session, window.ChosenPath());
}

void ChooseNamedFile(PatchWindow& window, Session& session, const Text& path) {
  // Named by its short name, the file would miss a journal its long name left.
  const Text originalPath = LongPathName(path);
  session.ForgetChoice();
  // Patched itself, a journal would lose the file's way back.
  if (IsJournalFile(originalPath)) {
    Refuse(window, session, kChooseOriginalNotice);
    return;
  }
  const WorkingCopyScope scope;
  std::unique_ptr<ListedPatch> listed(new ListedPatch);
  const PayloadImage& image = listed->Image;
  const std::optional<CheckBlock>& block = listed->Block;
  const PatchRead read = ReadPatch(window, session, *listed, nullptr);
  if (read == PatchRead::Failed) return;
  if (!RecoverIfInterrupted(window, session, originalPath, block.has_value())) return;
  if (block) {
    ChooseWithBlock(window, session, image, *block, originalPath);
  } else {
    ChooseWithoutBlock(window, session, image, originalPath);
  }
  if (!session.FileChosen()) return;
  if (read == PatchRead::Directly) {
    session.Chosen->Listed = std::move(listed);
  } else {
    session.Chosen->Payload = listed->Copied;
  }
}
