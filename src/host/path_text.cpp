// Path splitting: the same on every platform.
#include <string>
#include <string_view>

#include "host/host.h"

namespace {

// Colon, backslash and forward slash end a directory part everywhere, even
// where the platform takes them as ordinary characters.
constexpr std::string_view kDelimiters = ":\\/";

}  // namespace

std::string DirectoryPart(std::string_view path) {
  const size_t last = path.find_last_of(kDelimiters);
  if (last == std::string_view::npos) return {};
  return std::string(path.substr(0, last + 1));
}

std::string NamePart(std::string_view path) {
  const size_t last = path.find_last_of(kDelimiters);
  if (last == std::string_view::npos) return std::string(path);
  return std::string(path.substr(last + 1));
}

std::string ExtensionPart(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot));
}

std::string ExeBaseName(std::string_view executablePath) {
  std::string name = NamePart(executablePath);
  name.resize(name.size() - ExtensionPart(name).size());
  return name;
}
