// The description file that the patch executable shows: its base name with
// ".txt" in its folder ("dir/my.patch.exe" gives "dir/my.patch.txt").
#pragma once

#include <string>

namespace mkpatch {

std::string DescriptionFileName(const std::string& executable);

}  // namespace mkpatch
