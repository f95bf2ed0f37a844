// DOS's split of a path into directory, name and extension.
#include "platform/dos_path.h"

#include <algorithm>
#include <array>

#include "text/strings.h"

namespace timbrel::platform {

// Works on the text alone: SplitPathView returns views into the caller's string, which must
// outlive them, SplitPath copies those parts, and DeviceName matches the last component against a
// fixed table.
SplitView SplitPathView(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/:");
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view rest = path.substr(nameStart);
  const std::size_t dot = rest.rfind('.');
  std::string_view name = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  // C:\KEM\LONGFILENAME.INDEX gives C:\KEM\, LONGFILE and .IND: the dot counts among the
  // extension's four.
  return {path.substr(0, std::min<std::size_t>(nameStart, 67)), name.substr(0, 8), extension.substr(0, 4)};
}

SplitName SplitPath(std::string_view path) {
  const SplitView split = SplitPathView(path);
  return {std::string(split.directory), std::string(split.name), std::string(split.extension)};
}

std::string_view DeviceName(std::string_view name) {
  static constexpr std::array<std::string_view, 11> kDevices = {
      "NUL", "CON", "AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  const std::size_t slash = name.find_last_of("\\/:");
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // The first dot ends the name here, not the last as in SplitPathView, so NUL.A.B is still NUL.
  last = last.substr(0, last.find('.'));
  for (std::string_view device : kDevices) {
    // Equal sizes keep std::equal inside last and stop COM10 from matching COM1.
    if (device.size() == last.size() &&
        std::equal(device.begin(), device.end(), last.begin(), [](char d, char c) { return d == UpperChar(c); }))
      return device;
  }
  return {};
}

}  // namespace timbrel::platform
