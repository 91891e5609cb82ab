// What the program knows from its start to its end, and what the current
// choice settled: one value that the main window owns and hands to the
// operations.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "patch/check_block.h"
#include "patch/identify.h"
#include "patch/patch_window.h"
#include "patch/payload_image.h"

// One chosen file: its full path and the fingerprints' verdict on it (pair 0
// and no shift when there are no fingerprints to ask).
struct ChosenFile {
  Text Path;
  Match Verdict;
};

// The patch as a choice read it: the image of the executable (or its working
// copy) and its check block. The window's rows view their bytes, which stay
// where they are while this lives.
struct ListedPatch {
  ListedPatch();
  ~ListedPatch();
  ListedPatch(const ListedPatch&) = delete;
  ListedPatch& operator=(const ListedPatch&) = delete;

  PayloadImage Image;
  std::optional<CheckBlock> Block;
  // Read through a working copy, the copy's digest; zero when read directly.
  PayloadDigest Copied;
};

// What a choice settled: the file chosen (a choice of several files holds a
// ChosenFile for each), and what the records were listed from. Read from the
// running executable directly, that patch is kept, so that the apply writes
// exactly the records listed, whatever lies on the disk since. Read through
// a working copy, only the copy's digest is, so that the apply, which reads
// a copy again, can tell that it reads the same patch.
struct Choice {
  ChosenFile File;
  std::unique_ptr<ListedPatch> Listed;
  PayloadDigest Payload;
};

struct Session {
  // The current directory when the program started.
  Text StartDirectory;
  // The running patch executable's check block, read at start-up, for what
  // the open-file dialog offers; nothing when it has none.
  std::optional<CheckBlock> OwnCheckBlock;
  // The description file's text as loaded at start-up.
  Text DescriptionText;
  // The current choice; nothing until a file is chosen and its payload looked valid.
  std::optional<Choice> Chosen;

  bool FileChosen() const { return Chosen.has_value(); }
  // No file is chosen any more; what it read goes.
  void ForgetChoice();
};

// Nothing chosen: patching needs another choice.
void Unchoose(PatchWindow& window, Session& session);
// A refused file is no choice.
void Refuse(PatchWindow& window, Session& session, std::string_view notice);
