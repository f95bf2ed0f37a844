// DOS's split of a path into directory, name and extension.
#include "platform/dos_path.h"

#include <algorithm>

namespace timbrel::platform {

SplitName SplitPath(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/:");
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view rest = path.substr(nameStart);
  const std::size_t dot = rest.rfind('.');
  std::string_view name = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);

  SplitName split;
  split.directory = std::string(path.substr(0, std::min<std::size_t>(nameStart, 67)));
  split.name = std::string(name.substr(0, 8));
  split.extension = std::string(extension.substr(0, 4));
  return split;
}

}  // namespace timbrel::platform
