// DOS's split of a path into directory, name and extension.
#include "platform/dos_path.h"

#include <algorithm>
#include <array>

#include "text/strings.h"

namespace timbrel::platform {

// The three parts are views into `path`, so they hold only while its characters do; SplitPath
// gives copies that outlast it.
SplitView SplitPathView(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/:");
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view rest = path.substr(nameStart);
  // Searched only after the last separator, so a dot in a directory's name never starts the
  // extension. "A.B.TXT" gives "A.B" and ".TXT".
  const std::size_t dot = rest.rfind('.');
  std::string_view name = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  // The extension's 4 characters count its dot: "INDEX.HTML" gives ".HTM". After a cut the parts
  // no longer join up to `path`.
  return {path.substr(0, std::min<std::size_t>(nameStart, 67)), name.substr(0, 8), extension.substr(0, 4)};
}

SplitName SplitPath(std::string_view path) {
  const SplitView split = SplitPathView(path);
  return {std::string(split.directory), std::string(split.name), std::string(split.extension)};
}

namespace {

// The capitals of code page 437's letters 0x80 to 0xA5; the bytes beyond have no small letters.
constexpr std::array<unsigned char, 0x26> kUpperHigh = {
    0x80, 0x9A, 0x90, 'A',  0x8E, 'A',  0x8F, 0x80, 'E',  'E',  'E',  'I',  'I',
    'I',  0x8E, 0x8F, 0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',  'Y',  0x99,
    0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 'A',  'I',  'O',  'U',  0xA5, 0xA5,
};

char DosUpper(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // The unsigned byte is the index: 0x84 takes entry 4, 0x8E. From 0xA6 on, UpperChar decides.
  if (byte >= 0x80 && byte < 0x80 + kUpperHigh.size()) return static_cast<char>(kUpperHigh[byte - 0x80]);
  return UpperChar(c);
}

}  // namespace

std::string DosStoredName(std::string_view component) {
  // The first dot ends the name here, where SplitPathView takes the last: "read.me.txt" is stored
  // as "READ.ME".
  const std::size_t dot = component.find('.');
  std::string_view name = component.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
  extension = extension.substr(0, extension.find('.'));
  std::string stored;
  for (char c : name.substr(0, 8)) stored += DosUpper(c);
  // A bare trailing dot is dropped: "A." becomes "A", and "." an empty name.
  if (!extension.empty()) stored += '.';
  for (char c : extension.substr(0, 3)) stored += DosUpper(c);
  return stored;
}

std::string_view DeviceName(std::string_view name) {
  static constexpr std::array<std::string_view, 11> kDevices = {
      "NUL", "CON", "AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  const std::size_t slash = name.find_last_of("\\/:");
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // Cut at the first dot, so "NUL.TAR.GZ" is still NUL.
  last = last.substr(0, last.find('.'));
  for (std::string_view device : kDevices) {
    // The sizes must agree first: std::equal reads as many characters of `last` as the device has,
    // and "NULL" is no device.
    if (device.size() == last.size() &&
        std::equal(device.begin(), device.end(), last.begin(), [](char d, char c) { return d == UpperChar(c); }))
      return device;
  }
  return {};
}

}  // namespace timbrel::platform
