// The two operations behind the buttons, and the state they share.
#pragma once

#include <optional>
#include <string>

#include "patch/check_block.h"
#include "patch/patch_window.h"
#include "patch/payload_image.h"

// True once the user has chosen an original file and its payload looked valid.
extern bool FileChosen;
// The current directory when the program started.
extern std::string StartDirectory;

// What the last choice settled; meaningful while FileChosen holds.
struct Choice {
  std::string Path;  // full path of the chosen file
  // The working copy the records were listed from, so that applying can
  // tell that it reads the same patch.
  PayloadDigest Payload;
  // The check block behind the payload; nothing when it has none.
  std::optional<CheckBlock> Check;
};
extern Choice Chosen;

// No file is chosen any more: FileChosen false and what came with it gone.
void ForgetChoice();

// "Выбрать файл": asks for the original file and lists the payload's records.
void ChooseAndList(PatchWindow& window);
// The same for a file named otherwise (the command line, a drop): no dialog.
void ChooseNamedFile(PatchWindow& window, const std::string& path);
// "Патчить!": writes every record of the payload into the chosen file.
void ApplyPatch(PatchWindow& window);
