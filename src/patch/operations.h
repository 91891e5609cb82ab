// The two operations behind the buttons. What they share lies in the
// session, which the window owns and hands to each.
#pragma once

#include "base/text.h"
#include "patch/patch_window.h"
#include "patch/session.h"

// "Выбрать файл": asks for the original file and lists the payload's records.
void ChooseAndList(PatchWindow& window, Session& session);
// The same for a file named otherwise (the command line, a drop): no dialog.
void ChooseNamedFile(PatchWindow& window, Session& session, const Text& path);
// "Патчить!": writes every record of the payload into the chosen file.
void ApplyPatch(PatchWindow& window, Session& session);
