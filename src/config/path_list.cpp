// The path list named by EZYLIST: one upper-case directory, with its trailing backslash, per
// line of three or more characters.
#include "config/path_list.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "text/strings.h"

namespace timbrel {

PathList::PathList(std::initializer_list<std::string_view> directories) {
  for (std::string_view directory : directories) push_back(directory);
}

void PathList::push_back(std::string_view directory) {
  directory = directory.substr(0, 68);
  std::size_t shared = 0;
  if (entries_.size() % kGroup != 0)
    while (shared < directory.size() && shared < last_.Size() && directory[shared] == last_[shared]) ++shared;
  const std::array<char, 2> head{static_cast<char>(shared), static_cast<char>(directory.size() - shared)};
  entries_.push_back(texts_.Keep({std::string_view(head.data(), head.size()), directory.substr(shared)}));
  last_ = directory;
}

std::size_t PathList::Next(std::size_t i, std::array<char, 68>& spelt) const {
  // The characters shared are those of the one before, in place.
  const char* at = texts_.At(entries_[i]);
  const auto shared = static_cast<std::uint8_t>(at[0]), rest = static_cast<std::uint8_t>(at[1]);
  std::copy_n(at + 2, rest, spelt.begin() + shared);
  return std::size_t{shared} + rest;
}

PathListEntry PathList::operator[](std::size_t i) const {
  std::array<char, 68> spelt;
  std::size_t size = 0;
  for (std::size_t k = i - i % kGroup; k <= i; ++k) size = Next(k, spelt);
  return {PString<68>(std::string_view(spelt.data(), size))};
}

platform::Status ReadPathList(RunContext& ctx, std::string_view name, PathList& list) {
  name = name.substr(0, 255);
  const Reading reading(ctx, "the path list " + std::string(name));
  platform::TextReader reader;
  const platform::Status opened = reader.Open(ctx.files, name);
  if (opened == dos::kFileNotFound || opened == dos::kPathNotFound) return opened;
  Check(ctx, opened);
  const std::string message = "Reading PathList " + std::string(name);
  WriteMessage(ctx, colour::kNormal, message);
  WriteLog(ctx, LogKind::kProgress, message);

  std::string line;
  while (reader.ReadLine(line)) {
    if (line.size() <= 2) continue;
    for (char& c : line) c = UpperChar(c);  // in place: UpperCase would copy every line
    const std::string_view text = std::string_view(line).substr(std::min(line.find_first_not_of(' '), line.size()));
    // The last component counts as a file name: only what lies before it is the directory.
    list.push_back(AddBackslash(platform::SplitPathView(text).directory));
  }
  Check(ctx, reader.Error());
  reader.Close();
  return {};
}

}  // namespace timbrel
