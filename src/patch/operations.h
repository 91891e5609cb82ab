// The two operations behind the buttons, and the state they share.
#pragma once

#include <optional>
#include <string>

#include "patch/check_block.h"
#include "patch/patch_window.h"

// True once the user has chosen an original file and its payload looked valid.
extern bool FileChosen;
// The check block behind the payload as the last listing read it; nothing
// when the payload has none. Cleared wherever FileChosen is.
extern std::optional<CheckBlock> ChosenCheck;
// Full path of the file the last choice settled on; cleared with FileChosen.
extern std::string ChosenOriginal;
// The current directory when the program started.
extern std::string StartDirectory;

// No file is chosen any more: FileChosen false and what came with it gone.
void ForgetChoice();

// "Выбрать файл": asks for the original file and lists the payload's records.
void ChooseAndList(PatchWindow& window);
// The same for a file named otherwise (the command line, a drop): no dialog.
void ChooseNamedFile(PatchWindow& window, const std::string& path);
// "Патчить!": writes every record of the payload into the chosen file.
void ApplyPatch(PatchWindow& window);
