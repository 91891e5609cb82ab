#include "patch/executable_check.h"

#include "host/host.h"
#include "patch/payload_image.h"

// Read whole through the host's load, which raises nothing: what the window
// reads before it is shown must never end the program. A bare stub, a
// payload cut short, a damaged block or an unreadable file simply have no
// block here; the choice tells a damaged one.
std::optional<CheckBlock> CheckBlockOfExecutable(std::string_view path) {
  const Text file = LoadWholeFile(path);
  return CheckBlockOfBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}
