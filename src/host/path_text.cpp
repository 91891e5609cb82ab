// Path splitting: the same on every platform.
#include <string_view>

#include "host/host.h"

namespace {

// Colon, backslash and forward slash end a directory part everywhere, even
// where the platform takes them as ordinary characters.
constexpr std::string_view kDelimiters = ":\\/";

}  // namespace

Text DirectoryPart(std::string_view path) {
  const size_t last = path.find_last_of(kDelimiters);
  if (last == std::string_view::npos) return {};
  return Text(path.substr(0, last + 1));
}

Text NamePart(std::string_view path) {
  const size_t last = path.find_last_of(kDelimiters);
  if (last == std::string_view::npos) return Text(path);
  return Text(path.substr(last + 1));
}

Text ExtensionPart(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return Text(name.substr(dot));
}

Text ExeBaseName(std::string_view executablePath) {
  Text name = NamePart(executablePath);
  name.resize(name.size() - ExtensionPart(name).size());
  return name;
}
