// The path list: directories whose hard-disk areas may enter the file index.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <string_view>

#include "platform/status.h"
#include "text/text_blocks.h"

namespace timbrel {

struct RunContext;

struct PathListEntry {
  // Upper case, ends in a backslash unless empty: a directory of at most 67 characters and
  // its backslash. It lies in its list's text blocks.
  std::string_view directory;
};

// The directories in the order of the lines, their texts at their own length in blocks: the
// list grows without copying itself.
class PathList {
 public:
  PathList() = default;
  PathList(std::initializer_list<std::string_view> directories);  // NOLINT: a list converts

  void push_back(std::string_view directory);  // at most 68 characters are kept
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const PathListEntry& operator[](std::size_t i) const { return entries_[i]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::deque<PathListEntry> entries_;
  TextBlocks texts_;
};

// Appends the directories of the file `name`; when there is no such file, nothing is read and
// the failed open (2 or 3) is given back.
[[nodiscard]] platform::Status ReadPathList(RunContext& ctx, std::string_view name, PathList& list);

}  // namespace timbrel
