#include "patch/operations.h"

bool FileChosen = false;
std::string StartDirectory;

void ChooseAndList(PatchWindow&) {}
void ApplyPatch(PatchWindow&) {}
