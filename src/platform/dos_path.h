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
// The same three parts seen where they lie in `path`, for the many paths of a list.
struct SplitView {
  std::string_view directory;
  std::string_view name;
  std::string_view extension;
};
SplitView SplitPathView(std::string_view path);

// The name DOS writes into its directory for one component of a path: upper case as the
// country table of code page 437 has it (a letter without a capital there takes the plain
// one: 0x83 is 'A', 0x82 is 0x90), the name cut to 8 characters and the extension, which
// ends at a further dot, to 3.
std::string DosStoredName(std::string_view component);

// The DOS device a name stands for, in any directory and with any extension ("C:\KEM\NUL.IDX"
// is NUL): "NUL", "CON", "AUX", "PRN", "COM1" to "COM4", "LPT1" to "LPT3"; empty for a file.
std::string_view DeviceName(std::string_view name);
inline bool IsNullDevice(std::string_view name) { return DeviceName(name) == "NUL"; }

}  // namespace timbrel::platform
