// The path list: directories whose hard-disk areas may enter the file index.
#pragma once

#include <deque>
#include <string_view>

#include "text/pstring.h"

namespace timbrel {

struct RunContext;

struct PathListEntry {
  // Upper case, ends in a backslash unless empty: a directory of at most 67 characters and
  // its backslash.
  PString<68> directory;
};
// In the order of the lines; in blocks, so that growing never copies the list.
using PathList = std::deque<PathListEntry>;

// Appends the directories of the file `name`.
void ReadPathList(RunContext& ctx, std::string_view name, PathList& list);

}  // namespace timbrel
