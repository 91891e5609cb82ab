// Where build finds the program when no stub is named: installed beside
// mkpatch, as bin/mkpatch and share/tesselk/tesselk.exe under one prefix.
#pragma once

#include <string>

namespace mkpatch {

// The stub's path from mkpatch's own folder ("/usr/local/bin/../share/...").
std::string InstalledStubName();

}  // namespace mkpatch
