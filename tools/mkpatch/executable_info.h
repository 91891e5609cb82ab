// "mkpatch info" on a patch executable: its payload's records as for an IPS
// file, then its check block and whether it is signed.
#pragma once

#include <string>

#include "mkpatch/console.h"
#include "mkpatch/ips_check.h"

namespace mkpatch {

// The records table and totals, as info shows them for an IPS file.
void SayRecords(const IpsCheck& check, Console& console);

// Throws Refusal when the program would find no payload in it.
void InfoOfExecutable(const std::string& name, const std::string& bytes, Console& console);

}  // namespace mkpatch
