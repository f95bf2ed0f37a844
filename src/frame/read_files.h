// The files a run reads, known by what they are on the host, so that no output, list or log
// of the run can overwrite one of them under another drive letter, another case or a link.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace timbrel {

struct RunContext;

// Host identity -> the name the run reads it by.
using ReadFiles = std::map<platform::HostIdentity, std::string>;

// Notes a file the run reads.
void NoteReadFile(RunContext& ctx, std::string_view name);

// Why the output that `setting` names may not be written: it names a DOS device other than
// NUL, or a file the run reads. Empty when it may.
std::string OutputRefusal(const RunContext& ctx, std::string_view setting, std::string_view name);

}  // namespace timbrel
