// The two operations behind the buttons, and the state they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "patch/check_block.h"
#include "patch/patch_window.h"
#include "patch/payload_image.h"

// True once the user has chosen an original file and its payload looked valid.
extern bool FileChosen;
// The current directory when the program started.
extern Text StartDirectory;

// What the last choice settled; meaningful while FileChosen holds.
struct Choice {
  Text Path;  // full path of the chosen file
  // The working copy the records were listed from, so that applying can
  // tell that it reads the same patch.
  PayloadDigest Payload;
  // Which of the block's originals the file is (0: the one the payload is
  // made for), and how far the patch goes from where its records say (a
  // copier's header): the choice's fingerprints decide.
  size_t Pair = 0;
  int32_t Shift = 0;
};
extern Choice Chosen;

// The check block of the running patch executable, read at start-up, for
// what the open-file dialog offers; nothing when it has none.
extern std::optional<CheckBlock> OwnCheckBlock;

// No file is chosen any more: FileChosen false and what came with it gone.
void ForgetChoice();

// "Выбрать файл": asks for the original file and lists the payload's records.
void ChooseAndList(PatchWindow& window);
// The same for a file named otherwise (the command line, a drop): no dialog.
void ChooseNamedFile(PatchWindow& window, const Text& path);
// "Патчить!": writes every record of the payload into the chosen file.
void ApplyPatch(PatchWindow& window);
