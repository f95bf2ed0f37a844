// DOS path rules that do not touch the disk.
#pragma once

#include <string>
#include <string_view>

namespace timbrel::platform {

// DOS's path split: the directory is everything up to and including the last '\', '/' or ':'
// (cut to 67 characters), the extension the last '.' after it with what follows (cut to 4),
// the name what lies between (cut to 8).
struct SplitName {
  std::string directory;
  std::string name;
  std::string extension;
};
SplitName SplitPath(std::string_view path);

}  // namespace timbrel::platform
