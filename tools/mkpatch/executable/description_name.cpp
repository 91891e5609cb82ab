#include "mkpatch/executable/description_name.h"

#include "host/host.h"

namespace mkpatch {

std::string DescriptionFileName(const std::string& executable) {
  return DirectoryPart(executable) + ExeBaseName(executable) + ".txt";
}

}  // namespace mkpatch
