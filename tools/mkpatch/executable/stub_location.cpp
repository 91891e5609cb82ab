#include "mkpatch/executable/stub_location.h"

#include "host/host.h"

namespace mkpatch {

std::string InstalledStubName() {
  return DirectoryPart(OwnExecutablePath()) + "../share/tesselk/tesselk.exe";
}

}  // namespace mkpatch
